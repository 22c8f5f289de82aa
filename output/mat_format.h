// The numbers of the version 5 MAT-file format that the writer lays out and
// the layout check reads back: its header, its data types and array classes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace swingref::output::mat {

// The header: 116 bytes of text, 8 of subsystem data offset, the version and
// the byte-order mark ("IM" read in the writer's order).
inline constexpr size_t kHeaderSize = 128;
inline constexpr size_t kHeaderTextSize = 116;
inline constexpr size_t kVersionAt = 124;
inline constexpr size_t kByteOrderAt = 126;
inline constexpr uint16_t kVersion5 = 0x0100;
inline constexpr uint16_t kVersion73 = 0x0200;  // an HDF5 file

// Data types of a tag.
inline constexpr uint32_t kMiInt8 = 1;
inline constexpr uint32_t kMiUInt16 = 4;
inline constexpr uint32_t kMiInt32 = 5;
inline constexpr uint32_t kMiUInt32 = 6;
inline constexpr uint32_t kMiDouble = 9;
inline constexpr uint32_t kMiMatrix = 14;
inline constexpr uint32_t kMiCompressed = 15;
inline constexpr uint32_t kMiUtf8 = 16;

// Array classes, in the low byte of an array's flags.
inline constexpr uint32_t kMxCell = 1;
inline constexpr uint32_t kMxStruct = 2;
inline constexpr uint32_t kMxObject = 3;
inline constexpr uint32_t kMxChar = 4;
inline constexpr uint32_t kMxSparse = 5;
inline constexpr uint32_t kMxDouble = 6;
inline constexpr uint32_t kMxLastNumeric = 15;  // mxUINT64
inline constexpr uint32_t kComplexFlag = 0x800;

}  // namespace swingref::output::mat
