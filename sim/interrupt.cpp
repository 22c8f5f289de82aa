#include "sim/interrupt.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace swingref::sim {
namespace {

volatile std::sig_atomic_t caught = 0;

extern "C" void raiseFlag(int signal) {
  if (caught == 0) caught = signal;
}

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

}  // namespace

Interrupted::Interrupted(int signal)
    : std::runtime_error(std::string("interrupted by SIG") + sigabbrev_np(signal)),
      signal_(signal) {}

void catchInterrupts() {
  struct sigaction action {};
  action.sa_handler = raiseFlag;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kSignals) {
    // A signal ignored on entry stays ignored, as a shell sets up a background job.
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

int interruptSignal() noexcept { return caught; }

// The signals stay blocked from the check of the flag until ppoll unblocks
// them atomically: one that comes in between is seen by ppoll, not lost.
void waitForInput(int fd) {
  sigset_t interrupts, before;
  sigemptyset(&interrupts);
  for (int signal : kSignals) sigaddset(&interrupts, signal);
  pthread_sigmask(SIG_BLOCK, &interrupts, &before);
  sigset_t during = before;
  for (int signal : kSignals) sigdelset(&during, signal);
  pollfd input{fd, POLLIN, 0};
  int ready;
  do {
    ready = caught == 0 ? ppoll(&input, 1, nullptr, &during) : 0;
  } while (ready < 0 && errno == EINTR && caught == 0);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  checkInterrupt();
}

void endBySignal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  std::_Exit(128 + signal);  // a signal ignored by default (none of ours) still ends the run
}

}  // namespace swingref::sim
