#include <gtest/gtest.h>

#include "launcher/startup.h"

namespace {

TEST(ToolsFolder, IsBinBesideTheExecutable) {
    EXPECT_EQ(toolsFolderOf("C:\\x.exe", '\\'), "C:\\bin");
    EXPECT_EQ(toolsFolderOf("C:\\Tools\\vantrel.exe", '\\'), "C:\\Tools\\bin");
    EXPECT_EQ(toolsFolderOf("/opt/v/vantrel", '/'), "/opt/v/bin");
    EXPECT_EQ(toolsFolderOf("vantrel", '/'), "vantrel/bin");
}

TEST(Title, NamesVersionDateAndHomePage) {
    std::string title = titleText();
    EXPECT_EQ(title.rfind("Vantrel v2.9\xEF\xBC\x88" "20240418\xEF\xBC\x89 \xE2\x80\x94 https://", 0), 0u);
    EXPECT_LE(title.size() + 6, 255u);  // "title " + text fits the interpreter's line
}

}  // namespace
