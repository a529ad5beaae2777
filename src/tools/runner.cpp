/*
 * Starts tools through the platform and reads what they write. ToolRunner resolves the program and
 * maps the call's error choice and the caller's Taken onto a platform program; the helpers below
 * take any Runner. readLines passes output pieces through a LineSplitter and stops the tool once a
 * line or the whole answer passes its cap. eachLine and outputLines build on readLines, while
 * eachPiece and output pass raw bytes.
 */
#include "runner.h"

#include "platform/platform.h"

namespace {

// Cuts output that arrives in pieces into lines, up to the caps of a line
// and of the whole answer.
class LineSplitter {
public:
    explicit LineSplitter(const LineHandler& onLine) : onLine_(onLine) {}

    // False once a cap is passed: no more is read, and the line is not handed on.
    bool add(std::string_view piece) {
        // Every byte counts toward the total cap, line breaks included, not only what is kept.
        read_ += piece.size();
        size_t start = 0;
        for (size_t end = piece.find('\n'); end != std::string_view::npos; end = piece.find('\n', start)) {
            if (!keep(piece.substr(start, end - start))) return false;
            // The '\r' is checked on the finished line, so a "\r\n" split across two pieces still
            // loses it.
            if (carriageReturns_ && !partial_.empty() && partial_.back() == '\r') partial_.pop_back();
            onLine_(partial_);
            partial_.clear();
            start = end + 1;
        }
        // The text after the last break waits in partial_ for the next piece.
        return keep(piece.substr(start)) && read_ <= kLongestAnswer;
    }

    // The last line, when the output does not end with a line break.
    void end() {
        // Output ending with a break leaves partial_ empty, so no empty last line is handed on.
        if (!partial_.empty()) onLine_(partial_);
    }

private:
    bool keep(std::string_view part) {
        // A long line is refused as soon as it passes kLongestLine, before its break arrives.
        if (partial_.size() + part.size() > kLongestLine) return false;
        partial_.append(part);
        return true;
    }

    const LineHandler& onLine_;
    bool carriageReturns_ = platform::toolLineBreak()[0] == '\r';
    std::string partial_;
    size_t read_ = 0;
};

platform::ErrorsTo errorsTo(Errors errors) {
    switch (errors) {
        case Errors::Shown: return platform::ErrorsTo::Console;
        case Errors::WithOutput: return platform::ErrorsTo::Output;
        case Errors::Dropped: break;
    }
    return platform::ErrorsTo::Nowhere;
}

// adb and fastboot come from the tools folder only; another tool from there
// or from PATH.
std::string programOf(const std::string& tool) {
    if (tool == "adb" || tool == "fastboot") return platform::toolPath(tool);
    return platform::findProgram(tool);
}

}  // namespace

int ToolRunner::run(const ToolCall& call, Taken taken, const OutputHandler& onOutput, std::string* whyNot) {
    platform::Program program;
    program.arguments = call.words;
    // call.words must not be empty; an empty resolved path means the tool was not found.
    program.arguments[0] = programOf(call.words[0]);
    if (program.arguments[0].empty()) {
        if (whyNot) *whyNot = call.words[0] + ": it is neither in the tools folder nor on the search path";
        return platform::kNotStarted;
    }
    program.errors = errorsTo(call.errors);
    program.timeLimitMilliseconds = call.timeLimitMilliseconds;
    program.clock = call.clock;
    program.interactive = call.interactive;
    // ReadWithErrors and Nowhere override the call's error choice; Console and Read keep it.
    switch (taken) {
        case Taken::Console: program.output = platform::OutputTo::Console; break;
        case Taken::Read: program.output = platform::OutputTo::Reader; break;
        case Taken::ReadWithErrors:
            program.output = platform::OutputTo::Reader;
            program.errors = platform::ErrorsTo::Output;
            break;
        case Taken::Nowhere:
            program.output = platform::OutputTo::Nowhere;
            program.errors = platform::ErrorsTo::Nowhere;
            break;
    }
    std::string reason;
    int status = platform::start(program, onOutput, &reason);
    // Written whenever asked, even after a good start; the status tells whether it matters.
    if (whyNot) *whyNot = program.arguments[0] + ": " + reason;
    return status;
}

int readLines(Runner& tools, const ToolCall& call, Taken taken, const LineHandler& onLine, std::string* whyNot) {
    LineSplitter lines(onLine);
    bool tooLong = false;
    int status = tools.run(call, taken, [&](std::string_view piece) {
        tooLong = !lines.add(piece);
        return tooLong;
    }, whyNot);
    // The line that passed a cap is not handed on, and end() is skipped.
    if (tooLong) return kAnswerTooLong;
    lines.end();
    return status;
}

int runQuietly(Runner& tools, const ToolCall& call) { return tools.run(call, Taken::Nowhere, nullptr, nullptr); }

int eachLine(Runner& tools, const ToolCall& call, const LineHandler& onLine) {
    int status = readLines(tools, call, Taken::Read, onLine, nullptr);
    if (status == kAnswerTooLong) platform::printError(kAnswerCut);
    return status;
}

int eachPiece(Runner& tools, const ToolCall& call, const OutputHandler& onPiece) {
    return tools.run(call, Taken::Read, onPiece, nullptr);
}

std::vector<std::string> outputLines(Runner& tools, const ToolCall& call, int* status) {
    std::vector<std::string> lines;
    int got = eachLine(tools, call, [&](const std::string& line) { lines.push_back(line); });
    if (status) *status = got;
    return lines;
}

Output output(Runner& tools, const ToolCall& call, size_t limit) {
    Output output;
    output.status = tools.run(call, Taken::Read, [&](std::string_view piece) {
        // bytes never exceed limit, so room cannot underflow: with limit 10 and pieces of 6 and 6,
        // the first keeps 6 and the second keeps 4 and sets cut.
        size_t room = limit - output.bytes.size();
        output.bytes.append(piece.substr(0, room));
        output.cut = piece.size() > room;
        return output.cut;
    }, nullptr);
    return output;
}
