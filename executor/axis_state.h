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

// Position integrates the velocity *output* as it stands, not the velocity just
// updated, so position trails velocity and velocity trails acceleration by a sample.
inline void advanceAxis(const AxisState& axis, const AxisOutputs& out, double a0,
                        double R) noexcept {
  axis.vel = a0 / R + axis.vel;
  axis.pos = out.vel / R + axis.pos;
}

inline void writeAxis(const AxisState& axis, const AxisOutputs& out, double a) noexcept {
  out.accel = a;
  out.vel = axis.vel;
  out.pos = axis.pos;
  axis.accel = a;
}

}  // namespace swingref
