// --dry-run stands in for the runner behind the same interface, so that a
// dry run walks the very path a run walks: the routes build the same calls
// and read the same answers.
#pragma once

#include <functional>
#include <string>

#include "runner.h"

// A question (ToolCall::asks) goes to the real runner; every other call is
// printed, one a line as a POSIX shell reads it, after what it depends on,
// and counts as done: status 0, no output.
class DryRunRunner : public Runner {
public:
    DryRunRunner(Runner& real, std::function<void(const std::string& line)> print)
        : real_(real), print_(std::move(print)) {}
    int run(const ToolCall& call, Taken taken, const OutputHandler& onOutput, std::string* whyNot) override;

private:
    Runner& real_;
    std::function<void(const std::string& line)> print_;
};
