/*
 * Tests how wireless phones are found and reached through adb's mdns and connect commands. The
 * parsers take output already split into lines. phonesFound and connectAtOnce send their commands
 * through a FakeRunner, which records each call and answers as scripted, so the tests check both
 * the results and which commands went out, in order. phonesFound asks the mdns check before the
 * service list and stops after the check when adb refuses it.
 */
#include <gtest/gtest.h>

#include "devices/discovery.h"
#include "fake_runner.h"
#include "tools/adb.h"

namespace {

TEST(Discovery, ReadsServicesAndUsesOnlyIpv4AddressesWithAPort) {
    // The header, the blank line and the line without tabs yield no service. Each other line
    // yields one, in order, even when its address is refused. The last two tab-separated fields
    // are taken as type and address, so a tab inside the instance stays in it, and a type's final
    // dot is dropped.
    const std::vector<std::string> lines = {
        "List of discovered mdns services",
        "adb-R58M-xyz\t_adb-tls-connect._tcp\t192.168.1.9:41000",
        "vantrel-Ab3dE6gH9k\t_adb-tls-pairing._tcp.\t10.0.0.2:37015",  // Bonjour's final dot
        "a\tname\t_adb-tls-connect._tcp\t10.0.0.3:5555",                // a tab in the name
        "v6\t_adb-tls-connect._tcp\tfe80::1:5555",
        "host\t_adb-tls-connect._tcp\tphone.lan:5555",
        "big\t_adb-tls-connect._tcp\t256.1.1.1:5555",
        "three\t_adb-tls-connect._tcp\t1.2.3:5555",
        "port0\t_adb-tls-connect._tcp\t1.2.3.4:0",
        "port-big\t_adb-tls-connect._tcp\t1.2.3.4:65536",
        "more\t_adb-tls-connect._tcp\t1.2.3.4:5555;reboot",
        "",
        "no fields",
    };
    // An empty address marks one that was refused: an IPv6 address, a host name, a part above 255,
    // three parts, port 0 or 65536, or anything after the port.
    struct Expected {
        const char* instance;
        const char* type;
        const char* address;
    } expected[] = {
        {"adb-R58M-xyz", "_adb-tls-connect._tcp", "192.168.1.9:41000"},
        {"vantrel-Ab3dE6gH9k", "_adb-tls-pairing._tcp", "10.0.0.2:37015"},
        {"a\tname", "_adb-tls-connect._tcp", "10.0.0.3:5555"},
        {"v6", "_adb-tls-connect._tcp", ""},
        {"host", "_adb-tls-connect._tcp", ""},
        {"big", "_adb-tls-connect._tcp", ""},
        {"three", "_adb-tls-connect._tcp", ""},
        {"port0", "_adb-tls-connect._tcp", ""},
        {"port-big", "_adb-tls-connect._tcp", ""},
        {"more", "_adb-tls-connect._tcp", ""},
    };
    std::vector<Service> services = parseServices(lines);
    // ASSERT rather than EXPECT, so the loop below never indexes past the expected array.
    ASSERT_EQ(services.size(), std::size(expected));
    for (size_t i = 0; i < services.size(); ++i) {
        EXPECT_EQ(services[i].instance, expected[i].instance);
        EXPECT_EQ(services[i].type, expected[i].type);
        EXPECT_EQ(services[i].address, expected[i].address) << expected[i].instance;
    }
}

// Only a connected answer carries a serial, the address adb named. For a refused connection the
// detail is the reason after the colon, in lower case. For the daemon error it is the error line,
// not the notice before it, and with no lines at all it is a fixed sentence.
TEST(Discovery, ReadsWhatAdbConnectAnswers) {
    struct Case {
        std::vector<std::string> lines;
        Connection connection;
        const char* serial;
        const char* detail;
    } cases[] = {
        {{"connected to 192.168.1.9:41000"}, Connection::Connected, "192.168.1.9:41000", ""},
        {{"already connected to 192.168.1.9:41000"}, Connection::Connected, "192.168.1.9:41000", ""},
        {{"failed to authenticate to 192.168.1.9:41000"}, Connection::NotPaired, "", ""},
        {{"failed to connect to '192.168.1.9:5555': Connection refused"}, Connection::Unreachable, "",
         "connection refused"},
        {{"failed to connect to '192.168.1.9:5555': No route to host"}, Connection::Unreachable, "",
         "no route to host"},
        {{"* daemon not running", "error: cannot connect to daemon"}, Connection::Failed, "",
         "error: cannot connect to daemon"},
        {{}, Connection::Failed, "", "adb gave no answer"},
    };
    for (const Case& c : cases) {
        ConnectAnswer answer = parseConnectAnswer(c.lines);
        EXPECT_EQ(answer.connection, c.connection) << c.detail;
        EXPECT_EQ(answer.serial, c.serial);
        EXPECT_EQ(answer.detail, c.detail);
    }
}

// Each phone that no attached device stands for, once; never a pairing
// screen, an address of any other form, or a phone adb already connected.
// Known: its instance is a guid this computer paired with, or that guid
// with the " (N)" of a name announced twice.
TEST(Discovery, FindsEachPhoneNotAttachedOnceAndWhetherItIsKnown) {
    FakeRunner tools;
    tools.answer("mdns check", {0, "mdns daemon version [Openscreen discovery 0.0.0]\n"})
        .answer("mdns services", {0, "List of discovered mdns services\n"
                                     "adb-A\t_adb-tls-connect._tcp\t10.0.0.1:5555\n"
                                     "adb-B\t_adb-tls-connect._tcp\t10.0.0.2:5555\n"
                                     "adb-C\t_adb-tls-connect._tcp\t10.0.0.3:5555\n"
                                     "adb-C-again\t_adb-tls-connect._tcp\t10.0.0.3:5555\n"
                                     "pair\t_adb-tls-pairing._tcp\t10.0.0.4:37015\n"
                                     "adb-\x1b[2J\t_adb-tls-connect._tcp\t10.0.0.5:5555\n"
                                     "adb-C (2)\t_adb-tls-connect._tcp\t10.0.0.6:5555\n"
                                     "adb-CC\t_adb-tls-connect._tcp\t10.0.0.7:5555\n"
                                     "v6\t_adb-tls-connect._tcp\tfe80::1:5555\n\n"});
    std::vector<Device> attached = {{"10.0.0.1:5555", "offline", "", false},
                                   {"adb-B._adb-tls-connect._tcp", "device", "", false}};
    std::vector<FoundPhone> found = phonesFound(tools, attached, {"adb-C", "adb-A", "adb-B"});
    std::vector<std::pair<std::string, bool>> seen;
    for (const FoundPhone& phone : found) seen.push_back({phone.service.address, phone.known});
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{
                        {"10.0.0.3:5555", true}, {"10.0.0.5:5555", false}, {"10.0.0.6:5555", true},
                        {"10.0.0.7:5555", false}}));
    // Only the check and the listing run: finding phones connects to nothing.
    EXPECT_EQ(tools.calls, (Calls{mdnsCheckCommand(), mdnsServicesCommand()}));
}

// The suffix counts only as a blank, digits and a closing parenthesis that end the instance. Empty
// parentheses, a letter or a trailing blank refuse it, as does a guid that is merely a prefix or
// one longer than the instance.
TEST(Discovery, AnInstanceNamesAGuidWholeOrWithTheCountOfADuplicate) {
    struct Case {
        const char* instance;
        const char* guid;
        bool named;
    } cases[] = {
        {"adb-R58M-xyz", "adb-R58M-xyz", true},
        {"adb-R58M-xyz (2)", "adb-R58M-xyz", true},
        {"adb-R58M-xyz (12)", "adb-R58M-xyz", true},
        {"adb-R58M-xyz ()", "adb-R58M-xyz", false},
        {"adb-R58M-xyz (2) ", "adb-R58M-xyz", false},
        {"adb-R58M-xyz (x)", "adb-R58M-xyz", false},
        {"adb-R58M-xyz2", "adb-R58M-xyz", false},
        {"adb-R58M-xy", "adb-R58M-xyz", false},
        {"FAKE0001", "0", false},
        {"", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(namesGuid(c.instance, c.guid), c.named) << c.instance;
}

// All at once: each answer in its place, whatever order they come in.
TEST(Discovery, ConnectsAllAtOnceWithinTheBound) {
    FakeRunner tools;
    // The middle address times out, and its answer is NoAnswer rather than Failed; answers[i]
    // belongs to the i-th address given.
    tools.answer("connect 10.0.0.1:5555", {0, "connected to 10.0.0.1:5555\n"})
        .answer("connect 10.0.0.2:5555", {platform::kTimedOut, ""})
        .answer("connect 10.0.0.3:5555", {0, "failed to authenticate to 10.0.0.3:5555\n"});
    std::vector<ConnectAnswer> answers = connectAtOnce(tools, {"10.0.0.1:5555", "10.0.0.2:5555", "10.0.0.3:5555"});
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].connection, Connection::Connected);
    EXPECT_EQ(answers[1].connection, Connection::NoAnswer);
    EXPECT_EQ(answers[2].connection, Connection::NotPaired);
    // Every connect gets the same limit, kConnectSeconds in milliseconds.
    for (const ToolCall& call : tools.calls) EXPECT_EQ(call.timeLimitMilliseconds, kConnectSeconds * 1000);
}

// An adb without service discovery (29.0.6 knows no "mdns") is asked nothing more.
TEST(Discovery, WithoutServiceDiscoveryNothingIsTried) {
    FakeRunner tools;
    // A nonzero exit of the check is enough. mdnsUnavailable then returns adb's message without
    // its line break, and phonesFound returns nothing after that one call.
    tools.answer("mdns check", {1, "adb: unknown command mdns\n"});
    EXPECT_TRUE(phonesFound(tools, {}, {"adb-A"}).empty());
    EXPECT_EQ(tools.calls, Calls{mdnsCheckCommand()});
    EXPECT_EQ(*mdnsUnavailable(tools), "adb: unknown command mdns");
}

}  // namespace
