// Formats the decoder cannot work with, found once the header is read.
#pragma once

#include "wav/wave_header.h"

enum class FormatCheck {
    Ok,
    NoBlockAlign,        // nBlockAlign 0: no frame count
    BlockAlignTooSmall,  // frames would be read past the end of the data
    RateTooLow,          // below 275 Hz the bit-cell step is zero
};

// Lowest rate with a bit-cell step of at least one sample.
constexpr unsigned kMinSampleRate = 275;

FormatCheck checkFormat(const WaveFormat& format);

// What a refusal says of the input, after its name: "has a sample rate below 275 Hz!".
const char* formatRefusal(FormatCheck check);
