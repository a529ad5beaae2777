// What the program and a device's tools say, on the console that all
// devices share, and what the person there answers: the runner starts
// tools, this shows their lines.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runner.h"

// A question put to the person at the console.
struct Question {
    std::string text;  // shown before each answer: "...? [y/N] "
    // Whether a line typed answers it; none: any line does.
    std::function<bool(const std::string& line)> fits;
    std::string hint;  // said after a line that does not fit, before the question again
};

class DeviceConsole {
public:
    virtual ~DeviceConsole() = default;
    // Writes text, each whole line as one piece.
    virtual void say(const std::string& text) = 0;
    // A message about a failure to start a tool.
    virtual void sayError(const std::string& text) = 0;
    // Ends a line that was left unended.
    virtual void finish() = 0;
    // Lines drawn black on white where the console has colours (a QR code).
    virtual void sayBlackOnWhite(const std::vector<std::string>& lines);
    // Whether other devices write to the console too: a tool's output then
    // goes through say(), never straight to the console.
    virtual bool shared() const = 0;
    // Puts the question until a line typed fits it: the line as typed, or
    // nothing when the input ended first (the line is ended then).
    virtual std::optional<std::string> ask(const Question& question) = 0;
};

// The console itself. Without a tag it is this device's alone. With one,
// several devices share it: every line, the tools' own and their errors
// included, starts with the tag and is written whole under one lock for the
// whole process; empty lines are left out.
class Console : public DeviceConsole {
public:
    explicit Console(std::string tag = "") : tag_(std::move(tag)) {}

    void say(const std::string& text) override;
    void sayError(const std::string& text) override;
    void finish() override;
    void sayBlackOnWhite(const std::vector<std::string>& lines) override;
    bool shared() const override { return !tag_.empty(); }
    // Asked without the tag: the answer is the person's, not a device's.
    std::optional<std::string> ask(const Question& question) override;

private:
    std::string tag_;
    std::string pending_;  // the start of a line not yet ended
};

// Whether the person answered the question y, Y or yes; no at the end of
// the input.
bool askYes(DeviceConsole& console, const std::string& question);

// The tool's output and errors on the device's console: straight there when
// the console is the device's alone, else line by line with its tag. A tool
// that cannot be started, or a command line too long, is said there too.
// The exit status.
int show(Runner& tools, DeviceConsole& console, const ToolCall& call);
// The same, each line also handed to onLine (errors merged into the
// output): what a tool answered, for the caller to read as the user reads
// it. The exit status, or kAnswerTooLong.
int watch(Runner& tools, DeviceConsole& console, const ToolCall& call, const LineHandler& onLine);
