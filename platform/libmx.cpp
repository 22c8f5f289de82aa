#include <cstring>
#include <limits>
#include <new>

#include "platform/matrix.h"

struct mxArray_tag {
  mxClassID classId;
  mwSize m;
  mwSize n;
  void* data;
};

namespace {

// Doubles and 64-bit integers alike.
constexpr size_t kElementSize = 8;

mxArray* createArray(mwSize m, mwSize n, mxClassID classId) {
  if (n != 0 && m > std::numeric_limits<mwSize>::max() / n / kElementSize) return nullptr;
  auto* array = new (std::nothrow) mxArray{classId, m, n, nullptr};
  if (array == nullptr) return nullptr;
  const size_t bytes = m * n * kElementSize;
  if (bytes != 0) {
    array->data = ::operator new(bytes, std::nothrow);
    if (array->data == nullptr) {
      delete array;
      return nullptr;
    }
    std::memset(array->data, 0, bytes);
  }
  return array;
}

}  // namespace

extern "C" {

mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID classId, mxComplexity complexity) {
  if (complexity != mxREAL) return nullptr;
  if (classId != mxDOUBLE_CLASS && classId != mxUINT64_CLASS) return nullptr;
  return createArray(m, n, classId);
}

mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity) {
  return mxCreateNumericMatrix(m, n, mxDOUBLE_CLASS, complexity);
}

mxArray* mxCreateDoubleScalar(double value) {
  mxArray* array = createArray(1, 1, mxDOUBLE_CLASS);
  if (array != nullptr) *static_cast<double*>(array->data) = value;
  return array;
}

void mxDestroyArray(mxArray* array) {
  if (array == nullptr) return;
  ::operator delete(array->data);
  delete array;
}

void* mxGetData(const mxArray* array) { return array->data; }

double* mxGetPr(const mxArray* array) {
  return array->classId == mxDOUBLE_CLASS ? static_cast<double*>(array->data) : nullptr;
}

double mxGetScalar(const mxArray* array) {
  if (array->data == nullptr) return 0.0;
  if (array->classId == mxUINT64_CLASS) {
    uint64_t value;
    std::memcpy(&value, array->data, sizeof value);
    return static_cast<double>(value);
  }
  return *static_cast<const double*>(array->data);
}

mwSize mxGetM(const mxArray* array) { return array->m; }
mwSize mxGetN(const mxArray* array) { return array->n; }
mwSize mxGetNumberOfElements(const mxArray* array) { return array->m * array->n; }
mxClassID mxGetClassID(const mxArray* array) { return array->classId; }

}  // extern "C"
