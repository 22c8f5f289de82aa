// The event timeline: phase changes read from the executor's slots, checked on
// small slot fixtures for the steps where flags set and clear within one step,
// and as a whole on the default model.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "output/phase_events.h"
#include "tests/cli_fixture.h"
#include "tests/example_files.h"

namespace swingref {
namespace {

using output::PhaseChange;
using output::PhaseEvent;
using output::PhaseSlots;

std::vector<PhaseChange> changes(const PhaseSlots& before, const PhaseSlots& after) {
  std::vector<PhaseChange> out(output::kMaxPhaseChanges);
  out.resize(static_cast<size_t>(output::phaseChanges(before, after, out.data())));
  return out;
}

// "A lead-in", "hold reached", with "+1" for a change that shows from the next step.
std::vector<std::string> texts(const PhaseSlots& before, const PhaseSlots& after) {
  std::vector<std::string> out;
  for (const PhaseChange& c : changes(before, after))
    out.push_back((c.axis != 0 ? std::string(1, c.axis) + " " : std::string()) +
                  output::phaseEventText(c.event) + (c.fromNextStep ? " +1" : ""));
  return out;
}

using Texts = std::vector<std::string>;

// Both axes swinging, B a quarter period behind.
PhaseSlots swinging() {
  PhaseSlots s{};
  s.state().aCycling() = s.state().bCycling() = 1;
  s.state().runLatch() = s.state().bStarted() = 1;
  return s;
}

// An axis whose move made its first sample in the step: its count has advanced.
void moved(PhaseSlots& s, AxisId x) {
  s.state().moveActive(x) = 1;
  s.state().axis(x).count = 1;
}

PhaseSlots holding(double angle) {
  PhaseSlots s{};
  s.state().holdMode() = 1;
  s.state().latchedAngle() = angle;
  return s;
}

TEST(PhaseEvents, StopDirectionComesFromWhereTheLeadOutBegan) {
  PhaseSlots after = swinging();
  after.state().runLatch() = 0;
  after.state().aLeadOutFromMid() = 1;
  EXPECT_EQ(texts(swinging(), after), Texts{"A stop taken at -arcLength"});
  after.state().aLeadOutFromMid() = 0;
  EXPECT_EQ(texts(swinging(), after), Texts{"A stop taken at +arcLength"});
}

TEST(PhaseEvents, SecondAxisLeavingItsCycleAtTheHandOverIsNoLeadOutEnd) {
  // A first, in its lead-out; B took the reposition second and moves.
  PhaseSlots before = swinging();
  before.state().aRepositionTaken() = before.state().aFirst() = 1;
  before.state().bRepositionTaken() = 1;
  before.state().bMoveActive() = 1;
  PhaseSlots after = before;
  after.state().aCycling() = 0;  // A's lead-out ends ...
  after.state().bCycling() = 0;  // ... and the hand-over takes B out of its cycle
  moved(after, AxisId::a);
  EXPECT_EQ(texts(before, after), (Texts{"A lead-out ended", "A move start"}));
}

TEST(PhaseEvents, CompletionInTheStepAMoveEndsStillShowsTheEnd) {
  // Repositioning: B's move ended earlier, A's ends now and the completion
  // clears every flag of both in the same step.
  PhaseSlots before{};
  before.state().aRepositionTaken() = before.state().bRepositionTaken() = 1;
  before.state().aMoveActive() = before.state().bMoveActive() = 1;
  before.state().moveDone(AxisId::b) = 1;
  before.state().runLatch() = 1;  // latched with the reposition at idle: no stop when it clears
  before.state().latchedAngle() = 60;
  PhaseSlots after{};
  after.state().holdMode() = 1;
  after.state().latchedAngle() = 60;
  EXPECT_EQ(texts(before, after), (Texts{"A move end", "hold reached"}));
  EXPECT_EQ(changes(before, after).back().angle, 60);
}

TEST(PhaseEvents, MovesOfOneSampleAtIdleStartAndEndInTheirStep) {
  // Both moves start and end in the step they are taken up, so the
  // completion clears everything the step set.
  PhaseSlots after{};
  after.state().holdMode() = 1;
  after.state().latchedAngle() = 0;
  EXPECT_EQ(texts(PhaseSlots{}, after),
            (Texts{"A reposition taken at idle", "A move start", "A move end",
                   "B reposition taken at idle", "B move start", "B move end", "hold reached"}));
}

TEST(PhaseEvents, StaggeredSecondAxisStartsFromTheNextStep) {
  PhaseSlots before = holding(60);
  before.state().bFirst() = before.state().bMoveActive() = 1;
  PhaseSlots after = before;
  after.state().aMoveActive() = 1;  // made due by B's quarter count; runs from the next step
  EXPECT_EQ(texts(before, after), Texts{"A move start +1"});
  // The first axis of a change, and both axes of the return, start at once.
  PhaseSlots change = holding(120);
  change.state().bFirst() = 1;
  moved(change, AxisId::b);
  EXPECT_EQ(texts(holding(60), change), (Texts{"hold angle change", "B move start"}));
  PhaseSlots back = holding(60);
  back.state().returnToZero() = 1;
  moved(back, AxisId::a);
  moved(back, AxisId::b);
  EXPECT_EQ(texts(holding(60), back), (Texts{"return started", "A move start", "B move start"}));
}

TEST(PhaseEvents, ANanAngleTakenUpAgainIsOneChange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(texts(holding(60), holding(nan)), Texts{"hold angle change"});
  EXPECT_TRUE(texts(holding(nan), holding(nan)).empty());
}

TEST(PhaseEvents, RunLatchedWithARepositionAtIdleIsNoLeadIn) {
  PhaseSlots after{};
  after.state().runLatch() = 1;
  after.state().aRepositionTaken() = after.state().bRepositionTaken() = 1;
  moved(after, AxisId::a);
  moved(after, AxisId::b);
  EXPECT_EQ(texts(PhaseSlots{}, after), (Texts{"A reposition taken at idle", "A move start",
                                               "B reposition taken at idle", "B move start"}));
  PhaseSlots run{};
  run.state().runLatch() = 1;
  EXPECT_EQ(texts(PhaseSlots{}, run), Texts{"A lead-in"});
}

TEST(PhaseEvents, LastLeadOutEndedMakesTheBlockIdle) {
  PhaseSlots before{};
  before.state().bCycling() = 1;
  EXPECT_EQ(texts(before, PhaseSlots{}), (Texts{"B lead-out ended", "idle"}));
}

// The whole default model: the typical run, the reposition, the hold angle
// changes and the return, at the steps the examples' comments give.
TEST(EventTimeline, DefaultModel) {
  testing::TempDir dir;
  const auto events = dir / "events.txt";
  const testing::Result r = testing::swingref("run -o /dev/null --events=" + events.string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testing::slurp(events), R"(step    0  t 0 s      A lead-in
step 1334  t 13.34 s  B lead-in
step 1359  t 13.59 s  A swing
step 2693  t 26.93 s  B swing
step 4027  t 40.27 s  A stop taken at -arcLength
step 5361  t 53.61 s  B stop taken at -arcLength
step 5386  t 53.86 s  A lead-out ended
step 6720  t 67.2 s   B lead-out ended
step 6720  t 67.2 s   idle
step 7000  t 70 s     A reposition taken at idle (angle 60)
step 7000  t 70 s     A move start
step 7000  t 70 s     B reposition taken at idle (angle 60)
step 7000  t 70 s     B move start
step 7160  t 71.6 s   B move end
step 7228  t 72.28 s  A move end
step 7228  t 72.28 s  hold reached (angle 60)
step 7400  t 74 s     hold angle change (angle 120)
step 7400  t 74 s     B move start
step 7464  t 74.64 s  A move start
step 7484  t 74.84 s  A move end
step 7653  t 76.53 s  B move end
step 7800  t 78 s     hold angle change (angle -120)
step 7800  t 78 s     B move start
step 7805  t 78.05 s  A move start
step 7809  t 78.09 s  A move end
step 7816  t 78.16 s  B move end
step 8200  t 82 s     return started
step 8200  t 82 s     A move start
step 8200  t 82 s     B move start
step 8360  t 83.6 s   B move end
step 8428  t 84.28 s  A move end
step 8428  t 84.28 s  idle
)");
  EXPECT_TRUE(r.err.empty()) << r.err;
}

// The timeline of every example, against its golden text in tests/goldens/
// (written by `swingref run EXAMPLE -o /dev/null --events=GOLDEN`): a change
// shows as the first line that differs, with its step and its axis.
TEST(EventTimeline, EveryExampleMatchesItsGolden) {
  namespace fs = std::filesystem;
  const fs::path source(SWINGREF_SOURCE_DIR);
  int examples = 0;
  for (const fs::path& example : testing::exampleScenarios()) {
    ++examples;
    const std::string name = example.stem().string();
    testing::TempDir dir;
    const auto events = dir / "events.txt";
    const testing::Result r = testing::swingref("run " + example.string() +
                                                " -q -o /dev/null --events=" + events.string());
    ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    std::istringstream got(testing::slurp(events));
    std::istringstream want(testing::slurp(source / "tests/goldens" / (name + ".events.txt")));
    std::string gotLine, wantLine;
    for (int line = 1;; ++line) {
      const bool more = static_cast<bool>(std::getline(got, gotLine));
      const bool wanted = static_cast<bool>(std::getline(want, wantLine));
      if (!more && !wanted) break;
      ASSERT_EQ(more ? gotLine : "(end)", wanted ? wantLine : "(end)")
          << name << ", line " << line << " of its timeline";
    }
  }
  EXPECT_GE(examples, 7);
}

TEST(EventTimeline, ReportsTheFirstAndSecondAxisOfARepositionDuringTheSwing) {
  const testing::Result r =
      testing::swingref("run " + testing::example("reposition_during_swing.toml").string() +
                        " -o /dev/null --events");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line : {"step 4027  t 40.27 s  A reposition taken first (angle 45)\n",
                           "step 5361  t 53.61 s  B reposition taken second (angle 45)\n"
                           "step 5361  t 53.61 s  B move start\n"
                           "step 5386  t 53.86 s  A lead-out ended\n"
                           "step 5386  t 53.86 s  A move start\n"})
    EXPECT_NE(r.err.find(line), std::string::npos) << line << r.err;
}

}  // namespace
}  // namespace swingref
