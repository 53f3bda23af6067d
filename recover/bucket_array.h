// Values per bucket (a nominal bit cell) that a pass needs only near where
// it is: indexed by the bucket's number in the whole recording, holding
// buckets from `base` on, so that what lies behind can be let go.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

template <typename T>
struct BucketArray {
    std::size_t base = 0;        // the first bucket held
    std::vector<T> values = {};  // buckets [base, base + values.size())

    std::size_t size() const { return base + values.size(); }  // one past the last bucket
    bool empty() const { return size() == 0; }
    T& operator[](std::size_t b) { return values[b - base]; }
    const T& operator[](std::size_t b) const { return values[b - base]; }
    T& back() { return values.back(); }
    void push_back(T v) { values.push_back(v); }
    void resize(std::size_t n, T v) { values.resize(n - base, v); }
    // Lets go of the buckets before b.
    void dropBefore(std::size_t b) {
        const std::size_t n = std::min(b > base ? b - base : 0, values.size());
        values.erase(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n));
        base += n;
    }
};
