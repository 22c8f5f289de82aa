// Stands where the platform's code-generation trailer header stands. Only MEX
// modules are built here, always with MATLAB_MEX_FILE defined; a block source
// that reaches this header was compiled for code generation, which the
// stand-in does not provide.
#pragma once

#error "swingref builds S-function blocks as MEX modules only: define MATLAB_MEX_FILE"
