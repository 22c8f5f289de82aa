// One axis of the executor: its state record, placed on work-vector slots,
// and its three output signals, with the sample advance and the publish step.
#pragma once

#include <cstdint>

namespace swingref {

// A view on the slots that hold one axis's record (they are spread over IWork and RWork).
// A const view still writes its slots: constness is the view's, not the record's.
struct AxisState {
  int32_t& count;     // sample index within the current profile; 0 at its first sample
  double& accel;      // acceleration produced at the last sample
  double& vel;        // velocity
  double& pos;        // position
  double& moveStart;  // position from which a move's distance is measured
  int32_t& moveDone;  // 1 once a move has ended; the sequencing clears it
};

// The axis's acceleration, velocity and position output signals.
struct AxisOutputs {
  double& accel;
  double& vel;
  double& pos;
};

// A sample's new velocity and position, held in registers until writeAxis.
struct AxisMotion {
  double vel;
  double pos;
};

// Position integrates the velocity *output* as it stands, not the velocity just
// updated, so position trails velocity and velocity trails acceleration by a sample.
inline AxisMotion advanceAxis(const AxisState& axis, const AxisOutputs& out, double a0,
                              double R) noexcept {
  return {a0 / R + axis.vel, out.vel / R + axis.pos};
}

// The record and the outputs are stored together, after every value is
// known: the output ports are plain doubles the compiler must assume may be
// the record's own slots, so a store to one between reads of the other would
// make it read the slot again after every store. Each slot is followed by its
// port: with two neighbouring slots stored one after the other, the compiler
// stores them as one 16-byte pair, and the next sample's read of the upper
// slot then waits for that store to reach the cache instead of taking its
// value from the store queue, a stall on the velocity's chain at every sample.
inline void writeAxis(const AxisState& axis, const AxisOutputs& out, double a,
                      AxisMotion m) noexcept {
  axis.accel = a;
  out.accel = a;
  axis.vel = m.vel;
  out.vel = m.vel;
  axis.pos = m.pos;
  out.pos = m.pos;
}

}  // namespace swingref
