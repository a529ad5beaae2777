// A runner that starts nothing: it records every command line and answers
// as the test scripted it, so that a route runs through all its steps
// without a process. What the route prints is kept in `said`.
#pragma once

#include <functional>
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
        rules_.emplace_back(std::move(part), std::move(answer));
        return *this;
    }

    std::vector<std::string> calls;
    std::string said;

    int run(const std::string& commandLine) override {
        Answer answer = respond(commandLine);
        said += answer.output;
        return answer.status;
    }
    int runQuietly(const std::string& commandLine) override { return respond(commandLine).status; }
    int eachLine(const std::string& commandLine, const LineHandler& onLine) override {
        Answer answer = respond(commandLine);
        for (const std::string& line : linesOf(answer.output)) onLine(line);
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
    Answer respond(const std::string& commandLine) {
        calls.push_back(commandLine);
        for (const auto& [part, answer] : rules_) {
            if (commandLine.find(part) == std::string::npos) continue;
            Answer given = answer;
            if (given.effect) given.effect(commandLine, given.output);
            return given;
        }
        return {};
    }

    std::vector<std::pair<std::string, Answer>> rules_;
};
