/*
 * Checks the launcher's two banners. The logo rows must all be the same width and start with a
 * blank, and the name rows must all be the same width. The logo has six rows and the name five.
 * Where figlet can be run, both banners must equal its standard-font output, cut and indented by
 * the figlet helper. Where it cannot, that test is skipped.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "launcher/console.h"

#ifdef _MSC_VER
// MSVC names these functions with a leading underscore.
#define popen _popen
#define pclose _pclose
#endif

namespace {

// FIGlet's own rendering, rows cut as the banners are cut: the bottom row only
// when it holds a mark, and `indent` blanks in front.
std::vector<std::string> figlet(const char* text, const std::string& indent) {
    // Empty when figlet is missing, which the second test takes as the sign to skip. A width of
    // 200 keeps figlet from wrapping a word onto more rows.
    std::vector<std::string> rows;
    FILE* pipe = popen((std::string("figlet -f standard -w 200 ") + text + " 2>/dev/null").c_str(), "r");
    if (!pipe) return rows;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string row(line);
        if (!row.empty() && row.back() == '\n') row.pop_back();
        rows.push_back(indent + row);
    }
    pclose(pipe);
    // Only a final row of blanks is dropped, so the logo keeps the descender row of its q.
    if (!rows.empty() && rows.back().find_first_not_of(' ') == std::string::npos) rows.pop_back();
    return rows;
}

void expectSameWidth(const std::vector<std::string>& rows) {
    for (const std::string& row : rows) EXPECT_EQ(row.size(), rows.front().size()) << row;
}

TEST(Banners, HaveTheirRowsAtFullWidth) {
    // The 6 and 5 are the figlet row counts after the cut, with the blank bottom row dropped.
    EXPECT_EQ(logoRows().size(), 6u);  // q descends
    EXPECT_EQ(nameRows().size(), 5u);
    expectSameWidth(logoRows());
    expectSameWidth(nameRows());
    // The first logo row begins with a blank, matching the " " indent passed to figlet for the
    // logo below.
    for (const std::string& row : logoRows()) EXPECT_EQ(row.front(), ' ');
}

TEST(Banners, MatchFigletWhereItIsInstalled) {
    std::vector<std::string> logo = figlet("quenmora", " ");
    if (logo.empty()) GTEST_SKIP() << "figlet is not installed";
    EXPECT_EQ(logoRows(), logo);
    EXPECT_EQ(nameRows(), figlet("Vantrel", ""));
}

}  // namespace
