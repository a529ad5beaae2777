/*
 * Tests for parseOptions. Each test turns an argument list into Options through a helper that
 * keeps the arguments alive, then checks either the parsed fields or the start of the failure
 * message. Whether a name is a file is decided by a predicate for which only "-x.apk" and "-S"
 * exist, so those two land among the files even though they look like options, while "-x" alone is
 * unknown.
 */
#include <gtest/gtest.h>

#include <list>

#include "launcher/options.h"

namespace {

using Args = std::vector<std::string>;

// The files a test says exist: "-x.apk" and "-S" do, nothing else.
bool someFiles(const std::string& name) { return name == "-x.apk" || name == "-S"; }

// The options hold views of the arguments, which outlive them as a
// program's own do.
Result<Options> parse(const Args& args) {
    // std::list never moves its elements when another is added, so the string_views taken from
    // earlier argument sets stay valid while later parses append more. A vector of Args could
    // reallocate and leave short, inline-stored strings' views dangling.
    static std::list<Args> kept;
    const Args& arguments = kept.emplace_back(args);
    // someFiles is the predicate parseOptions asks whether a name exists as a file.
    return parseOptions(std::vector<std::string_view>(arguments.begin(), arguments.end()), someFiles);
}

// Copies the views into strings so whole lists compare with EXPECT_EQ.
Args filesOf(const Options& options) { return Args(options.files.begin(), options.files.end()); }

TEST(Options, AreOnlyTheExactSpellings) {
    // Everything after "--" is a file, so "-g", "--help" and "--frobnicate" set nothing and raise
    // no error; that is why help stays false below.
    Result<Options> parsed = parse({"-s", "R58M", "-x.apk", "a.apk", "--grant", "-S", "--to", "/sdcard/Download",
                                    "--user", "10", "--downgrade", "--reboot", "--replace", "--bypass-low-target-sdk-block",
                                    "--", "-g", "--help", "--frobnicate"});
    EXPECT_EQ(parsed.failure, std::nullopt);
    const Options& o = parsed.value;
    EXPECT_EQ(o.serial, "R58M");
    // Files keep their command-line order, whether they came before "--" or after it.
    EXPECT_EQ(filesOf(o), (Args{"-x.apk", "a.apk", "-S", "-g", "--help", "--frobnicate"}));
    EXPECT_TRUE(o.grant && o.downgrade && o.reboot && o.replace && o.bypassLowTargetSdk);
    EXPECT_FALSE(o.help || o.allDevices);
    EXPECT_EQ(o.user, "10");
    EXPECT_EQ(o.pushFolder, "/sdcard/Download");
}

TEST(Options, HelpAndVersion) {
    // "--help" after a file still sets help.
    EXPECT_TRUE(parse({"-h"}).value.help);
    EXPECT_TRUE(parse({"a.apk", "--help"}).value.help);
    EXPECT_TRUE(parse({"--version"}).value.version);
    EXPECT_TRUE(parse({"-g"}).value.grant);
    // An empty argument list parses without failure into no files.
    EXPECT_TRUE(parse({}).value.files.empty());
}

TEST(Options, AValueMayFollowAnEqualsSign) {
    // The value is everything after the first '=', spaces and later '=' included; a repeated --to
    // keeps the last one, "/sdcard/a=b".
    const Options o = parse({"--user=10", "--to=/sdcard/My Files", "--to=/sdcard/a=b", "x.jpg"}).value;
    EXPECT_EQ(o.user, "10");
    EXPECT_EQ(o.pushFolder, "/sdcard/a=b");
    EXPECT_EQ(filesOf(o), Args{"x.jpg"});
}

// Each --server adds to the list in order, whether written with a space or with '='; --jobs is
// kept as text, "4".
TEST(Options, ServersAddUpAndJobsCap) {
    const Options o = parse({"--server", "lab2:5037", "a.apk", "--server=localhost:15037", "--jobs", "4"}).value;
    EXPECT_EQ(o.servers, (Args{"lab2:5037", "localhost:15037"}));
    EXPECT_EQ(o.jobs, "4");
    EXPECT_EQ(filesOf(o), Args{"a.apk"});
    // Without --server the list is empty.
    EXPECT_TRUE(parse({"a.apk"}).value.servers.empty());
}

TEST(Options, PairingAndConnecting) {
    // "qr" is accepted only in lower case ("QR" fails below), and --all-devices may go with it.
    const Options qr = parse({"--pair=qr", "a.apk", "--all-devices"}).value;
    EXPECT_EQ(qr.pair, "qr");
    EXPECT_TRUE(qr.allDevices);
    const Options code = parse({"--pair", "192.168.1.9:37015", "--code", "012345"}).value;
    EXPECT_EQ(code.pair, "192.168.1.9:37015");
    // The code stays text, so its leading zero survives.
    EXPECT_EQ(code.code, "012345");
    EXPECT_TRUE(code.files.empty());
    EXPECT_EQ(parse({"--connect", "phone.lan"}).value.connect, "phone.lan");
}

// Each case passes if the failure begins with its text. Ports out of range (70000, 0), --jobs of 0
// or 99999, and codes not exactly six digits all fail. --code is judged wrong before any later
// --pair is seen, so {"--code","12345","--pair",...} reports "--code needs" rather than the
// pairing rule.
TEST(Options, AWrongOrUnknownOptionIsAnError) {
    struct { Args args; const char* says; } cases[] = {
        {{"a.apk", "-s"}, "-s needs"},
        {{"-s", ""}, "-s needs"},
        {{"--user"}, "--user needs"},
        {{"--user", "ten"}, "--user needs"},
        {{"--user", "-1"}, "--user needs"},
        {{"--user="}, "--user needs"},
        {{"--to"}, "--to needs"},
        {{"--to="}, "--to needs"},
        {{"--reboot=yes"}, "--reboot takes no value"},
        {{"--replace=yes"}, "--replace takes no value"},
        {{"--frobnicate", "a.apk"}, "Unknown option: --frobnicate."},
        {{"-x"}, "Unknown option: -x."},
        {{"-"}, "Unknown option: -."},
        {{"--User=10"}, "Unknown option: --User=10."},
        {{"-s", "R58M", "--all-devices"}, "-s and --all-devices cannot go together"},
        {{"--server"}, "--server needs"},
        {{"--server", "lab2"}, "--server needs"},
        {{"--server=lab2:70000"}, "--server needs"},
        {{"--jobs", "0"}, "--jobs needs"},
        {{"--jobs=many"}, "--jobs needs"},
        {{"--jobs", "99999"}, "--jobs needs"},
        {{"--pair"}, "--pair needs"},
        {{"--pair", "QR"}, "--pair needs"},
        {{"--pair", "192.168.1.9"}, "--pair needs"},
        {{"--pair=192.168.1.9:0"}, "--pair needs"},
        {{"--code", "12345", "--pair", "192.168.1.9:37015"}, "--code needs"},
        {{"--code=1234567"}, "--code needs"},
        {{"--connect", "192.168.1.9:"}, "--connect needs"},
        {{"--connect", "-h"}, "--connect needs"},
        {{"--code", "123456"}, "--code goes with --pair HOST:PORT"},
        {{"--pair", "qr", "--code", "123456"}, "--code goes with --pair HOST:PORT"},
        {{"--pair", "qr", "--connect", "192.168.1.9"}, "--pair and --connect cannot go together"},
        {{"-s", "R58M", "--pair", "qr"}, "-s and --pair cannot go together"},
        {{"--connect=192.168.1.9", "-s", "R58M"}, "-s and --connect cannot go together"},
    };
    for (const auto& c : cases) {
        Failure failure = parse(c.args).failure;
        // ASSERT stops the case here, since the next line dereferences the failure.
        ASSERT_TRUE(failure) << c.says;
        EXPECT_EQ(failure->rfind(c.says, 0), 0u) << *failure;
    }
    // The unknown-option message shows how to pass such a name as a file, after "--".
    EXPECT_NE(parse({"--frobnicate"}).failure->find("vantrel -- --frobnicate"), std::string::npos);
}

}  // namespace
