#include <cstdarg>
#include <cstdio>
#include <utility>

#include "platform/mex.h"

namespace swingref {

MexError::MexError(std::string identifier, std::string message)
    : identifier_(std::move(identifier)), message_(std::move(message)) {}

// Out of line so that the vtable and type information are emitted here only.
MexError::~MexError() = default;

const char* MexError::what() const noexcept { return message_.c_str(); }

}  // namespace swingref

extern "C" {

void mexErrMsgTxt(const char* message) { throw swingref::MexError("", message); }

void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list sizing;
  va_copy(sizing, args);
  const int length = std::vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  std::string message(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(message.data(), message.size() + 1, format, args);
  va_end(args);
  throw swingref::MexError(identifier, std::move(message));
}

}  // extern "C"
