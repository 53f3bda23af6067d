// A picture of where a recording fails, as a small SVG: the samples around
// the place, the converter's rise from each sample to the next with its
// pulse threshold, each bit cell's data window and decoded bit, and a mark
// at the place. It answers "a click here", "the level drops here", "the
// pulses are upside down".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PictureCell {
    std::size_t clock;  // frame of its clock pulse
    unsigned bit;
};

struct Picture {
    std::string title;
    std::uint32_t rate = 0;           // frames a second
    std::size_t firstFrame = 0;       // of `samples`
    std::vector<int> samples;         // the first channel, centred on 0
    std::vector<int> rises;           // the converter's edge values, negated: a rise is up
    int threshold = 0;                // negated too: a pulse stands at or above it
    std::size_t windowStart = 0, windowEnd = 0;  // frames after a clock pulse
    std::vector<PictureCell> cells;   // those in view
    std::size_t mark = 0;             // frame of the place
    std::string markText;
};

// Frames a picture shows on each side of its place: twenty bit cells.
inline std::size_t pictureReach(std::uint32_t rate) { return static_cast<std::size_t>(rate) * 2 / 25; }

std::string pictureSvg(const Picture& picture);
