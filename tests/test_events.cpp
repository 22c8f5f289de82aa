// The event timeline: phase changes read from the executor's slots, checked on
// small slot fixtures for the steps where flags set and clear within one step,
// and as a whole on every example against its golden.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "output/phase_events.h"
#include "tests/cli_fixture.h"
#include "tests/example_files.h"
#include "tests/goldens.h"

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

TEST(PhaseEvents, AMoveMadeDueAfterTheMovesRanStartsFromTheNextStep) {
  PhaseSlots before = holding(60);
  before.state().bFirst() = before.state().bMoveActive() = 1;
  PhaseSlots after = before;
  after.state().aMoveActive() = 1;  // made due once B's move ran; runs from the next step
  EXPECT_EQ(texts(before, after), Texts{"A move start +1"});
  // A move that ran in the step, as of a change or of the return, starts at once.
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

// The timeline `swingref run ARGS --events=FILE` writes, and what the run
// wrote to standard error.
struct Timeline {
  std::string text;
  std::string err;
};

Timeline timelineOf(const std::string& args) {
  testing::TempDir dir;
  const auto events = dir / "events.txt";
  const testing::Result r =
      testing::swingref("run " + args + " -o /dev/null --events=" + events.string());
  EXPECT_EQ(r.status, 0) << args << ": " << r.err;
  return {testing::slurp(events), r.err};
}

// The timeline of every example, against its golden text in tests/goldens/
// (written by scripts/goldens): a change shows as the first line that differs,
// with its step and its axis.
TEST(EventTimeline, EveryExampleMatchesItsGolden) {
  int examples = 0;
  for (const std::filesystem::path& example : testing::exampleScenarios()) {
    ++examples;
    testing::expectGoldenText(example.stem().string() + ".events.txt",
                              timelineOf(example.string() + " -q").text);
  }
  EXPECT_GE(examples, 7);
}

// The model `swingref run` runs without a scenario is the default example,
// whose timeline (the typical run, the reposition, the hold angle changes and
// the return) its golden holds.
TEST(EventTimeline, DefaultModelIsTheDefaultExample) {
  const Timeline model = timelineOf("");
  testing::expectSameLines(model.text, timelineOf(testing::example("default.toml").string()).text,
                           "the default model");
  EXPECT_TRUE(model.err.empty()) << model.err;
}

// `--events` without a file writes the timeline to standard error: here the
// one that names the first and the second axis of a reposition during the swing.
TEST(EventTimeline, ReportsTheFirstAndSecondAxisOfARepositionDuringTheSwing) {
  const testing::Result r =
      testing::swingref("run " + testing::example("reposition_during_swing.toml").string() +
                        " -o /dev/null --events");
  ASSERT_EQ(r.status, 0) << r.err;
  testing::expectGoldenText("reposition_during_swing.events.txt", r.err);
}

}  // namespace
}  // namespace swingref
