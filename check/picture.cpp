/*
 * Draws two SVG pictures as strings: the stretch around one place in a recording, and a whole
 * side. Small helpers return finished elements, and the two public functions append these to the
 * text svgHead opens, then close the svg element themselves. Later elements cover earlier ones, so
 * the order of the appends is the order of the layers. Both pictures map their horizontal unit,
 * frames or seconds, to kPlot pixels right of kLeft. Displayed words pass through escaped(), while
 * colours, classes and extra attributes go in as they are.
 */
#include "check/picture.h"

#include "check/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kLeft = 60;           // room for the level scale
constexpr int kPlot = 1200;         // pixels across the plot: one column of samples each at most
// 60 + 1200 + 20 = 1280 pixels, the last 20 being a margin on the right.
constexpr int kWidth = kLeft + kPlot + 20;
// A character of 12-pixel sans-serif, at its widest but for capitals and
// wide signs: what a label's box is reckoned by.
constexpr double kCharWidth = 7.0;
// Rows of labels over a program's picture, at most.
constexpr std::size_t kLabelRows = 6;
constexpr int kPanel = 160;         // height of the signal and of the rise panel
constexpr int kCellsHeight = 36;    // height of the cell row
constexpr int kBytesHeight = 52;    // height of the byte row
constexpr int kTop = 40;            // room for the title
// Samples are on a 16-bit scale, so one percent, the unit handed to scale(), is 327.68.
constexpr double kFullScale = 32768;

// Colours, one meaning each; the legend names them all.
constexpr const char* kSampleColour = "#1f4e9c";
constexpr const char* kPeakColour = "#a9c1e8";
constexpr const char* kRiseColour = "#2a7d2a";
constexpr const char* kThresholdColour = "#d62728";
constexpr const char* kOneColour = "#f2c14e";
constexpr const char* kZeroColour = "#dde4ee";
constexpr const char* kFaultColour = "#ff7f0e";
constexpr const char* kByteColour = "#7b3fa0";
constexpr const char* kGoodColour = "#2ca02c";
constexpr const char* kBadColour = "#d62728";
constexpr const char* kUnreadColour = "#9467bd";

std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            // Control characters become a question mark, since XML 1.0 forbids most of them. The
            // cast keeps bytes from 0x80 up, which are negative where char is signed, from being
            // caught as well, so UTF-8 passes unchanged.
            default: out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        }
    }
    return out;
}

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

std::string text(double x, double y, const std::string& words, const char* colour = "#222",
                  const char* anchor = "start", const char* cls = nullptr) {
    return "<text" + (cls ? std::string(" class=\"") + cls + "\"" : std::string()) + " x=\"" + number(x) +
           "\" y=\"" + number(y) + "\" fill=\"" + colour + "\" text-anchor=\"" + anchor + "\">" + escaped(words) +
           "</text>\n";
}

std::string line(double x1, double y1, double x2, double y2, const char* colour, const char* extra = "") {
    return "<line x1=\"" + number(x1) + "\" y1=\"" + number(y1) + "\" x2=\"" + number(x2) + "\" y2=\"" + number(y2) +
           "\" stroke=\"" + colour + "\" " + extra + "/>\n";
}

std::string rect(double x, double y, double w, double h, const char* colour, const char* cls = nullptr,
                 const char* extra = "") {
    // SVG does not accept a negative width, so one becomes 0.
    return "<rect" + (cls ? std::string(" class=\"") + cls + "\"" : std::string()) + " x=\"" + number(x) +
           "\" y=\"" + number(y) + "\" width=\"" + number(std::max(0.0, w)) + "\" height=\"" + number(h) +
           "\" fill=\"" + colour + "\" " + extra + "/>\n";
}

// A polyline of `values` in a panel from `top`, its middle at 0, `largest`
// at the panel's edge: the least and greatest value of each column.
std::string trace(const std::vector<int>& values, int top, double largest, const char* colour) {
    // The largest value lands 76 pixels from the middle, 4 short of the panel's edge. `largest`
    // must not be 0; the callers start their maximum at 1.
    const double scale = (kPanel / 2.0 - 4) / largest;
    const double middle = top + kPanel / 2.0;
    std::string points;
    const std::size_t n = values.size();
    const std::size_t columns = std::min<std::size_t>(n, kPlot);
    for (std::size_t c = 0; c < columns; ++c) {
        // Integer division shares out the samples without gap or overlap: 3000 samples on 1200
        // columns give column 0 samples 0 and 1, and column 1 samples 2 to 4. There are no more
        // columns than samples, so no range is empty, which matters because the iterators from
        // minmax_element are dereferenced.
        const std::size_t from = c * n / columns, to = std::max(from + 1, (c + 1) * n / columns);
        const auto [lo, hi] = std::minmax_element(values.begin() + static_cast<std::ptrdiff_t>(from),
                                                  values.begin() + static_cast<std::ptrdiff_t>(to));
        const double x = kLeft + static_cast<double>(c) * kPlot / columns;
        // y grows downwards in SVG, so a value is subtracted from the middle.
        points += number(x) + "," + number(middle - *hi * scale) + " ";
        // A second point at the same x draws the column's whole span as a vertical stroke, so a
        // peak of one sample still shows.
        if (*lo != *hi) points += number(x) + "," + number(middle - *lo * scale) + " ";
    }
    return "<polyline fill=\"none\" stroke=\"" + std::string(colour) + "\" stroke-width=\"1\" points=\"" + points +
           "\"/>\n";
}

// Ticks of a scale from -largest to largest, labelled by `label`.
std::string scale(int top, double largest, double unit, const char* suffix) {
    std::string out;
    const double middle = top + kPanel / 2.0, half = kPanel / 2.0 - 4;
    const double steps[] = {0.01, 0.02, 0.05, 0.1, 0.2, 0.25, 0.5, 1, 2, 5, 10, 20, 25, 50, 100, 200, 500, 1000};
    const double span = largest / unit;
    double step = steps[0];
    // Takes the smallest step that leaves at most three ticks on each side of 0. A largest sample
    // of 16384 is 50 percent: a step of 10 would give five, 20 fits, and the ticks stand at -40,
    // -20, 0, 20 and 40.
    for (const double s : steps)
        if (span / s <= 3) {
            step = s;
            break;
        }
    // The small allowance lets the last tick through when repeated adding has rounded v slightly
    // above the span.
    for (double v = -std::floor(span / step) * step; v <= span + 1e-9; v += step) {
        const double y = middle - v * unit / largest * half;
        char label[32];
        std::snprintf(label, sizeof label, step < 1 ? "%.2f%s" : "%.0f%s", v, suffix);
        out += line(kLeft - 4, y, kLeft + kPlot, y, "#ddd");
        out += text(kLeft - 6, y + 4, label, "#555", "end", "scale");
    }
    return out;
}

std::string timeAxis(double fromSeconds, double seconds, int y) {
    std::string out = line(kLeft, y, kLeft + kPlot, y, "#444");
    const double steps[] = {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 30, 60, 120, 300, 600};
    double step = steps[0];
    for (const double s : steps)
        if (seconds / s <= 8) {
            step = s;
            break;
        }
    // As many decimals as the step asks for: 5:00, 0:21.4, 0:21.437.
    const int decimals = step >= 1 ? 0 : step >= 0.1 ? 1 : step >= 0.01 ? 2 : 3;
    // Starts at the first multiple of the step at or after the left edge, so ticks stand at round
    // times of the recording and not at round distances from the edge.
    for (double t = std::ceil(fromSeconds / step) * step; t <= fromSeconds + seconds + 1e-9; t += step) {
        const double x = kLeft + (t - fromSeconds) / seconds * kPlot;
        out += line(x, y, x, y + 5, "#444");
        // Rounding to milliseconds before splitting off the minutes keeps 59.9999 from showing as
        // 0:60; it becomes 60000 and so 1:00.
        const long whole = std::lround(t * 1000);
        char label[32];
        // The width pads the seconds to two digits before the point. With one decimal it is 4, so
        // 65.4 seconds read 1:05.4; with none it is 2, as there is no point to make room for.
        std::snprintf(label, sizeof label, "%ld:%0*.*f", whole / 60000, decimals ? decimals + 3 : 2, decimals,
                      static_cast<double>(whole % 60000) / 1000);
        out += text(x, y + 18, label, "#222", "middle", "axis");
    }
    return out;
}

// Labels in rows: each in the first row where it keeps clear of the one
// before, kept inside the plot; none where every row is taken.
struct LabelRows {
    // The right edge of the last label put in each row; a row is added when first tried.
    std::vector<double> ends;
    // The x to write `words` at near `x`, in row `row`; false when none is free.
    bool place(double& x, std::size_t& row, const std::string& words) {
        const double width = kCharWidth * static_cast<double>(words.size());
        // The right limit comes first and the left one second, so a label wider than the plot
        // starts at kLeft and runs over on the right.
        x = std::min(x, kLeft + kPlot - width);
        x = std::max<double>(x, kLeft);
        // Just the last label of a row is compared, so a label lying to the left of it goes on to
        // another row. On failure x may have been moved and row is kLabelRows, so the caller must
        // use neither.
        for (row = 0; row < kLabelRows; ++row) {
            if (row == ends.size()) ends.push_back(-1e9);
            if (x >= ends[row] + 4) {
                ends[row] = x + width;
                return true;
            }
        }
        return false;
    }
};

// A legend: a swatch and its words each.
std::string legend(int y, const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string out;
    double x = kLeft;
    for (const auto& [colour, words] : entries) {
        // The prefix asks for a dashed line as the swatch instead of a box; skipping its five
        // characters leaves the colour.
        if (colour.rfind("dash:", 0) == 0)
            out += line(x, y - 4, x + 18, y - 4, colour.c_str() + 5, "stroke-width=\"2\" stroke-dasharray=\"4,3\"");
        else out += rect(x, y - 10, 18, 10, colour.c_str());
        out += text(x + 22, y, words, "#222", "start", "legend");
        // 22 pixels for the swatch and its gap, 8 before the next entry, and about 6.5 for each
        // byte of the words.
        x += 30 + 6.5 * static_cast<double>(words.size());
    }
    return out;
}

// Leaves the svg element open for the caller to close. The white rectangle comes first and so lies
// beneath everything else.
std::string svgHead(int height) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           std::to_string(kWidth) + "\" height=\"" + std::to_string(height) +
           "\" font-family=\"sans-serif\" font-size=\"12\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
}

}  // namespace


std::size_t pictureReach(std::uint32_t rate, std::size_t damageFrames) {
    // In frames: at 44100 a second, no damage gives max(11025, 8820) = 11025, while 10000 damaged
    // frames give 5000 + 8820 = 13820. The second term takes over once the damage is longer than
    // about a tenth of a second.
    return std::max<std::size_t>(rate / 4, damageFrames / 2 + rate / 5);
}

std::string pictureSvg(const Picture& p) {
    // At least 1 here and for the rate, as both are divided by below.
    const std::size_t n = std::max<std::size_t>(1, p.samples.size());
    const double rate = std::max<std::uint32_t>(1, p.rate);
    auto xOf = [&](std::size_t frame) {
        // A frame before the picture goes to the left edge, tested before the subtraction because
        // the unsigned difference would wrap. Later frames stop at the right edge. With firstFrame
        // 1000 and 2400 samples, frame 2200 lies at 60 + 1200 * 1200 / 2400 = 660.
        const double f = frame < p.firstFrame ? 0.0 : static_cast<double>(frame - p.firstFrame);
        return kLeft + std::min(f, static_cast<double>(n)) * kPlot / n;
    };
    // Each top follows from the one above it: 216, 384, 424, 480 and 524, for a height of 560. The
    // height goes into the svg head, so the layout must be settled before anything is drawn.
    const int risesTop = kTop + kPanel + 16;
    const int cellsTop = risesTop + kPanel + 8;
    const int bytesTop = cellsTop + kCellsHeight + 4;
    const int axisTop = bytesTop + kBytesHeight + 4;
    const int legendTop = axisTop + 44;
    std::string svg = svgHead(legendTop + 36);
    svg += text(4, 16, p.title, "#000");

    // The faults first, under everything else; their words and the break's
    // in rows, clear of each other.
    LabelRows rows;
    const double markX = xOf(p.mark);
    {
        double x = markX + 4;
        std::size_t row = 0;
        // Placed before any fault's words, so the break's words get the first row.
        if (!p.markText.empty() && rows.place(x, row, p.markText))
            svg += text(x, kTop + 12 + 13 * static_cast<double>(row), p.markText, "red", "start", "marktext");
    }
    for (const PictureFault& f : p.faults) {
        const double from = xOf(f.from);
        // A fault of a few frames can be thinner than a pixel, so its span is at least 2 wide.
        svg += rect(from, kTop, std::max(2.0, xOf(f.to) - from), bytesTop + kBytesHeight - kTop, kFaultColour, "fault",
                    "fill-opacity=\"0.25\"");
        const std::string words = f.kind + ": " + f.text;
        double x = from + 2;
        std::size_t row = 0;
        // Words that find no free row are left out, while the coloured span stays.
        if (rows.place(x, row, words))
            svg += text(x, kTop + 12 + 13 * static_cast<double>(row), words, "#a34800", "start", "faulttext");
    }

    // Starting at 1 keeps silence from causing a division by zero in scale() and trace().
    int largest = 1;
    for (const int v : p.samples) largest = std::max(largest, std::abs(v));
    svg += scale(kTop, largest, kFullScale / 100, " %");
    svg += text(kLeft, kTop - 2, "samples, % of full scale", "#555");
    svg += trace(p.samples, kTop, largest, kSampleColour);

    // The threshold counts towards the maximum, so its line stays inside the panel even where no
    // rise comes near it.
    int steepest = std::max(1, std::abs(p.threshold));
    for (const int v : p.rises) steepest = std::max(steepest, std::abs(v));
    svg += scale(risesTop, steepest, kFullScale / 100, " %");
    svg += text(kLeft, risesTop - 2, "rise from one sample to the next, % of full scale", "#555");
    svg += trace(p.rises, risesTop, steepest, kRiseColour);
    // The same mapping as in trace(), so line and curve can be compared. A threshold equal to
    // `steepest` lies at 296 - 76 = 220.
    const double lineY = risesTop + kPanel / 2.0 - p.threshold * (kPanel / 2.0 - 4) / steepest;
    svg += "<line class=\"threshold\" x1=\"" + number(kLeft) + "\" x2=\"" + number(kLeft + kPlot) + "\" y1=\"" +
           number(lineY) + "\" y2=\"" + number(lineY) + "\" stroke=\"" + kThresholdColour +
           "\" stroke-width=\"2\" stroke-dasharray=\"4,3\"/>\n";

    // Each cell: its data window, a tick at its clock pulse, its bit.
    for (const PictureCell& c : p.cells) {
        const double clock = xOf(c.clock);
        // xOf limits both ends, so a window that runs out of view is cut at the edge of the plot.
        const double from = xOf(c.clock + p.windowStart), to = xOf(c.clock + p.windowEnd);
        svg += line(clock, cellsTop, clock, cellsTop + kCellsHeight, "#888");
        svg += rect(from, cellsTop + 4, to - from, kCellsHeight - 8, c.bit ? kOneColour : kZeroColour, "window");
        svg += text(from, cellsTop + kCellsHeight / 2 + 4, std::to_string(c.bit));
    }
    // Each byte: a boundary and its value, index and line, each in its row
    // where it is clear of the one before and inside the picture.
    std::vector<double> byteEnds;
    for (const PictureByte& b : p.bytes) {
        const double x = xOf(b.frame);
        svg += line(x, cellsTop, x, bytesTop + kBytesHeight, kByteColour, "stroke-width=\"2\" class=\"byte\"");
        for (std::size_t row = 0; row < b.label.size(); ++row) {
            if (b.label[row].empty()) continue;
            if (row == byteEnds.size()) byteEnds.push_back(-1e9);
            const double width = kCharWidth * static_cast<double>(b.label[row].size());
            const double at = std::max<double>(kLeft, std::min(x + 3, kLeft + kPlot - width));
            // A label too close to the one before is dropped, not moved to another row as
            // LabelRows would do, because a row here holds one kind of label.
            if (at < byteEnds[row] + 4) continue;
            byteEnds[row] = at + width;
            svg += text(at, bytesTop + 14 + 15 * static_cast<double>(row), b.label[row], kByteColour, "start", "bytetext");
        }
    }
    // Drawn after the panels, cells and bytes, so the mark lies over them.
    svg += "<line class=\"mark\" x1=\"" + number(markX) + "\" x2=\"" + number(markX) + "\" y1=\"" +
           std::to_string(kTop) + "\" y2=\"" + std::to_string(bytesTop + kBytesHeight) +
           "\" stroke=\"red\" stroke-width=\"2\"/>\n";
    // The axis counts from the start of the recording: a firstFrame of 441000 at 44100 a second
    // starts it at 0:10.
    svg += timeAxis(static_cast<double>(p.firstFrame) / rate, static_cast<double>(n) / rate, axisTop);
    svg += legend(legendTop, {{kSampleColour, "samples"},
                              {kRiseColour, "rise"},
                              {std::string("dash:") + kThresholdColour, "pulse threshold (a pulse reaches it)"},
                              {kOneColour, "data window, bit 1"},
                              {kZeroColour, "data window, bit 0"},
                              {kByteColour, "byte boundary: value, index, line"},
                              {kFaultColour, "fault"}});
    svg += legend(legendTop + 20, {{"red", "the break"}});
    return svg + "</svg>\n";
}

std::string sidePictureSvg(const SidePicture& p) {
    // Never 0, because xOf and timeAxis divide by it.
    const double seconds = std::max(0.001, p.seconds);
    auto xOf = [&](double s) { return kLeft + std::clamp(s / seconds, 0.0, 1.0) * kPlot; };
    const int bandsTop = kTop + kPanel + 8;
    const int axisTop = bandsTop + 50;
    const int legendTop = axisTop + 44;
    std::string svg = svgHead(legendTop + 20);
    svg += text(4, 16, p.title, "#000");
    int largest = 1;
    for (const int v : p.levels) largest = std::max(largest, std::abs(v));
    svg += scale(kTop, largest, kFullScale / 100, " %");
    svg += text(kLeft, kTop - 2, "level: largest sample (light), lowest pulse peak (dark), % of full scale", "#555");
    // Each level as bars from the middle, both ways.
    const double middle = kTop + kPanel / 2.0, half = kPanel / 2.0 - 4;
    // The light bars come first so that the dark ones lie over them. The pairs hold pointers,
    // which spares copying the two vectors.
    for (const auto& [values, colour] : {std::pair{&p.levels, kPeakColour}, std::pair{&p.lows, kSampleColour}}) {
        std::string points;
        for (std::size_t c = 0; c < values->size(); ++c) {
            const double x = kLeft + static_cast<double>(c) * kPlot / static_cast<double>(values->size());
            // The scale comes from `levels` alone, so a value in `lows` above it is cut to keep
            // the bar inside the panel.
            const double h = std::min((*values)[c], largest) * half / largest;
            // Two points at the same x, one above and one below the middle, make the column's bar.
            points += number(x) + "," + number(middle - h) + " " + number(x) + "," + number(middle + h) + " ";
        }
        svg += "<polyline fill=\"none\" stroke=\"" + std::string(colour) + "\" points=\"" + points + "\"/>\n";
    }
    for (const SideBand& b : p.bands) {
        // A status other than "good" and "unread" is shown as bad.
        const char* colour = b.status == "good" ? kGoodColour : b.status == "unread" ? kUnreadColour : kBadColour;
        // On a side of 1800 seconds, a band of two seconds would be 1.3 pixels wide; it is drawn 3
        // wide so that it can be seen.
        const double x = xOf(b.from), w = std::max(3.0, xOf(b.to) - x);
        svg += rect(x, bandsTop, w, 30, colour, "band", "fill-opacity=\"0.85\"");
        // Its label only where it fits under the band.
        if (kCharWidth * static_cast<double>(b.label.size()) + 4 <= w)
            svg += text(x + 2, bandsTop + 44, b.label, "#222", "start", "bandtext");
        // A negative breaksAt means no break. The line crosses both the level panel and the band,
        // so the level at the break can be read off.
        if (b.breaksAt >= 0) {
            const double bx = xOf(b.breaksAt);
            svg += "<line class=\"mark\" x1=\"" + number(bx) + "\" x2=\"" + number(bx) + "\" y1=\"" +
                   std::to_string(kTop) + "\" y2=\"" + std::to_string(bandsTop + 30) +
                   "\" stroke=\"black\" stroke-width=\"2\"/>\n";
        }
    }
    svg += timeAxis(0, seconds, axisTop);
    svg += legend(legendTop, {{kSampleColour, "level"},
                              {kGoodColour, "program, good"},
                              {kBadColour, "program with a problem"},
                              {kUnreadColour, "pulses no program accounts for"},
                              {"black", "where a program breaks"}});
    return svg + "</svg>\n";
}
