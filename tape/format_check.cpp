/*
 * Judges a wave format by its first failing test, then words that verdict as the tail of a
 * message.
 */
#include "tape/format_check.h"

#include "tape/edge_signal.h"

FormatCheck checkFormat(const WaveFormat& format) {
    if (format.nBlockAlign == 0) return FormatCheck::NoBlockAlign;
    // A larger alignment passes: 16-bit stereo needs 4 bytes, so 3 is refused and 6 accepted.
    if (format.nBlockAlign < frameStep(frameLayout(format))) return FormatCheck::BlockAlignTooSmall;
    if (format.nSamplesPerSec < kMinSampleRate) return FormatCheck::RateTooLow;
    return FormatCheck::Ok;
}

const char* formatRefusal(FormatCheck check) {
    switch (check) {
        case FormatCheck::NoBlockAlign: return "has a block alignment of zero!";
        case FormatCheck::BlockAlignTooSmall: return "has a block alignment too small for its samples!";
        case FormatCheck::RateTooLow: return "has a sample rate below 275 Hz!";
        case FormatCheck::Ok: break;
    }
    // Ok ends here, with an empty string rather than null.
    return "";
}
