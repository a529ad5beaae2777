/*
 * toolsFolderOf drops what follows the last separator and appends "bin", so a bare name with no
 * separator gets "/bin" appended to the whole name.
 */
#include <gtest/gtest.h>

#include "launcher/startup.h"

namespace {

TEST(ToolsFolder, IsBinBesideTheExecutable) {
    EXPECT_EQ(toolsFolderOf("C:\\x.exe", '\\'), "C:\\bin");
    EXPECT_EQ(toolsFolderOf("C:\\Tools\\vantrel.exe", '\\'), "C:\\Tools\\bin");
    EXPECT_EQ(toolsFolderOf("/opt/v/vantrel", '/'), "/opt/v/bin");
    EXPECT_EQ(toolsFolderOf("vantrel", '/'), "vantrel/bin");
}

}  // namespace
