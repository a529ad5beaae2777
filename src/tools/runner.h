// Every tool that works for a device, or looks into a file, is started here:
// the only caller of the platform's process functions outside the launcher.
// A runner also carries its device's lines to the console.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// The start of a command's standard output.
struct Output {
    int status = 0;
    std::string bytes;
    bool cut = false;  // the command wrote more than the limit; reading stopped there
};

using LineHandler = std::function<void(const std::string& line)>;
// A piece of a command's output as it comes; true to stop reading.
using PieceHandler = std::function<bool(std::string_view piece)>;

// The status of a command whose answer ran past what any real answer holds
// (a line of more than kLongestLine bytes, or more than kLongestAnswer in
// all): the rest was not read and the command was ended, so the answer
// counts as one that could not be read.
inline constexpr int kAnswerTooLong = -3;
// Above the longest line of real output: 7-Zip's listing line of a path of
// 32 767 UTF-16 characters, or of a ZIP entry's name of 65 535 bytes, each
// shown as up to three bytes of UTF-8.
inline constexpr size_t kLongestLine = 256 << 10;
// 7-Zip's technical listing of an archive of a few hundred thousand entries.
inline constexpr size_t kLongestAnswer = 64 << 20;

class Runner {
public:
    virtual ~Runner() = default;
    // Runs the command with its output on the console; the exit status
    // (platform::kNotStarted when it could not be started).
    virtual int run(const std::string& commandLine) = 0;
    // Runs the command with its output on the console as run() does, its
    // errors with it, each line also handed to onLine: what a tool answered,
    // for the caller to read as the user reads it. The exit status.
    virtual int runWatching(const std::string& commandLine, const LineHandler& onLine) = 0;
    // Runs a command that sends its output nowhere itself: nothing to read
    // or tag. The exit status.
    virtual int runQuietly(const std::string& commandLine) = 0;
    // Runs the command and hands each line of its standard output, line
    // break removed, to onLine; reads to the end, so that the status is the
    // command's own, or kAnswerTooLong.
    virtual int eachLine(const std::string& commandLine, const LineHandler& onLine) = 0;
    // Runs the command and hands its standard output, as it comes, to
    // onPiece until that stops it (the command is then ended). The exit status.
    virtual int eachPiece(const std::string& commandLine, const PieceHandler& onPiece) = 0;
    // Runs the command and keeps at most limit bytes of its standard output.
    virtual Output output(const std::string& commandLine, size_t limit) = 0;
    // Writes text to the console, each whole line as one piece.
    virtual void say(const std::string& text) = 0;
    // A message about a failure to start a tool.
    virtual void sayError(const std::string& text) = 0;
    // Ends a line that was left unended.
    virtual void finish() = 0;
};

// Runs the commands for real. Without a tag the console is this runner's
// alone: the tools write to it directly. With one, several devices share
// it: every line, the tools' own and their errors included, starts with the
// tag and is written whole under one lock for the whole process; empty
// lines are left out. A command line longer than the interpreter takes is
// not run, and the user is told.
class ToolRunner : public Runner {
public:
    explicit ToolRunner(std::string tag = "") : tag_(std::move(tag)) {}

    int run(const std::string& commandLine) override;
    int runWatching(const std::string& commandLine, const LineHandler& onLine) override;
    int runQuietly(const std::string& commandLine) override;
    int eachLine(const std::string& commandLine, const LineHandler& onLine) override;
    int eachPiece(const std::string& commandLine, const PieceHandler& onPiece) override;
    Output output(const std::string& commandLine, size_t limit) override;
    void say(const std::string& text) override;
    void sayError(const std::string& text) override;
    void finish() override;

private:
    int told(int status);

    std::string tag_;
    std::string pending_;  // the start of a line not yet ended
};
