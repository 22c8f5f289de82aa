// What a value of the model's interface may be: the one set of rules the
// scenario reader, the model stepped from Python, the sweep's runs and the
// FMU's setters all apply.
//
// The model's rate is refused unless it is a whole number from 1 to
// 2^31 - 1: the model's step is 1 / rate, and the blocks count samples at the
// rate truncated to a 32-bit integer, so any other rate would make the
// trace's times disagree with the samples the blocks count.
//
// Every input signal reaches its block as it is, whatever its value: the
// blocks take each signal as it comes. What the user hears of (a warning, an
// FMU's warning status) is a value a block will not read as meant: a NaN, and
// a block rate whose truncation is not the model's rate.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sim/model_interface.h"

namespace swingref::sim {

// Why a model rate is refused, or none when it is taken.
std::optional<std::string> modelRateFault(double rate);

// What a limit's bound on |output| may be: a number 0 or more, inf bounding
// nothing (a NaN bounds nothing a run could break). For messages: "must be "
// or "is not " followed by kLimitBoundRule.
inline constexpr std::string_view kLimitBoundRule = "a number 0 or more (inf bounds nothing)";
constexpr bool isLimitBound(double bound) noexcept { return bound >= 0.0; }

// The value an input has where a scenario gives none: the model's rate for a
// block's rate, else 0.
double inputDefault(const ModelInput& input, double modelRate) noexcept;

// What the user should hear of a value on that input, or none. Every value
// is taken all the same.
std::optional<std::string> inputValueNote(const ModelInput& input, double value, double modelRate);

}  // namespace swingref::sim
