// The recovery methods' tracks as bytes, to hand from one instance of the
// checker to another (in the page, others read them beside the first):
// each method by its place among kRecoveryMethods, each array with its
// length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "recover/recovery.h"

// Empty where a track's method is not one of kRecoveryMethods.
std::vector<std::uint8_t> trackBytes(const std::vector<MethodTrack>& tracks);

// The tracks again, from one or more such blocks one after another; none
// where the bytes are cut short, too long, or name a method this build does
// not have.
std::optional<std::vector<MethodTrack>> tracksFromBytes(const std::uint8_t* bytes, std::size_t size);
