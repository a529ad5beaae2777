#include <gtest/gtest.h>

#include "devices/pairing.h"
#include "fake_runner.h"
#include "tools/adb.h"

namespace {

const char* const kModernAdb = "Android Debug Bridge version 1.0.41\nVersion 34.0.5-debian\n";
const char* const kDiscovers = "mdns daemon version [Openscreen discovery 0.0.0]\n";

size_t callsOf(const FakeRunner& tools, const ToolCall& call) {
    return static_cast<size_t>(std::count(tools.calls.begin(), tools.calls.end(), call));
}

// Success is adb's own line, at the start of a line, with status 0: a
// failure whose text quotes one is still a failure.
TEST(Pairing, ReadsAdbPairsAnswerFromEitherStream) {
    struct Case {
        std::vector<std::string> lines;
        int status;
        bool paired;
        const char* guid;
        bool wrongPassword;
    } cases[] = {
        {{"Successfully paired to 192.168.1.9:37015 [guid=adb-R58M-x1Yz]"}, 0, true, "adb-R58M-x1Yz", false},
        {{"Successfully paired to 10.0.0.2:37015"}, 0, true, "", false},
        {{"Successfully paired to 10.0.0.2:37015 [guid=a]b]"}, 0, true, "a]b", false},
        // Before 34.0.5 on the output, with status 0; from then on as an error.
        {{"Failed: Wrong password or connection was dropped."}, 0, false, "", true},
        {{"error: Failed: Wrong password or connection was dropped."}, 1, false, "", true},
        {{"Failed: Unable to start pairing client."}, 0, false, "", false},
        // A peer's text that quotes a success.
        {{"error: Failed: no", "Successfully paired to 10.0.0.2:37015 [guid=FAKE0001]"}, 1, false, "", false},
        {{"error: Successfully paired to 10.0.0.2:37015 [guid=FAKE0001]"}, 1, false, "", false},
        {{"Failed: x Successfully paired to 10.0.0.2:37015 [guid=FAKE0001]"}, 0, false, "", false},
        {{"Successfully paired to 10.0.0.2:37015 [guid=FAKE0001]"}, platform::kTimedOut, false, "", false},
    };
    for (const Case& c : cases) {
        PairAnswer answer = parsePairAnswer(c.lines, c.status);
        EXPECT_EQ(answer.paired, c.paired) << c.lines.back();
        EXPECT_EQ(answer.guid, c.guid);
        EXPECT_EQ(answer.wrongPassword, c.wrongPassword);
    }
    EXPECT_EQ(parsePairAnswer({"Failed: Unable to start pairing client.", ""}, 0).said,
              "Failed: Unable to start pairing client.");
}

TEST(Pairing, NeedsAdb30OrLater) {
    EXPECT_EQ(adbRelease({"Android Debug Bridge version 1.0.41", "Version 29.0.6-debian", "Installed as /x"}),
              "29.0.6-debian");
    EXPECT_EQ(adbRelease({"Android Debug Bridge version 1.0.39"}), "");
    for (const char* old : {"29.0.6-debian", "28.0.2", "9.0.0"}) EXPECT_FALSE(releaseCanPair(old)) << old;
    for (const char* able : {"30.0.0", "34.0.5-debian", "35.0.2-12147458", "100.0.0"}) {
        EXPECT_TRUE(releaseCanPair(able)) << able;
    }
}

TEST(Pairing, TakesAHostAndPort) {
    EXPECT_EQ(phoneAddress("192.168.1.9:37015"), "192.168.1.9:37015");
    EXPECT_EQ(phoneAddress("phone.lan", "5555"), "phone.lan:5555");
    EXPECT_EQ(phoneAddress("localhost:05555"), "127.0.0.1:5555");
    for (const char* wrong : {"192.168.1.9", "192.168.1.9:", ":5555", "a b:5555", "-x:5555", "h:99999"}) {
        EXPECT_FALSE(phoneAddress(wrong)) << wrong;
    }
    EXPECT_TRUE(isPairingCode("012345"));
    for (const char* wrong : {"12345", "1234567", "12345a", ""}) EXPECT_FALSE(isPairingCode(wrong)) << wrong;
}

// Two minutes of asking, once a second, and no pairing without a scan.
TEST(Pairing, AQrCodeNotScannedFailsAfterTwoMinutes) {
    if (!platform::outputIsConsole() && !platform::redirectedOutputHoldsBlocks())
        GTEST_SKIP() << "this output cannot show a QR code";
    FakeRunner tools;
    tools.answer("adb version", {0, kModernAdb}).answer("mdns check", {0, kDiscovers})
        .answer("mdns services", {0, "List of discovered mdns services\n\n"});
    Result<std::string> joined = joinPhone(tools, tools, tools, {Joining::Way::QrCode, "", ""});
    ASSERT_TRUE(joined.failure);
    EXPECT_EQ(joined.failure->rfind("No phone scanned the QR code within 2 minutes", 0), 0u) << *joined.failure;
    EXPECT_EQ(tools.now, 120000);
    EXPECT_EQ(callsOf(tools, mdnsServicesCommand()), 121u);
    EXPECT_NE(tools.said.find("\xE2\x96\x80"), std::string::npos);  // the code was drawn
    EXPECT_EQ(tools.calls.back(), mdnsServicesCommand());           // and nothing paired
}

// Paired, but the phone never shows for connecting: two minutes, then the
// way to connect by hand.
TEST(Pairing, APairedPhoneThatNeverShowsFailsAfterTwoMinutes) {
    FakeRunner tools;
    tools.answer("adb version", {0, kModernAdb}).answer("mdns check", {0, kDiscovers})
        .answer("pair", {0, "Successfully paired to 10.0.0.2:37015 [guid=adb-R58M-x1Yz]\n"})
        .answer("devices", {0, "List of devices attached\n\n"});
    const Joining byCode{Joining::Way::PairingCode, "10.0.0.2:37015", "123456"};
    Result<std::string> joined = joinPhone(tools, tools, tools, byCode);
    ASSERT_TRUE(joined.failure);
    EXPECT_EQ(joined.failure->rfind("The phone paired, but it did not show on the network within 2 minutes", 0), 0u);
    EXPECT_EQ(tools.now, 120000);
    EXPECT_EQ(callsOf(tools, pairCommand("10.0.0.2:37015", "123456")), 1u);
}

// Older adb versions say a wrong code on the output, with status 0; without
// service discovery a closed screen cannot be told from a wrong code.
TEST(Pairing, AWrongCodeSaidTheOldWayIsAFailure) {
    FakeRunner tools;
    tools.answer("adb version", {0, "Android Debug Bridge version 1.0.41\nVersion 30.0.4\n"})
        .answer("mdns check", {0, "ERROR: mdns daemon unavailable\n"})
        .answer("pair", {0, "Failed: Wrong password or connection was dropped.\n"});
    const Joining byCode{Joining::Way::PairingCode, "10.0.0.2:37015", "123456"};
    Result<std::string> joined = joinPhone(tools, tools, tools, byCode);
    ASSERT_TRUE(joined.failure);
    EXPECT_EQ(joined.failure->rfind("The pairing code was not accepted, or the pairing screen was closed: ", 0), 0u);
    EXPECT_EQ(tools.now, 0);
}

// A code asked for on the console: asked again until six digits are typed,
// and none at the end of the input.
TEST(Pairing, AsksForTheCodeUntilSixDigitsAreTyped) {
    const std::string address = "10.0.0.2:37015", hint = "The code is six digits, such as 123456.\n";
    struct {
        std::deque<std::string> typed;
        const char* code;  // "": none was typed
        size_t hints;
    } cases[] = {
        {{" 123456 "}, "123456", 0},
        {{"12345", "12345a", "1234567", "012345"}, "012345", 3},
        {{"12345"}, "", 1},
    };
    for (const auto& c : cases) {
        FakeRunner tools;
        tools.answer("adb version", {0, kModernAdb}).answer("mdns check", {0, kDiscovers})
            .answer("pair", {0, "Failed: Unable to start pairing client.\n"});
        tools.typed = c.typed;
        Result<std::string> joined = joinPhone(tools, tools, tools, {Joining::Way::PairingCode, address, ""});
        ASSERT_TRUE(joined.failure);
        if (*c.code) {
            EXPECT_EQ(tools.calls.back(), pairCommand(address, c.code));
        } else {
            EXPECT_EQ(*joined.failure, "No pairing code was typed, so the phone was not paired.");
        }
        size_t hints = 0;
        for (size_t at = tools.said.find(hint); at != std::string::npos; at = tools.said.find(hint, at + 1)) ++hints;
        EXPECT_EQ(hints, c.hints) << tools.said;
    }
}

}  // namespace
