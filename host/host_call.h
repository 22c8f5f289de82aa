// How the stand-in host speaks to a module's mexFunction, shared by the
// gateway that answers and the host that calls.
//
// MATLAB never passes a negative nlhs, so any negative nlhs marks a call from
// the host, which passes kHostCallNlhs and two arguments: a 1x1 uint64 array holding the
// address of the host's SimStruct and a 1x1 double holding the request.
// Request kHostRegisterRequest registers the block; the host calls every
// other routine straight through the routine table that registration installs.
#pragma once

inline constexpr int kHostCallNlhs = -1;
inline constexpr int kHostCallNrhs = 2;
inline constexpr double kHostRegisterRequest = 0.0;
