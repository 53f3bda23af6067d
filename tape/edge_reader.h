// The edge value of any entry of a kept-block edge signal, and the
// steepest rise of the pulse that starts at an entry: for judging how a
// pulse stands against its neighbours. Entries of blocks not kept lie above
// the threshold: they read as 0.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tape/edge_signal.h"

struct EdgeReader {
    const EdgeSignal& signal;
    std::vector<std::uint32_t> before;  // kept blocks before each word of the map

    explicit EdgeReader(const EdgeSignal& s) : signal(s) {
        const std::size_t words = keptMapWords(s.storedCount);
        before.resize(words + 1, 0);
        for (std::size_t w = 0; w < words; ++w)
            before[w + 1] = before[w] + static_cast<std::uint32_t>(std::popcount(s.keptBlocks[w]));
    }

    std::int16_t at(std::size_t n) const {
        if (n >= signal.storedCount) return signal.steadyValue;
        const std::size_t block = n / kBlockEntries, word = block / kWordBlocks, bit = block % kWordBlocks;
        const std::uint64_t map = signal.keptBlocks[word];
        if (!(map >> bit & 1)) return 0;
        const std::size_t slot = before[word] + static_cast<std::size_t>(std::popcount(map & ((std::uint64_t{1} << bit) - 1)));
        return signal.packed[slot * kBlockEntries + n % kBlockEntries];
    }

    // The rise of the pulse from entry n: the steepest two entries in a row
    // within `reach`, added, as a positive height. A rise that a resampler
    // splits over two samples counts as one in one.
    int rise(std::size_t n, std::size_t reach) const {
        int best = 0;
        for (std::size_t k = n; k < n + reach; ++k) {
            const int a = at(k), b = at(k + 1);
            best = std::max(best, -(a + std::min(b, 0)));
        }
        return best;
    }
};
