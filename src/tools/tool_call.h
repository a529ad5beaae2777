// One start of an outside tool: its argument list, never a line for a
// command interpreter.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

// Where a tool's errors go: the console, with its output, or nowhere.
enum class Errors { Shown, WithOutput, Dropped };

struct ToolCall {
    ToolCall() = default;
    ToolCall(std::vector<std::string> words, Errors errors = Errors::Shown)
        : words(std::move(words)), errors(errors) {}

    std::vector<std::string> words;  // the tool's name ("adb", "fastboot", "7za"), then its arguments
    Errors errors = Errors::Shown;
    int timeLimitMilliseconds = 0;  // ended after that long (platform::kTimedOut); 0: no limit
    // The limit's clock, when whoever reads the output may stop it (not part
    // of what the call is).
    platform::LimitClock* clock = nullptr;
    bool interactive = false;  // the user's own shell, no tool (platform::Program)
    // A question that changes nothing, prompts nobody and is about what the
    // batch finds, not what it did: a dry run asks it for real and prints
    // every other call.
    bool asks = false;
    // For a dry run: what the call depends on (an earlier answer), or what it
    // does, in words, shown before a colon; "" for a call that always runs.
    std::string when;
};

// The call as a question a dry run asks for real.
inline ToolCall asked(ToolCall call) {
    call.asks = true;
    return call;
}

// The call, shown by a dry run after what it depends on.
inline ToolCall onCondition(ToolCall call, std::string when) {
    call.when = std::move(when);
    return call;
}

inline bool operator==(const ToolCall& a, const ToolCall& b) {
    return a.words == b.words && a.errors == b.errors && a.timeLimitMilliseconds == b.timeLimitMilliseconds &&
           a.interactive == b.interactive;
}
inline bool operator!=(const ToolCall& a, const ToolCall& b) { return !(a == b); }
