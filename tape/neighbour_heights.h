// A pulse's or cycle's height judged against its neighbours on both sides:
// it stands out when it lies outside [low, high] times the median of the
// few before it and of the few after it alike, or on a step, below the
// lower level's or above the higher's. A level that steps (a dropout's
// edge) is no fault; a lone click or a lone weak cycle is.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Neighbours looked at on each side, at most.
constexpr std::size_t kHeightNeighbours = 8;

// The median of a handful of values (0 for none).
inline double middleOf(const double* v, std::size_t n) {
    if (n == 0) return 0;
    // The value with as many below it as above, counted.
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t below = 0, same = 0;
        for (std::size_t k = 0; k < n; ++k) {
            below += v[k] < v[i];
            same += v[k] == v[i];
        }
        if (below <= n / 2 && n / 2 < below + same) return v[i];
    }
    return v[0];
}

// Whether `x` stands out of the heights around index `i` (itself left
// out) of the same `group` (all alike when `group` is empty), `neighbours`
// of them on each side.
inline bool standsOut(const std::vector<float>& heights, const std::vector<std::uint8_t>& group, std::size_t i,
                      double x, double low, double high, std::size_t neighbours = kHeightNeighbours) {
    if (neighbours > kHeightNeighbours) neighbours = kHeightNeighbours;
    const auto sameGroup = [&](std::size_t k) { return group.empty() || group[k] == group[i]; };
    double before[kHeightNeighbours], after[kHeightNeighbours];
    std::size_t nb = 0, na = 0;
    for (std::size_t k = i; k-- > 0 && nb < neighbours && i - k < 4 * neighbours;)
        if (sameGroup(k)) before[nb++] = heights[k];
    for (std::size_t k = i + 1; k < heights.size() && na < neighbours && k - i < 4 * neighbours; ++k)
        if (sameGroup(k)) after[na++] = heights[k];
    // A side with none of its group near: the nearest of any.
    if (nb == 0)
        for (std::size_t k = i; k-- > 0 && nb < neighbours;) before[nb++] = heights[k];
    if (na == 0)
        for (std::size_t k = i + 1; k < heights.size() && na < neighbours; ++k) after[na++] = heights[k];
    const auto off = [&](double ref) { return ref > 0 && (x < low * ref || x > high * ref); };
    const double b = middleOf(before, nb), a = middleOf(after, na);
    if (nb == 0) return off(a);
    if (na == 0) return off(b);
    // On a step, a height between the two levels is the step's own.
    if (b > 0 && a > 0) return x < low * std::min(a, b) || x > high * std::max(a, b);
    return off(b) && off(a);
}
