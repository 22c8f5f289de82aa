// The stand-in array library: the few array routines the gateway and the
// host use to pass arguments through mexFunction.
#pragma once

#include <cstddef>
#include <cstdint>

#define SWINGREF_MX_API __attribute__((visibility("default")))

typedef size_t mwSize;
typedef struct mxArray_tag mxArray;

typedef enum { mxUNKNOWN_CLASS = 0, mxDOUBLE_CLASS, mxUINT64_CLASS } mxClassID;
typedef enum { mxREAL = 0, mxCOMPLEX } mxComplexity;

extern "C" {
// Both return nullptr for complex arrays or sizes that overflow; nothing else can fail.
SWINGREF_MX_API mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity);
SWINGREF_MX_API mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID classId,
                                               mxComplexity complexity);
SWINGREF_MX_API mxArray* mxCreateDoubleScalar(double value);
SWINGREF_MX_API void mxDestroyArray(mxArray* array);
SWINGREF_MX_API void* mxGetData(const mxArray* array);
SWINGREF_MX_API double* mxGetPr(const mxArray* array);     // nullptr unless double
SWINGREF_MX_API double mxGetScalar(const mxArray* array);  // first element as double, 0 if empty
SWINGREF_MX_API mwSize mxGetM(const mxArray* array);
SWINGREF_MX_API mwSize mxGetN(const mxArray* array);
SWINGREF_MX_API mwSize mxGetNumberOfElements(const mxArray* array);
SWINGREF_MX_API mxClassID mxGetClassID(const mxArray* array);
}
