/*
 * Checks verifyPushed with verify on. A single hash call lists every copy on the device. Each copy
 * whose hash differs from the computer's file is named, with the first twelve characters of both
 * hashes, and only those copies' indexes in the pushed list are returned.
 */
#include <gtest/gtest.h>

#include "fake_runner.h"
#include "files_on_disk.h"
#include "installer/push_check.h"
#include "tools/device_files.h"
#include "util/sha256.h"

namespace {

const Target phone;

// The hashes come after the batch: each copy that differs is named.
TEST(VerifyPushed, NamesEveryCopyThatDiffers) {
    Files files(3);
    FakeRunner tools;
    const ToolCall hashes = fileHashesCommand(phone, files.devicePaths, 0).call;
    // Only p1's device hash matches the computer (the expected messages show file i holding i+1
    // 'x's), so p0 and p2, at indexes 0 and 2, are the ones reported.
    tools.answer(hashes, {0, std::string(64, '0') + "  /sdcard/p0\n" + sha256Hex("xx") + "  /sdcard/p1\n" +
                                 std::string(64, 'f') + "  /sdcard/p2\n"});
    DeviceRun run{tools, tools, tools, phone};
    run.verify = true;
    std::vector<PushedFile> pushed = {{files.all[0].path, "p0", "/sdcard/p0", 0},
                                      {files.all[1].path, "p1", "/sdcard/p1", 1},
                                      {files.all[2].path, "p2", "/sdcard/p2", 1}};
    EXPECT_EQ(verifyPushed(run, pushed), (std::vector<size_t>{0, 2}));
    EXPECT_EQ(tools.said, "Verifying 3 pushed files by their SHA-256.\n"
                          "p0 differs on the device: SHA-256 000000000000 there, " + sha256Hex("x").substr(0, 12) +
                          " on the computer.\n"
                          "p2 differs on the device: SHA-256 ffffffffffff there, " + sha256Hex("xxx").substr(0, 12) +
                          " on the computer.\n");
}

}  // namespace
