// Interrupts of a run. The signals that end a program from outside (Ctrl-C,
// kill, a closed terminal, a reader gone from the pipe) only raise a flag
// here; the run checks it, unwinds so that no temporary is left and no
// partial output is renamed into place, and then ends by the same signal, as
// the shell and its callers expect of an interrupted program.
#pragma once

#include <stdexcept>

namespace swingref::sim {

class Interrupted : public std::runtime_error {
 public:
  explicit Interrupted(int signal);
  int signal() const noexcept { return signal_; }

 private:
  int signal_;
};

// Installs the flag-raising handlers for SIGINT, SIGTERM, SIGHUP and SIGPIPE,
// leaving alone those ignored on entry.
void catchInterrupts();

// The signal caught, or 0.
int interruptSignal() noexcept;

// Throws Interrupted once a signal has been caught.
inline void checkInterrupt() {
  if (const int signal = interruptSignal(); signal != 0) throw Interrupted(signal);
}

// Waits until fd has something to read, or its end, so that a read that
// follows does not block. Throws Interrupted once a signal is caught, also
// while it waits: a program waiting for its input (a terminal, a pipe or a
// FIFO no one writes yet) still ends at Ctrl-C.
void waitForInput(int fd);

// Restores the signal's default action and raises it: the process ends by it.
[[noreturn]] void endBySignal(int signal);

}  // namespace swingref::sim
