/*
 * Formats numbers as report text; the functions share no state and do not call each other.
 */
#include "text/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

std::string hexText(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string exactPlaceText(double seconds) {
    // Rounded before it is split, so carries come out right: 59.9996 becomes 60000 ms, then
    // 1:00.000. Negative input gives 0:00.000.
    const auto ms = static_cast<unsigned long long>(std::llround(std::max(0.0, seconds) * 1000));
    char text[48];
    std::snprintf(text, sizeof text, "%llu:%02llu.%03llu", ms / 60000, ms / 1000 % 60, ms % 1000);
    return text;
}

std::string countText(std::size_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Counts the digits still to come: 2111 gets its comma at i = 1, with three left.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}
