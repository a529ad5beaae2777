/*
 * Tests how devices are gathered from adb servers. serverNamed reads the user's host:port text,
 * unreachableReason shortens adb's error output into a reason, and listEveryServer runs "devices
 * -l" on this computer's server and on each named one, then joins their devices. FakeRunner
 * matches each call by its words, answers with an exit code, output and an optional hook that runs
 * during the call, and records every call so the tests can check its time limit, error mode and
 * clock. A failure of this computer's server fails the whole listing. A named server's failure
 * only leaves its devices out, with a note.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "devices/server_list.h"
#include "fake_runner.h"
#include "platform/platform.h"

namespace {

// In the accepted texts the host is kept as written, except that "localhost" in any letter case
// becomes 127.0.0.1. The port loses its leading zeros ("05037" gives "5037") and must lie from 1
// to 65535.
TEST(ServerList, ReadsHostAndPort) {
    struct { const char* text; const char* host; const char* port; } valid[] = {
        {"lab2:5037", "lab2", "5037"},
        {"192.168.1.20:15037", "192.168.1.20", "15037"},
        {"lab-2.example.org:1", "lab-2.example.org", "1"},
        // adb would start a server of its own for "localhost", never for the address.
        {"localhost:5037", "127.0.0.1", "5037"},
        {"LocalHost:65535", "127.0.0.1", "65535"},
        {"lab2:05037", "lab2", "5037"},
    };
    for (const auto& c : valid) {
        std::optional<AdbServer> server = serverNamed(c.text);
        ASSERT_TRUE(server) << c.text;
        EXPECT_EQ(server->host, c.host) << c.text;
        EXPECT_EQ(server->port, c.port) << c.text;
    }
    // Refused: a missing host or port, port 0 or any port above 65535, non-digits or a sign in the
    // port, a host beginning with a dash, spaces, slashes, quotes, and the bracketed IPv6 form.
    for (const char* text : {"lab2", "lab2:", ":5037", "lab2:0", "lab2:65536", "lab2:123456", "lab2:50x",
                             "lab2:-1", "-H:5037", "lab 2:5037", "lab2/x:5037", "'lab2':5037", "[::1]:5037"}) {
        EXPECT_FALSE(serverNamed(text)) << text;
    }
}

// The reason is the final error adb gives, in lower case. A protocol fault means no adb server
// answered, and a version mismatch gets its own advice. Empty output gets "adb could not ask it",
// and control characters become "?".
TEST(ServerList, SaysWhyAServerCannotBeReached) {
    struct { std::vector<std::string> output; const char* reason; } cases[] = {
        {{"adb W 12-12 21:46:13 10714 10714 network.cpp:150] failed to connect to '127.0.0.1:1': Connection refused",
          "* cannot start server on remote host",
          "adb: failed to check server version: cannot connect to daemon at tcp:127.0.0.1:1: failed to connect to "
          "'127.0.0.1:1': Connection refused"},
         "connection refused"},
        {{"adb: failed to check server version: cannot connect to daemon at tcp:lab9:5037: failed to resolve host: "
          "'lab9': Name or service not known"},
         "name or service not known"},
        {{"adb: failed to check server version: cannot connect to daemon at tcp:10.0.0.9:5037: failed to connect "
          "to '10.0.0.9:5037': Connection timed out"},
         "connection timed out"},
        {{"adb: failed to check server version: protocol fault (status 48 54 54 50?!)"},
         "no adb server answers there"},
        {{"adb: failed to check server version: protocol fault (couldn't read status): Connection reset by peer"},
         "no adb server answers there"},
        {{"adb server version (40) doesn't match this client (41); killing...", "* failed to start daemon",
          "adb: failed to check server version: cannot connect to daemon"},
         "its adb is another version than this computer's, and adb stopped it (run the same adb version on both)"},
        {{}, "adb could not ask it"},
        // A server's own words reach the console without their control characters.
        {{"adb: error: \x1b[8mhidden\x07"}, "?[8mhidden?"},
    };
    for (const auto& c : cases) EXPECT_EQ(unreachableReason(c.output), c.reason);
}

// Each listing waits until all three have started: asked one after another,
// the first would wait in vain.
TEST(ServerList, AsksEveryServerAtOnceAndJoinsTheirDevices) {
    // started counts the listings that have begun. Each hook waits up to 10 seconds for all three
    // to begin and sets together to false if they never do, which happens only when the calls run
    // one after another.
    std::atomic<int> started{0};
    std::atomic<bool> together{true};
    auto meetTheOthers = [&](const ToolCall&, std::string&) {
        ++started;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (started < 3 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (started < 3) together = false;
    };
    FakeRunner tools;
    // The output of lab2 opens with a warning line that must not be read as a device. The call for
    // lab3 exits with 1 and adb's "connection refused" text.
    tools.answer("-P 5038 devices -l", {0, "adb W 12-12 note\nList of devices attached\n"
                                           "B1  device usb:1-1 model:Pixel_7 transport_id:1\n\n", meetTheOthers})
        .answer("-P 5039 devices -l", {1, "* cannot start server on remote host\nadb: failed to check server "
                                          "version: cannot connect to daemon at tcp:lab3:5039: failed to connect "
                                          "to 'lab3:5039': Connection refused\n", meetTheOthers})
        .answer("adb devices -l", {0, "List of devices attached\nA1  unauthorized usb:1-1 transport_id:1\n\n",
                                   meetTheOthers});
    AdbServer lab2{"lab2", "5038"}, lab3{"lab3", "5039"};
    Result<Attached> attached = listEveryServer(tools, {lab2, lab3});
    EXPECT_TRUE(together);
    ASSERT_FALSE(attached.failure);
    // This computer's A1 comes first even though its answer was set up last, then lab2's B1.
    // lab3's refusal becomes a note in unreachable, not a failure.
    ASSERT_EQ(attached.value.devices.size(), 2u);
    EXPECT_EQ(attached.value.devices[0].serial, "A1");
    // server.named() is false only for this computer's own server.
    EXPECT_FALSE(attached.value.devices[0].server.named());
    EXPECT_EQ(attached.value.devices[1].serial, "B1");
    EXPECT_TRUE(attached.value.devices[1].server == lab2);
    // The description uses the model, the serial, the transport ("usb:" shown as USB) and, for a
    // named server, its host:port.
    EXPECT_EQ(describe(attached.value.devices[1]), "Pixel_7 (B1, USB) on lab2:5038");
    EXPECT_EQ(attached.value.unreachable,
              std::vector<std::string>{"This computer cannot reach the adb server at lab3:5039: connection refused. "
                                       "Its devices are left out."});
}

TEST(ServerList, AServerThatDoesNotAnswerInTimeIsLeftOut) {
    FakeRunner tools;
    // An exit code of platform::kTimedOut stands for a call cut off at its time limit.
    tools.answer("-P 5038 devices -l", {platform::kTimedOut});
    Result<Attached> attached = listEveryServer(tools, {{"lab2", "5038"}});
    ASSERT_FALSE(attached.failure);
    EXPECT_EQ(attached.value.unreachable,
              std::vector<std::string>{"This computer cannot reach the adb server at lab2:5038: no answer within 10 s. "
                                       "Its devices are left out."});
    // Every recorded call, this computer's included, carries the 10000 ms limit. Its second word
    // labels a failed check.
    for (const ToolCall& call : tools.calls) EXPECT_EQ(call.timeLimitMilliseconds, 10000) << call.words[1];
}

// This computer's server bounded as a named one, and the user told what to do.
TEST(ServerList, AWedgedLocalServerFailsTheListingAndSaysHowToEndIt) {
    FakeRunner tools;
    tools.answer("adb devices -l", {platform::kTimedOut});
    Result<Attached> attached = listEveryServer(tools, {});
    ASSERT_TRUE(attached.failure);
    // With no device list from this computer, the listing fails instead of returning named
    // servers' devices alone. The message tells the user how to end the stuck server.
    EXPECT_EQ(*attached.failure, "The adb server on this computer did not answer within 10 s, so no device could be "
                                 "listed. End the adb server process on this computer (in Task Manager, or with "
                                 "kill; \"adb kill-server\" waits for its answer too): the next run starts a new one.");
}

// adb's notes on the server it starts are the user's to read, and no device.
TEST(ServerList, TheLocalServersStartIsShownAndLeftOutOfTheListing) {
    FakeRunner tools;
    tools.answer("adb devices -l", {0, "* daemon not running; starting now at tcp:5037\n"
                                       "* daemon started successfully\n"
                                       "List of devices attached\nA1  device usb:1-1 transport_id:1\n\n"});
    // adb's "* daemon" lines must reach stderr unchanged and must not be taken as device lines.
    testing::internal::CaptureStderr();
    Result<std::vector<Device>> attached = listDevices(tools);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "* daemon not running; starting now at tcp:5037\n* daemon started successfully\n");
    ASSERT_FALSE(attached.failure);
    ASSERT_EQ(attached.value.size(), 1u);
    EXPECT_EQ(attached.value[0].serial, "A1");
    ASSERT_EQ(tools.calls.size(), 1u);
    // The call is made with Errors::WithOutput and a clock set, which is how the output above
    // reaches stderr and the time limit applies.
    EXPECT_EQ(tools.calls[0].errors, Errors::WithOutput);
    EXPECT_NE(tools.calls[0].clock, nullptr);
}

TEST(ServerList, WithoutTheLocalServerNothingIsListed) {
    FakeRunner tools;
    // Exit code 127 reads as "adb did not run" and fails the listing, so the named server lab2 is
    // never asked.
    tools.answer("adb devices -l", {127});
    Result<Attached> attached = listEveryServer(tools, {{"lab2", "5037"}});
    ASSERT_TRUE(attached.failure);
    EXPECT_EQ(*attached.failure, "Could not list the devices: adb did not run.");
}

}  // namespace
