#include "output/event_log.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "executor/executor_state.h"
#include "output/number_format.h"
#include "sim/sim_error.h"

namespace swingref::output {
namespace {

int digitsOf(int64_t n) {
  int digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

char* append(char* out, const char* text) noexcept {
  const size_t length = std::strlen(text);
  std::memcpy(out, text, length);
  return out + length;
}

char* pad(char* out, int count) noexcept {
  for (; count > 0; --count) *out++ = ' ';
  return out;
}

PhaseSlots slotsOf(sim::Model& model) noexcept {
  return readPhaseSlots(model.executor().iwork(), model.executor().rwork());
}

}  // namespace

void EventLog::begin(sim::Model& model) {
  sim::Block& executor = model.executor();
  if (executor.iwork().size() < kExecutorIWorkLength ||
      executor.rwork().size() < kExecutorRWorkLength)
    throw sim::SimError(
        "events: " + executor.blockPath() + " has " + std::to_string(executor.iwork().size()) +
        " IWork and " + std::to_string(executor.rwork().size()) +
        " RWork slots; the phases are read from the executor's " +
        std::to_string(kExecutorIWorkLength) + " and " + std::to_string(kExecutorRWorkLength));
  model_ = &model;
  last_ = slotsOf(model);
  const int64_t lastStep = std::max<int64_t>(model.steps() - 1, 0);
  stepWidth_ = digitsOf(lastStep);
  // The last time is about the longest; at the usual rates the texts then line up.
  char text[kNumberChars];
  timeWidth_ = static_cast<int>(formatReal(text, model.timeOf(lastStep)) - text) + 2;
}

int EventLog::observe(int64_t step, double time) noexcept {
  int written = writeDue(step, time);
  const PhaseSlots now = slotsOf(*model_);
  const int count = phaseChanges(last_, now, changes_.data());
  last_ = now;
  for (int i = 0; i < count; ++i) {
    const PhaseChange& change = changes_[static_cast<size_t>(i)];
    if (change.fromNextStep) {
      due_[static_cast<size_t>(dueCount_++)] = change;
    } else {
      writeLine(step, time, change);
      ++written;
    }
  }
  return written;
}

int EventLog::writeDue(int64_t step, double time) noexcept {
  const int count = dueCount_;
  for (int i = 0; i < count; ++i) writeLine(step, time, due_[static_cast<size_t>(i)]);
  dueCount_ = 0;
  return count;
}

// "step  1334  t 13.34 s  ", padded so that the events line up.
char* EventLog::writeWhen(char* out, int64_t step, double time) const noexcept {
  out = append(out, "step ");
  char number[kNumberChars];
  const char* end = formatInteger(number, step);
  out = pad(out, stepWidth_ - static_cast<int>(end - number));
  out = std::copy(static_cast<const char*>(number), end, out);
  out = append(out, "  t ");
  char* timeStart = out;
  out = append(formatReal(out, time), " s");
  return append(pad(out, timeWidth_ - static_cast<int>(out - timeStart)), "  ");
}

void EventLog::writeLine(int64_t step, double time, const PhaseChange& change) noexcept {
  char line[4 * kNumberChars + 64];
  char* out = writeWhen(line, step, time);
  if (change.axis != 0) {
    *out++ = change.axis;
    *out++ = ' ';
  }
  out = append(out, phaseEventText(change.event));
  if (phaseEventHasAngle(change.event))
    out = append(formatReal(append(out, " (angle "), change.angle), ")");
  *out++ = '\n';
  ok_ = out_.write({line, static_cast<size_t>(out - line)}) && ok_;
}

void EventLog::complete() {
  if (!ok_) throw sim::SimError(out_.error());
  out_.complete();
}

void EventLog::finish() {
  complete();
  out_.commit();
}

}  // namespace swingref::output
