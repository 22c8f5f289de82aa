// The event timeline of a run: one line per phase change of the executor,
// with its step and time, e.g. "step 4027  t 40.27 s  A stop taken at -arcLength".
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "output/output_target.h"
#include "output/phase_events.h"
#include "sim/model.h"

namespace swingref::output {

class EventLog {
 public:
  explicit EventLog(OutputTarget& out) : out_(out) {}

  // After model.start(): the state the changes are counted from. SimError
  // when the executor lacks the slots the phases are read from.
  void begin(sim::Model& model);
  // After each step: writes a line per change; returns how many. Allocates nothing.
  int observe(int64_t step, double time) noexcept;
  // Lines written so far reach a stream at once (a file gets them at the
  // end); false once a write has failed.
  bool publish() noexcept { return out_.inPlace() ? out_.flush() : ok_; }
  // Writes the timeline whole, without naming its file (see TraceSink);
  // throws SimError when it cannot be written.
  void complete();
  // Completes the timeline (unless done) and names its file.
  void finish();
  std::string error() const { return out_.error(); }

 private:
  char* writeWhen(char* out, int64_t step, double time) const noexcept;
  void writeLine(int64_t step, double time, const PhaseChange& change) noexcept;
  int writeDue(int64_t step, double time) noexcept;

  OutputTarget& out_;
  sim::Model* model_ = nullptr;
  PhaseSlots last_{};
  int stepWidth_ = 1;
  int timeWidth_ = 0;
  bool ok_ = true;
  std::array<PhaseChange, kMaxPhaseChanges> changes_{};
  std::array<PhaseChange, kMaxPhaseChanges> due_{};  // changes that show from the next step
  int dueCount_ = 0;
};

}  // namespace swingref::output
