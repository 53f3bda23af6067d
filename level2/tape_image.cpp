/*
 * Puts a leader and a sync byte before a program's bytes. At kHighSpeedBaud the bytes are repacked
 * with a start bit each, so 8 bytes take 9; any other rate gets the plain copy.
 */
#include "level2/tape_image.h"

#include "tape/highspeed_signal.h"
#include "tape/level2_signal.h"

namespace {

// The sync byte of a 500-baud tape, as Level I's.
constexpr std::uint8_t kLevel2Sync = 0xA5;

}  // namespace

std::vector<std::uint8_t> level2Image(const std::vector<std::uint8_t>& afterSync, std::size_t leaderBytes, unsigned baud) {
    if (baud != kHighSpeedBaud) {
        std::vector<std::uint8_t> out(leaderBytes, 0);
        out.push_back(kLevel2Sync);
        out.insert(out.end(), afterSync.begin(), afterSync.end());
        return out;
    }
    std::vector<std::uint8_t> out(leaderBytes, kHighSpeedLeader);
    out.push_back(kHighSpeedSync);
    unsigned held = 0, count = 0;  // bits not yet stored
    const auto put = [&](unsigned bit) {
        held = held << 1 | bit;
        if (++count == 8) {
            out.push_back(static_cast<std::uint8_t>(held));
            held = count = 0;
        }
    };
    // The byte 0x41 becomes 0 01000001, nine bits: 0x20 is stored, and the last 1 is padded with
    // seven more to 0xFF.
    for (const std::uint8_t b : afterSync) {
        put(0);
        for (int k = 7; k >= 0; --k) put(b >> k & 1u);
    }
    while (count != 0) put(1);
    return out;
}
