// Pictures of a recording as small SVG files that any browser opens.
// - Where a program breaks: the samples with a level scale, the converter's
//   rise from sample to sample with its pulse threshold, each cell's data
//   window and bit, the byte boundaries with each byte's value, index and
//   BASIC line, the faults found there, a time axis and a legend. It answers
//   "a click here", "the level drops here", "the pulses are upside down".
// - The whole side: its level over time, each program as a band coloured by
//   its status, each stretch no program accounts for, and each break.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PictureCell {
    std::size_t clock;  // frame of its clock pulse
    unsigned bit;
};

// A byte of the program in view: where its first cell's clock lies, and what to write on it.
struct PictureByte {
    std::size_t frame;
    std::vector<std::string> label;  // "4F", "#12", "line 30": a row each
};

// A fault in view: its span in frames and its words.
struct PictureFault {
    std::size_t from, to;
    std::string kind, text;
};

struct Picture {
    std::string title;
    std::uint32_t rate = 0;           // frames a second
    std::size_t firstFrame = 0;       // of `samples`
    std::vector<int> samples;         // the first channel, 16-bit scale, centred on 0
    std::vector<int> rises;           // the converter's edge values, negated: a rise is up
    int threshold = 0;                // negated too: a pulse stands at or above it
    std::size_t windowStart = 0, windowEnd = 0;  // frames after a clock pulse
    std::vector<PictureCell> cells;   // those in view
    std::vector<PictureByte> bytes;   // those in view
    std::vector<PictureFault> faults; // those in view
    std::size_t mark = 0;             // frame of the place
    std::string markText;
};

// Frames a picture shows on each side of its place: at least a quarter of
// a second, and the damage it is about with as much good signal around.
std::size_t pictureReach(std::uint32_t rate, std::size_t damageFrames = 0);

std::string pictureSvg(const Picture& picture);

// The whole side.
struct SideBand {
    double from, to;     // seconds
    std::string label;   // "1 BASIC"
    std::string status;  // "good", "bad", "unread"
    double breaksAt = -1;
};

struct SidePicture {
    std::string title;
    double seconds = 0;                // the recording's length
    std::vector<int> levels;           // the largest sample of each column, 16-bit scale
    std::vector<int> lows;             // the lowest 4 ms peak of each column
    std::vector<SideBand> bands;
};

std::string sidePictureSvg(const SidePicture& picture);
