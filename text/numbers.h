// Numbers in the words of every report: counts, hex, seconds.
#pragma once

#include <cstddef>
#include <string>

// Seconds to the millisecond, as JSON gives them.
std::string secondsText(double seconds);
// A value in hex, `digits` wide at least: 4F, 4200.
std::string hexText(unsigned value, int digits);
// "m:ss.sss": a break's place, to the millisecond.
std::string exactPlaceText(double seconds);
// A count with thousands separators: 2,111.
std::string countText(std::size_t n);
