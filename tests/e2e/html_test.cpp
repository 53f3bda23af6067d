// The report as a page: one file, with nothing else to fetch, small for a
// long side, opened in Debian's Chromium through Selenium and clicked as a
// user would (tests/e2e/html_check.py).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "check/html_report.h"
#include "tests/e2e/process.h"
#include "tests/support/aged_tape.h"
#include "tests/support/level1_tape.h"

namespace {

TEST(HtmlReport, LinksLeadFromThePageToTheFiles) {
    const struct {
        const char* page;
        const char* folder;
        const char* link;
    } cases[] = {
        {"r.html", "out", "out/a.cas"},
        {"pages/r.html", "out", "../out/a.cas"},
        {"./a/b/r.html", "out/", "../../out/a.cas"},
        {"r.html", "/tmp/out", "/tmp/out/a.cas"},
        {"r.html", "", "a.cas"},
    };
    for (const auto& c : cases) EXPECT_EQ(htmlLink(c.page, c.folder, "a.cas"), c.link) << c.page << " " << c.folder;
}

TEST(HtmlReport, OnePageThatOpensInABrowserAndZoomsToTheBreak) {
    const std::string dir = makeScratchDir();
    ASSERT_FALSE(dir.empty());
    // Sixty lines of BASIC, silent for half a second in the middle: no
    // method gives it back, and the page shows where it breaks.
    std::vector<BasicLine> lines;
    for (int i = 0; i < 60; ++i)
        lines.push_back({static_cast<std::uint16_t>(10 * (i + 1)), "PRINT \"LINE " + std::to_string(i) + "\""});
    Playback pb;
    pb.castool = true;
    pb.speed = 0.99;
    pb.rate = 22050;
    Signal s = playTape(level1Tape(0x4200, basicMemory(lines)), pb, 0.3);
    dropout(s, pb.rate, 12.0, 0.5, 0.0);
    ASSERT_TRUE(writeFileBytes(dir + "/t.wav", agedWav(s, pb.rate)));
    const ProcessResult r = runProgram(TAPEWREN_CHECK_EXE, {"--html", "r.html", "--extract", "out", "t.wav"}, {dir});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    const Bytes page = readFileBytes(dir + "/r.html");
    ASSERT_FALSE(page.empty());
    const std::string text(page.begin(), page.end());
    // Nothing to fetch: no script, style or picture from elsewhere.
    for (const char* outside : {"<script src", "<link", "<img", "http://", "https://"})
        EXPECT_EQ(text.find(outside), std::string::npos) << outside;
    EXPECT_LT(page.size(), 1u << 20);

    std::string python;
    for (const char* name : {"/usr/bin/python3", "python3"})
        if (python.empty() && (name[0] == '/' ? std::system((std::string("test -x ") + name).c_str()) == 0 : toolOnPath(name)))
            python = name;
    if (python.empty() || !toolOnPath("chromium")) GTEST_SKIP() << "skipped: chromium or python3 is not installed";
    const int code = std::system((python + " '" + TAPEWREN_SOURCE_DIR + "/tests/e2e/html_check.py' '" + dir +
                                  "/r.html' '" + dir + "/shot.png' > '" + dir + "/check.txt' 2>&1").c_str());
    const Bytes out = readFileBytes(dir + "/check.txt");
    const std::string said(out.begin(), out.end());
    if (WIFEXITED(code) && WEXITSTATUS(code) == 77) GTEST_SKIP() << said;
    EXPECT_EQ(code, 0) << said;
    removeTree(dir);
}

}  // namespace
