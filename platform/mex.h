// The stand-in MEX library: the error exit of mexFunction.
//
// mexErrMsgTxt and mexErrMsgIdAndTxt never return: they throw MexError, whose
// type information lives in libmex so that the host catches what a module throws.
#pragma once

#include <exception>
#include <string>

#include "matrix.h"

#define SWINGREF_MEX_API __attribute__((visibility("default")))

namespace swingref {

class SWINGREF_MEX_API MexError : public std::exception {
 public:
  MexError(std::string identifier, std::string message);
  ~MexError() override;
  const char* what() const noexcept override;
  const std::string& identifier() const noexcept { return identifier_; }

 private:
  std::string identifier_;
  std::string message_;
};

}  // namespace swingref

extern "C" {
[[noreturn]] SWINGREF_MEX_API void mexErrMsgTxt(const char* message);
[[noreturn]] SWINGREF_MEX_API void mexErrMsgIdAndTxt(const char* identifier, const char* format,
                                                     ...) __attribute__((format(printf, 2, 3)));
}

// The entry point every module exports.
extern "C" typedef void (*MexFunctionPtr)(int nlhs, mxArray* plhs[], int nrhs,
                                          const mxArray* prhs[]);
