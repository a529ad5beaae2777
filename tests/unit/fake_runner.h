// A runner that starts nothing: it records every call and answers as the
// test scripted it, so that a route runs through all its steps without a
// process. It is the device's console too: what the route says, and what
// the tools write there, is kept in `said`, and questions are answered with
// the lines in `typed`. And it is the clock, whose time passes only as the
// program sleeps, at once.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "tools/device_console.h"
#include "tools/runner.h"
#include "tools/shell_words.h"
#include "util/text.h"

using Calls = std::vector<ToolCall>;

// How gtest shows a call: as it would be typed.
inline void PrintTo(const ToolCall& call, std::ostream* out) {
    *out << shownAsTyped(call.words);
    if (call.errors != Errors::Shown) *out << (call.errors == Errors::Dropped ? " 2>/dev/null" : " 2>&1");
}

inline std::vector<std::string> splitWords(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

class FakeRunner : public Runner, public DeviceConsole, public platform::Clock {
public:
    struct Answer {
        // May write the call's output too, for one that depends on its files.
        using Effect = std::function<void(const ToolCall& call, std::string& output)>;
        Answer(int status = 0, std::string output = "", Effect effect = {})
            : status(status), output(std::move(output)), effect(std::move(effect)) {}

        int status;
        std::string output;  // what the tool writes, line breaks included
        Effect effect;       // done as the tool runs: leaves the files that it would make
    };

    // Which calls a rule answers: those whose words hold these, blank-
    // separated, as whole words in a row ("7za l", "install": never
    // "uninstall"), or, given a call, those with exactly its argument list.
    struct Match {
        Match(const char* words) : words(splitWords(words)) {}
        Match(const std::string& words) : words(splitWords(words)) {}
        Match(const ToolCall& call) : words(call.words), whole(true) {}
        std::vector<std::string> words;
        bool whole = false;
    };

    // The first rule that fits a call answers it; a call that none fits
    // succeeds silently.
    FakeRunner& answer(Match match, Answer answer) { return rule(std::move(match), std::move(answer), false); }
    // A rule that answers one call only, as a phone whose state the call
    // changed: the next one like it finds the rules after it.
    FakeRunner& answerOnce(Match match, Answer answer) { return rule(std::move(match), std::move(answer), true); }

    Calls calls;
    std::string said;
    bool sharedConsole = false;
    std::deque<std::string> typed;  // the person's lines; after the last, the input ends
    int64_t now = 0;

    int run(const ToolCall& call, Taken taken, const OutputHandler& onOutput, std::string* whyNot) override {
        Answer answer = respond(call);
        if (answer.status == platform::kNotStarted && whyNot) *whyNot = call.words[0] + ": not there";
        if (taken == Taken::Nowhere) return answer.status;
        if (taken == Taken::Console) said += answer.output;
        else if (!answer.output.empty()) onOutput(answer.output);
        return answer.status;
    }

    void say(const std::string& text) override { said += text; }
    void sayError(const std::string& text) override { said += text; }
    void finish() override {}
    bool shared() const override { return sharedConsole; }

    std::optional<std::string> ask(const Question& question) override {
        while (true) {
            said += question.text;
            if (typed.empty()) {
                said += "\n";
                return std::nullopt;
            }
            std::string line = typed.front();
            typed.pop_front();
            if (!question.fits || question.fits(line)) return line;
            said += question.hint;
        }
    }

    int64_t milliseconds() override { return now; }
    void sleep(int milliseconds) override { now += milliseconds; }

private:
    struct Rule {
        Match match;
        Answer answer;
        bool once;
    };

    static bool fits(const Match& match, const std::vector<std::string>& words) {
        if (match.whole) return words == match.words;
        for (size_t at = 0; at + match.words.size() <= words.size(); ++at) {
            if (std::equal(match.words.begin(), match.words.end(), words.begin() + static_cast<std::ptrdiff_t>(at)))
                return true;
        }
        return false;
    }

    FakeRunner& rule(Match match, Answer answer, bool once) {
        rules_.push_back({std::move(match), std::move(answer), once});
        return *this;
    }

    // Several threads may ask at once (the listings of several servers); an
    // effect runs unlocked, so that it may wait for the others.
    Answer respond(const ToolCall& call) {
        Answer found;
        {
            std::lock_guard<std::mutex> hold(lock_);
            calls.push_back(call);
            for (auto rule = rules_.begin(); rule != rules_.end(); ++rule) {
                if (!fits(rule->match, call.words)) continue;
                found = rule->answer;
                if (rule->once) rules_.erase(rule);
                break;
            }
        }
        if (found.effect) found.effect(call, found.output);
        return found;
    }

    std::vector<Rule> rules_;
    std::mutex lock_;
};
