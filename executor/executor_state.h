// ExecutorState: the executor's whole memory, a fixed map of slots over its
// IWork (32-bit integers) and RWork (doubles). The logic reaches every slot by
// name through this view; the indices live here and nowhere else.
#pragma once

#include <array>
#include <cstdint>

#include "executor/axis_state.h"
#include "executor/stroke.h"
#include "planner/plan_counts.h"

namespace swingref {

inline constexpr int kExecutorIWorkLength = 22;
inline constexpr int kExecutorRWorkLength = 21;

namespace iwork {
enum : int {
  aCount = 0,             // axis A sample index
  aRepositionTaken = 1,   // A has taken up a reposition command
  runLatch = 2,           // run command as latched when idle
  aCycling = 3,           // A is past its lead-in
  strokeCounts = 4,       // 4..7: latched strokeBreaks, truncated
  bCount = 8,             // axis B sample index
  bCycling = 9,           // B is past its lead-in
  bStarted = 10,          // B has been started and is not stopping
  aLeadOutFromMid = 11,   // A's lead-out began at the half period
  bLeadOutFromMid = 12,   // the same for B
  bRepositionTaken = 13,  // B has taken up a reposition command
  holdMode = 14,          // 0 running/repositioning branch, 1 hold branch
  returnToZero = 15,      // in hold, both axes are moving back to 0
  aMoveDone = 16,         // A's move has ended
  bMoveDone = 17,         // B's move has ended
  aFirst = 18,            // A is the first axis, as reposition.cpp picks it
  bFirst = 19,            // the same for B
  aMoveActive = 20,       // A's move is running or due
  bMoveActive = 21,       // the same for B
};
}  // namespace iwork

namespace rwork {
enum : int {
  planBreaks = 0,     // 0..5: latched swingBreaks
  planAccels = 6,     // 6..11: latched swingAccels
  aAccel = 12,        // A's acceleration at its last sample
  aVel = 13,          // A's velocity
  aPos = 14,          // A's position
  bAccel = 15,        // B's acceleration at its last sample
  bVel = 16,          // B's velocity
  bPos = 17,          // B's position
  aMoveStart = 18,    // where A's move distance is measured from
  bMoveStart = 19,    // the same for B
  latchedAngle = 20,  // target angle W latched with a reposition or angle change
};
}  // namespace rwork

// One named slot or run of slots, for readers that name the slots (the Python
// package, the trace columns' documentation): the enums above are the truth,
// and these tables are checked against them where they are defined.
struct SlotName {
  const char* name;
  int first;
  int length;
};

inline constexpr std::array<SlotName, 19> kIWorkSlotNames = {{
    {"aCount", iwork::aCount, 1},
    {"aRepositionTaken", iwork::aRepositionTaken, 1},
    {"runLatch", iwork::runLatch, 1},
    {"aCycling", iwork::aCycling, 1},
    {"strokeCounts", iwork::strokeCounts, 4},
    {"bCount", iwork::bCount, 1},
    {"bCycling", iwork::bCycling, 1},
    {"bStarted", iwork::bStarted, 1},
    {"aLeadOutFromMid", iwork::aLeadOutFromMid, 1},
    {"bLeadOutFromMid", iwork::bLeadOutFromMid, 1},
    {"bRepositionTaken", iwork::bRepositionTaken, 1},
    {"holdMode", iwork::holdMode, 1},
    {"returnToZero", iwork::returnToZero, 1},
    {"aMoveDone", iwork::aMoveDone, 1},
    {"bMoveDone", iwork::bMoveDone, 1},
    {"aFirst", iwork::aFirst, 1},
    {"bFirst", iwork::bFirst, 1},
    {"aMoveActive", iwork::aMoveActive, 1},
    {"bMoveActive", iwork::bMoveActive, 1},
}};

inline constexpr std::array<SlotName, 11> kRWorkSlotNames = {{
    {"planBreaks", rwork::planBreaks, 6},
    {"planAccels", rwork::planAccels, 6},
    {"aAccel", rwork::aAccel, 1},
    {"aVel", rwork::aVel, 1},
    {"aPos", rwork::aPos, 1},
    {"bAccel", rwork::bAccel, 1},
    {"bVel", rwork::bVel, 1},
    {"bPos", rwork::bPos, 1},
    {"aMoveStart", rwork::aMoveStart, 1},
    {"bMoveStart", rwork::bMoveStart, 1},
    {"latchedAngle", rwork::latchedAngle, 1},
}};

// Each table names every slot of its vector once, in order, with no gap.
template <size_t N>
constexpr bool coversInOrder(const std::array<SlotName, N>& table, int length) {
  int next = 0;
  for (const SlotName& slot : table) {
    if (slot.first != next || slot.length < 1) return false;
    next += slot.length;
  }
  return next == length;
}
static_assert(coversInOrder(kIWorkSlotNames, kExecutorIWorkLength));
static_assert(coversInOrder(kRWorkSlotNames, kExecutorRWorkLength));

// Axis A's and axis B's slots are laid out alike; the sections that treat
// both axes the same way name the axis instead of being written twice.
enum class AxisId { a, b };
constexpr AxisId otherAxis(AxisId x) noexcept { return x == AxisId::a ? AxisId::b : AxisId::a; }

class ExecutorState {
 public:
  ExecutorState(int32_t* iw, double* rw) noexcept : iw_(iw), rw_(rw) {}

  int32_t* iworkData() const noexcept { return iw_; }
  double* rworkData() const noexcept { return rw_; }

  int32_t& aRepositionTaken() const noexcept { return iw_[iwork::aRepositionTaken]; }
  int32_t& runLatch() const noexcept { return iw_[iwork::runLatch]; }
  int32_t& aCycling() const noexcept { return iw_[iwork::aCycling]; }
  int32_t* strokeCounts() const noexcept { return iw_ + iwork::strokeCounts; }
  int32_t& bCycling() const noexcept { return iw_[iwork::bCycling]; }
  int32_t& bStarted() const noexcept { return iw_[iwork::bStarted]; }
  int32_t& aLeadOutFromMid() const noexcept { return iw_[iwork::aLeadOutFromMid]; }
  int32_t& bLeadOutFromMid() const noexcept { return iw_[iwork::bLeadOutFromMid]; }
  int32_t& bRepositionTaken() const noexcept { return iw_[iwork::bRepositionTaken]; }
  int32_t& holdMode() const noexcept { return iw_[iwork::holdMode]; }
  int32_t& returnToZero() const noexcept { return iw_[iwork::returnToZero]; }
  int32_t& aFirst() const noexcept { return iw_[iwork::aFirst]; }
  int32_t& bFirst() const noexcept { return iw_[iwork::bFirst]; }
  int32_t& aMoveActive() const noexcept { return iw_[iwork::aMoveActive]; }
  int32_t& bMoveActive() const noexcept { return iw_[iwork::bMoveActive]; }

  int32_t& cycling(AxisId x) const noexcept { return pick(x, iwork::aCycling, iwork::bCycling); }
  int32_t& repositionTaken(AxisId x) const noexcept {
    return pick(x, iwork::aRepositionTaken, iwork::bRepositionTaken);
  }
  int32_t& first(AxisId x) const noexcept { return pick(x, iwork::aFirst, iwork::bFirst); }
  int32_t& moveActive(AxisId x) const noexcept {
    return pick(x, iwork::aMoveActive, iwork::bMoveActive);
  }
  int32_t& moveDone(AxisId x) const noexcept { return pick(x, iwork::aMoveDone, iwork::bMoveDone); }
  int32_t& leadOutFromMid(AxisId x) const noexcept {
    return pick(x, iwork::aLeadOutFromMid, iwork::bLeadOutFromMid);
  }

  double* planBreaks() const noexcept { return rw_ + rwork::planBreaks; }
  double* planAccels() const noexcept { return rw_ + rwork::planAccels; }
  double& latchedAngle() const noexcept { return rw_[rwork::latchedAngle]; }

  AxisState axisA() const noexcept {
    return {iw_[iwork::aCount], rw_[rwork::aAccel],     rw_[rwork::aVel],
            rw_[rwork::aPos],   rw_[rwork::aMoveStart], iw_[iwork::aMoveDone]};
  }
  AxisState axisB() const noexcept {
    return {iw_[iwork::bCount], rw_[rwork::bAccel],     rw_[rwork::bVel],
            rw_[rwork::bPos],   rw_[rwork::bMoveStart], iw_[iwork::bMoveDone]};
  }
  AxisState axis(AxisId x) const noexcept { return x == AxisId::a ? axisA() : axisB(); }

  // The latched plan with cycleEnd and cycleMid derived afresh from it.
  LatchedPlan plan() const noexcept {
    return {planBreaks(), planAccels(), strokeCounts(), cycleEndOf(planBreaks()),
            cycleMidOf(planBreaks())};
  }

 private:
  int32_t& pick(AxisId x, int aSlot, int bSlot) const noexcept {
    return iw_[x == AxisId::a ? aSlot : bSlot];
  }

  int32_t* iw_;
  double* rw_;
};

// A record of the executor's own, for callers that hold the state apart from
// a host: the test harness, the benchmarks, and the event timeline's copy of
// the state before a step.
struct ExecutorRecord {
  std::array<int32_t, kExecutorIWorkLength> iw{};
  std::array<double, kExecutorRWorkLength> rw{};

  ExecutorState state() noexcept { return ExecutorState(iw.data(), rw.data()); }
  // A view for reading: ExecutorState's constness is the view's, and the
  // readers of a const record only read.
  ExecutorState state() const noexcept {
    return ExecutorState(const_cast<int32_t*>(iw.data()), const_cast<double*>(rw.data()));
  }
};

}  // namespace swingref
