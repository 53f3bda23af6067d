// The picture of where a recording fails: well-formed SVG that marks the
// place, shows each cell's bit and the threshold, and escapes the name.
#include "check/picture.h"

#include <gtest/gtest.h>

#include <cmath>

#include <regex>
#include <string>
#include <vector>

namespace {

// Whether text is well-formed XML as far as this SVG goes: every tag
// closed in order, attribute values quoted, no bare & or <.
bool wellFormed(const std::string& text, std::string& why) {
    std::vector<std::string> open;
    std::size_t at = 0;
    if (text.rfind("<?xml", 0) == 0) at = text.find("?>") + 2;
    while (at < text.size()) {
        const std::size_t lt = text.find('<', at);
        const std::string between = text.substr(at, lt == std::string::npos ? std::string::npos : lt - at);
        for (std::size_t amp = between.find('&'); amp != std::string::npos; amp = between.find('&', amp + 1))
            if (!std::regex_search(between.substr(amp), std::regex("^&(amp|lt|gt|quot|apos);"))) {
                why = "a bare & in: " + between;
                return false;
            }
        if (lt == std::string::npos) break;
        const std::size_t gt = text.find('>', lt);
        if (gt == std::string::npos) {
            why = "a tag not closed";
            return false;
        }
        const std::string tag = text.substr(lt + 1, gt - lt - 1);
        static const std::regex element(R"(^(/?)([a-z]+)((\s+[a-zA-Z][a-zA-Z0-9:-]*="[^"<&]*")*)\s*(/?)$)");
        std::smatch m;
        if (!std::regex_match(tag, m, element)) {
            why = "not a tag: <" + tag + ">";
            return false;
        }
        if (m[1] == "/") {
            if (open.empty() || open.back() != m[2]) {
                why = "</" + std::string(m[2]) + "> closes nothing open";
                return false;
            }
            open.pop_back();
        } else if (m[5] != "/") {
            open.push_back(m[2]);
        }
        at = gt + 1;
    }
    if (!open.empty()) why = "<" + open.back() + "> never closed";
    return open.empty();
}

Picture sample() {
    Picture p;
    p.title = "side <1> & \"2\".wav, program 1, at 0:12.5";
    p.rate = 11025;
    p.firstFrame = 1000;
    for (int i = 0; i < 2000; ++i) p.samples.push_back(i % 40 == 0 ? 100 : 0);
    for (int i = 0; i + 1 < 2000; ++i) p.rises.push_back(i % 40 == 39 ? 100 : i % 40 == 0 ? -100 : 0);
    p.threshold = 25;
    p.windowStart = 20;
    p.windowEnd = 27;
    for (int c = 0; c < 50; ++c) p.cells.push_back({1000 + 40 * static_cast<std::size_t>(c) - 1, static_cast<unsigned>(c % 2)});
    p.bytes.push_back({1100, {"A5", "sync"}});
    p.bytes.push_back({1420, {"4F", "#12", "line 30"}});
    p.faults.push_back({1900, 2100, "dropout", "the level falls to 3 % for 18 ms"});
    p.mark = 2000;
    p.markText = "breaks here, 0:12.5";
    return p;
}

TEST(Picture, WellFormedSvgThatMarksThePlace) {
    const std::string svg = pictureSvg(sample());
    std::string why;
    EXPECT_TRUE(wellFormed(svg, why)) << why;
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    // The mark: half-way along the plot, since the place lies in the middle of the frames shown.
    EXPECT_NE(svg.find("<line class=\"mark\" x1=\"660.0\" x2=\"660.0\""), std::string::npos) << svg.substr(0, 400);
    // Time from the first frame, to the hundredth as its steps of 0.05 s ask; levels in percent of full scale.
    EXPECT_NE(svg.find(">0:00.10</text>"), std::string::npos);
    EXPECT_NE(svg.find("class=\"scale\""), std::string::npos);
    EXPECT_NE(svg.find(" %</text>"), std::string::npos);
    // Bytes with their value, index and line; the fault shaded and named; a legend of every colour.
    EXPECT_NE(svg.find(">line 30</text>"), std::string::npos);
    EXPECT_NE(svg.find(">dropout: the level falls to 3 % for 18 ms</text>"), std::string::npos);
    for (const char* entry : {"samples", "rise", "pulse threshold (a pulse reaches it)", "data window, bit 1",
                              "data window, bit 0", "byte boundary: value, index, line", "fault", "the break"})
        EXPECT_NE(svg.find(std::string(">") + entry + "</text>"), std::string::npos) << entry;
    EXPECT_NE(svg.find(">breaks here, 0:12.5</text>"), std::string::npos);
    EXPECT_NE(svg.find("side &lt;1&gt; &amp; &quot;2&quot;.wav"), std::string::npos);
    // Each cell's window, and the threshold line.
    std::size_t windows = 0;
    for (std::size_t at = svg.find("class=\"window\""); at != std::string::npos; at = svg.find("class=\"window\"", at + 1))
        ++windows;
    EXPECT_EQ(windows, 50u);
    EXPECT_NE(svg.find("class=\"threshold\""), std::string::npos);
    // Small: a column or two of points per pixel at most.
    EXPECT_LT(svg.size(), 120000u);
}

TEST(Picture, TheWholeSide) {
    SidePicture p;
    p.title = "a & b.wav";
    p.seconds = 120;
    // Few columns: the check of the XML recurses through each attribute.
    p.levels.assign(200, 16000);
    p.lows.assign(200, 15000);
    p.bands = {{10, 40, "1 BASIC", "good"}, {50, 60, "unread", "unread"}, {70, 110, "2 code", "bad", 80}};
    const std::string svg = sidePictureSvg(p);
    std::string why;
    EXPECT_TRUE(wellFormed(svg, why)) << why;
    EXPECT_NE(svg.find("a &amp; b.wav"), std::string::npos);
    // A band each, coloured by its status, and a mark at the break (80 s of 120: two thirds along).
    for (const char* fill : {"#2ca02c", "#9467bd", "#d62728"})
        EXPECT_TRUE(std::regex_search(svg, std::regex(std::string("class=\"band\"[^>]*fill=\"") + fill + "\""))) << fill;
    EXPECT_NE(svg.find("<line class=\"mark\" x1=\"860.0\""), std::string::npos);
    // Whole seconds on a side, not 2:00.000.
    EXPECT_NE(svg.find(">2:00</text>"), std::string::npos);
    EXPECT_NE(svg.find(">pulses no program accounts for</text>"), std::string::npos);
}

// The boxes of the labels written over a picture, as a 12-pixel font sets
// them at most: none overlaps another, none leaves the picture.
struct Box {
    double x, y, w;
    std::string text;
};
std::vector<Box> labelBoxes(const std::string& svg, const char* cls) {
    std::vector<Box> boxes;
    const std::regex text(std::string("<text class=\"") + cls + "\" x=\"([0-9.]+)\" y=\"([0-9.]+)\"[^>]*>([^<]*)</text>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator(); ++it)
        boxes.push_back({std::stod((*it)[1]), std::stod((*it)[2]), 7.0 * static_cast<double>((*it)[3].length()), (*it)[3]});
    return boxes;
}

// Each label inside the 1,280-pixel picture, and clear of the others in its row.
void expectApartInside(const std::vector<Box>& boxes) {
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_GE(boxes[i].x, 0) << boxes[i].text;
        EXPECT_LE(boxes[i].x + boxes[i].w, 1280) << boxes[i].text;
        for (std::size_t k = i + 1; k < boxes.size(); ++k) {
            const bool sameRow = std::fabs(boxes[i].y - boxes[k].y) < 12;
            const bool apart = boxes[i].x + boxes[i].w <= boxes[k].x || boxes[k].x + boxes[k].w <= boxes[i].x;
            EXPECT_TRUE(!sameRow || apart) << boxes[i].text << " | " << boxes[k].text;
        }
    }
}

TEST(Picture, LabelsNeverOverlapNorLeaveThePicture) {
    Picture p = sample();
    // Four faults a few milliseconds apart, and one at the right edge.
    p.faults.clear();
    for (std::size_t k = 0; k < 4; ++k) p.faults.push_back({1900 + 20 * k, 1910 + 20 * k, "click", "a click, 300 % of the pulses' height"});
    p.faults.push_back({2990, 2999, "noise", "a burst of noise for 40 ms, to the very end of the picture"});
    const std::string svg = pictureSvg(p);
    std::vector<Box> boxes = labelBoxes(svg, "faulttext");
    const std::vector<Box> mark = labelBoxes(svg, "marktext");
    boxes.insert(boxes.end(), mark.begin(), mark.end());
    EXPECT_EQ(boxes.size(), 6u);
    expectApartInside(boxes);
    // Byte boundaries close together, the last at the right edge, each with
    // a long line number: in their rows, clear of each other, inside.
    p.bytes.clear();
    for (std::size_t k = 0; k < 40; ++k) {
        std::string index = "#", line = "line 4967";
        index += std::to_string(1000 + k);
        line += std::to_string(k % 10);
        p.bytes.push_back({1000 + 50 * k, {"4F", index, line}});
    }
    p.bytes.push_back({2999, {"0D", "#9999", "line 49671"}});
    const std::vector<Box> bytes = labelBoxes(pictureSvg(p), "bytetext");
    EXPECT_FALSE(bytes.empty());
    expectApartInside(bytes);
    // On a side of many short programs, only the bands a label fits in are labelled.
    SidePicture side;
    side.seconds = 1800;
    side.levels.assign(200, 16000);
    side.lows.assign(200, 15000);
    for (int k = 0; k < 92; ++k) side.bands.push_back({k * 19.0, k * 19.0 + 15, std::to_string(k + 1) + " BASIC", "good"});
    const std::vector<Box> bands = labelBoxes(sidePictureSvg(side), "bandtext");
    for (std::size_t i = 0; i + 1 < bands.size(); ++i) EXPECT_LE(bands[i].x + bands[i].w, bands[i + 1].x) << bands[i].text;
}

TEST(Picture, EmptyAndShortRecordingsStillDraw) {
    Picture p;
    p.title = "x";
    std::string why;
    EXPECT_TRUE(wellFormed(pictureSvg(p), why)) << why;
    p.samples = {5};
    p.mark = 7;
    EXPECT_TRUE(wellFormed(pictureSvg(p), why)) << why;
}

}  // namespace
