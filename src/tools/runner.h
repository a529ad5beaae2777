// Every tool is started here, from its argument list: the only caller of
// the platform's process function outside the launcher. The runner only
// starts, waits and hands on output; what a device's tools show goes to
// that device's console (device_console.h shows it).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tool_call.h"

// Hands on what a tool wrote, as it comes; true to read no more.
using OutputHandler = std::function<bool(std::string_view piece)>;
using LineHandler = std::function<void(const std::string& line)>;

// The status of a tool whose answer ran past what any real answer holds (a
// line of more than kLongestLine bytes, or more than kLongestAnswer in
// all): the rest was not read and the tool was ended, so the answer counts
// as one that could not be read.
inline constexpr int kAnswerTooLong = -4;
// Above the longest line of real output: 7-Zip's listing line of a path of
// 32 767 UTF-16 characters, or of a ZIP entry's name of 65 535 bytes, each
// shown as up to three bytes of UTF-8.
inline constexpr size_t kLongestLine = 256 << 10;
// 7-Zip's technical listing of an archive of a few hundred thousand entries.
inline constexpr size_t kLongestAnswer = 64 << 20;
// What is said of such an answer.
inline constexpr char kAnswerCut[] = "A tool answered with more than any real answer holds (a line over 256 KiB, or "
                                     "over 64 MiB in all), so it was stopped and its answer was not used.\n";

// What the caller does with a tool's output: shows it on the console, reads
// it (with or without its errors), or drops it with its errors.
enum class Taken { Console, Read, ReadWithErrors, Nowhere };

class Runner {
public:
    virtual ~Runner() = default;
    // Starts the tool and waits for it: its exit status, or
    // platform::kNotStarted (why in *whyNot) or platform::kTooLong. Its
    // output goes where taken says: read goes to onOutput as it comes, until
    // that answers true.
    virtual int run(const ToolCall& call, Taken taken, const OutputHandler& onOutput, std::string* whyNot) = 0;
};

// Starts the real tools: adb and fastboot from the tools folder, any other
// by the first file of its name in the tools folder or on PATH.
class ToolRunner : public Runner {
public:
    int run(const ToolCall& call, Taken taken, const OutputHandler& onOutput, std::string* whyNot) override;
};

// The start of a tool's standard output.
struct Output {
    int status = 0;
    std::string bytes;
    bool cut = false;  // the tool wrote more than the limit; reading stopped there
};

// Output and errors nowhere. The exit status.
int runQuietly(Runner& tools, const ToolCall& call);
// Each line of what the tool writes where taken says (Read or
// ReadWithErrors), line break removed, to onLine; read to the end, so that
// the status is the tool's own, or kAnswerTooLong (said nowhere). Why it
// could not start in *whyNot.
int readLines(Runner& tools, const ToolCall& call, Taken taken, const LineHandler& onLine, std::string* whyNot);
// Each line of the tool's output, as readLines hands them on;
// kAnswerTooLong is said on the error output.
int eachLine(Runner& tools, const ToolCall& call, const LineHandler& onLine);
// The tool's output as it comes, to onPiece until that has enough (the tool
// is then ended). The exit status.
int eachPiece(Runner& tools, const ToolCall& call, const OutputHandler& onPiece);
// Every line of the tool's output, as eachLine hands them on; its status in
// *status when asked.
std::vector<std::string> outputLines(Runner& tools, const ToolCall& call, int* status = nullptr);
// At most limit bytes of the tool's output.
Output output(Runner& tools, const ToolCall& call, size_t limit);
