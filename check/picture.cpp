#include "check/picture.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kWidth = 1000;       // pixels across: one column of samples each at most
constexpr int kPanel = 150;        // height of the signal and of the rise panel
constexpr int kCellsHeight = 40;   // height of the cell row
constexpr int kTop = 30;           // room for the title

std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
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

// A polyline of `values` in a panel from `top`, scaled to its largest
// magnitude (and `floor`): the least and greatest value of each column.
std::string trace(const std::vector<int>& values, int top, int floor, const char* colour, double& scale) {
    int largest = std::max(1, floor);
    for (int v : values) largest = std::max(largest, v < 0 ? -v : v);
    scale = (kPanel / 2.0 - 4) / largest;
    const double middle = top + kPanel / 2.0;
    std::string points;
    const std::size_t n = values.size();
    const std::size_t columns = std::min<std::size_t>(n, kWidth);
    for (std::size_t c = 0; c < columns; ++c) {
        const std::size_t from = c * n / columns, to = std::max(from + 1, (c + 1) * n / columns);
        const auto [lo, hi] = std::minmax_element(values.begin() + static_cast<std::ptrdiff_t>(from),
                                                  values.begin() + static_cast<std::ptrdiff_t>(to));
        const double x = static_cast<double>(c) * kWidth / columns;
        points += number(x) + "," + number(middle - *hi * scale) + " ";
        if (*lo != *hi) points += number(x) + "," + number(middle - *lo * scale) + " ";
    }
    return "<polyline fill=\"none\" stroke=\"" + std::string(colour) + "\" stroke-width=\"1\" points=\"" + points +
           "\"/>\n";
}

}  // namespace

std::string pictureSvg(const Picture& p) {
    const std::size_t n = std::max<std::size_t>(1, p.samples.size());
    auto xOf = [&](std::size_t frame) {
        const double f = frame < p.firstFrame ? 0.0 : static_cast<double>(frame - p.firstFrame);
        return number(std::min(f, static_cast<double>(n)) * kWidth / n);
    };
    const int risesTop = kTop + kPanel + 10;
    const int cellsTop = risesTop + kPanel + 10;
    const int height = cellsTop + kCellsHeight + 20;
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(kWidth) + "\" height=\"" + std::to_string(height) + "\" font-family=\"sans-serif\" "
                      "font-size=\"12\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"4\" y=\"18\" font-size=\"14\">" + escaped(p.title) + "</text>\n";

    double scale = 1;
    svg += "<text x=\"4\" y=\"" + std::to_string(kTop + 12) + "\" fill=\"#555\">samples</text>\n";
    svg += trace(p.samples, kTop, 0, "#1f4e9c", scale);
    svg += "<text x=\"4\" y=\"" + std::to_string(risesTop + 12) +
           "\" fill=\"#555\">rise from one sample to the next; a pulse reaches the red line</text>\n";
    svg += trace(p.rises, risesTop, p.threshold, "#2a7d2a", scale);
    const std::string lineY = number(risesTop + kPanel / 2.0 - p.threshold * scale);
    svg += "<line class=\"threshold\" x1=\"0\" x2=\"" + std::to_string(kWidth) + "\" y1=\"" + lineY + "\" y2=\"" +
           lineY + "\" stroke=\"red\" stroke-dasharray=\"4,3\"/>\n";

    // Each cell: its data window, a tick at its clock pulse, its bit.
    for (const PictureCell& c : p.cells) {
        const std::string clock = xOf(c.clock);
        const std::string from = xOf(c.clock + p.windowStart), to = xOf(c.clock + p.windowEnd);
        svg += "<line x1=\"" + clock + "\" x2=\"" + clock + "\" y1=\"" + std::to_string(cellsTop) + "\" y2=\"" +
               std::to_string(cellsTop + kCellsHeight) + "\" stroke=\"#888\"/>\n";
        svg += "<rect class=\"window\" x=\"" + from + "\" y=\"" + std::to_string(cellsTop + 4) + "\" width=\"" +
               number(std::stod(to) - std::stod(from)) + "\" height=\"" + std::to_string(kCellsHeight - 8) +
               "\" fill=\"" + (c.bit ? "#f2c14e" : "#dde4ee") + "\"/>\n";
        svg += "<text x=\"" + from + "\" y=\"" + std::to_string(cellsTop + kCellsHeight / 2 + 4) + "\">" +
               std::to_string(c.bit) + "</text>\n";
    }
    const std::string mark = xOf(p.mark);
    svg += "<line class=\"mark\" x1=\"" + mark + "\" x2=\"" + mark + "\" y1=\"" + std::to_string(kTop) + "\" y2=\"" +
           std::to_string(cellsTop + kCellsHeight) + "\" stroke=\"red\" stroke-width=\"2\"/>\n";
    svg += "<text x=\"" + mark + "\" y=\"" + std::to_string(cellsTop + kCellsHeight + 15) + "\" fill=\"red\">" +
           escaped(p.markText) + "</text>\n</svg>\n";
    return svg;
}
