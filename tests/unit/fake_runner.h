// A runner that starts nothing: it records every command line and answers
// as the test scripted it, so that a route runs through all its steps
// without a process. What the route prints is kept in `said`.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tools/runner.h"
#include "util/text.h"

class FakeRunner : public Runner {
public:
    struct Answer {
        // May write the command's output too, for one that depends on its files.
        using Effect = std::function<void(const std::string& commandLine, std::string& output)>;
        Answer(int status = 0, std::string output = "", Effect effect = {})
            : status(status), output(std::move(output)), effect(std::move(effect)) {}

        int status;
        std::string output;  // what the command writes, line breaks included
        Effect effect;       // done as the command runs: leaves the files that it would make
    };

    // A command line that holds part gets this answer; the first rule that
    // fits counts, and a command that none fits succeeds silently.
    FakeRunner& answer(std::string part, Answer answer) {
        rules_.push_back({std::move(part), std::move(answer), false});
        return *this;
    }
    // A rule that answers one command only, as a phone whose state the
    // command changed: the next one like it finds the rules after it.
    FakeRunner& answerOnce(std::string part, Answer answer) {
        rules_.push_back({std::move(part), std::move(answer), true});
        return *this;
    }

    std::vector<std::string> calls;
    std::string said;

    int run(const std::string& commandLine) override {
        Answer answer = respond(commandLine);
        said += answer.output;
        return answer.status;
    }
    int runWatching(const std::string& commandLine, const LineHandler& onLine) override {
        Answer answer = respond(commandLine);
        said += answer.output;
        for (const std::string& line : linesOf(answer.output)) onLine(line);
        return answer.status;
    }
    int runQuietly(const std::string& commandLine) override { return respond(commandLine).status; }
    int eachLine(const std::string& commandLine, const LineHandler& onLine) override {
        Answer answer = respond(commandLine);
        for (const std::string& line : linesOf(answer.output)) onLine(line);
        return answer.status;
    }
    int eachPiece(const std::string& commandLine, const PieceHandler& onPiece) override {
        Answer answer = respond(commandLine);
        if (!answer.output.empty()) onPiece(answer.output);
        return answer.status;
    }
    Output output(const std::string& commandLine, size_t limit) override {
        Answer answer = respond(commandLine);
        return {answer.status, answer.output.substr(0, limit), answer.output.size() > limit};
    }
    void say(const std::string& text) override { said += text; }
    void sayError(const std::string& text) override { said += text; }
    void finish() override {}

private:
    // Several threads may ask at once (the listings of several servers); an
    // effect runs unlocked, so that it may wait for the others.
    Answer respond(const std::string& commandLine) {
        Answer found;
        {
            std::lock_guard<std::mutex> hold(lock_);
            calls.push_back(commandLine);
            for (auto rule = rules_.begin(); rule != rules_.end(); ++rule) {
                if (commandLine.find(rule->part) == std::string::npos) continue;
                found = rule->answer;
                if (rule->once) rules_.erase(rule);
                break;
            }
        }
        if (found.effect) found.effect(commandLine, found.output);
        return found;
    }

    struct Rule {
        std::string part;
        Answer answer;
        bool once;
    };
    std::vector<Rule> rules_;
    std::mutex lock_;
};
