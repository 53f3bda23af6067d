#include "tape/format_check.h"

#include "tape/edge_signal.h"

FormatCheck checkFormat(const WaveFormat& format) {
    if (format.nBlockAlign == 0) return FormatCheck::NoBlockAlign;
    if (format.nBlockAlign < frameStep(frameLayout(format))) return FormatCheck::BlockAlignTooSmall;
    if (format.nSamplesPerSec < kMinSampleRate) return FormatCheck::RateTooLow;
    return FormatCheck::Ok;
}
