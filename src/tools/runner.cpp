#include "runner.h"

#include <mutex>

#include "platform/platform.h"

namespace {

// Lines of several devices never mix within a line.
std::mutex consoleLock;

// Cuts output that arrives in pieces into lines, up to the caps of a line
// and of the whole answer.
class LineSplitter {
public:
    explicit LineSplitter(const LineHandler& onLine) : onLine_(onLine) {}

    // False once a cap is passed: no more is read, and the line is not handed on.
    bool add(std::string_view piece) {
        read_ += piece.size();
        size_t start = 0;
        for (size_t end = piece.find('\n'); end != std::string_view::npos; end = piece.find('\n', start)) {
            if (!keep(piece.substr(start, end - start))) return false;
            if (carriageReturns_ && !partial_.empty() && partial_.back() == '\r') partial_.pop_back();
            onLine_(partial_);
            partial_.clear();
            start = end + 1;
        }
        return keep(piece.substr(start)) && read_ <= kLongestAnswer;
    }

    // The last line, when the output does not end with a line break.
    void end() {
        if (!partial_.empty()) onLine_(partial_);
    }

private:
    bool keep(std::string_view part) {
        if (partial_.size() + part.size() > kLongestLine) return false;
        partial_.append(part);
        return true;
    }

    const LineHandler& onLine_;
    bool carriageReturns_ = platform::toolLineBreak()[0] == '\r';
    std::string partial_;
    size_t read_ = 0;
};

}  // namespace

int ToolRunner::run(const std::string& commandLine) {
    if (tag_.empty()) return told(platform::run(commandLine));
    return runWatching(commandLine, [](const std::string&) {});
}

// Through a pipe, line by line, so that the lines are seen; the user reads
// the same text as when the tool writes to the console itself.
int ToolRunner::runWatching(const std::string& commandLine, const LineHandler& onLine) {
    return eachLine(commandLine + " " + platform::mergeErrors(), [&](const std::string& line) {
        say(line + "\n");
        onLine(line);
    });
}

int ToolRunner::runQuietly(const std::string& commandLine) { return told(platform::run(commandLine)); }

int ToolRunner::eachLine(const std::string& commandLine, const LineHandler& onLine) {
    LineSplitter lines(onLine);
    bool tooLong = false;
    int status = platform::readOutput(commandLine, [&](std::string_view piece) {
        tooLong = !lines.add(piece);
        return tooLong;
    });
    if (tooLong) return told(kAnswerTooLong);
    lines.end();
    return told(status);
}

int ToolRunner::eachPiece(const std::string& commandLine, const PieceHandler& onPiece) {
    return told(platform::readOutput(commandLine, onPiece));
}

Output ToolRunner::output(const std::string& commandLine, size_t limit) {
    Output output;
    output.status = told(platform::readOutput(commandLine, [&](std::string_view piece) {
        size_t room = limit - output.bytes.size();
        output.bytes.append(piece.substr(0, room));
        output.cut = piece.size() > room;
        return output.cut;
    }));
    return output;
}

// A command that the interpreter would not take never ran, and one that
// answered without end was ended: the user is told.
int ToolRunner::told(int status) {
    if (status == platform::kTooLong)
        sayError(std::string("A command line would be longer than ") + platform::commandLineLimit() +
                 ", so it was not run.\n");
    if (status == kAnswerTooLong)
        sayError("A tool answered with more than any real answer holds (a line over 256 KiB, or over 64 MiB in "
                 "all), so it was stopped and its answer was not used.\n");
    return status;
}

void ToolRunner::say(const std::string& text) {
    if (tag_.empty()) return platform::print(text);
    std::lock_guard<std::mutex> hold(consoleLock);
    pending_ += text;
    size_t end = pending_.rfind('\n');
    if (end == std::string::npos) return;
    std::string lines;
    size_t start = 0;
    while (start <= end) {
        size_t next = pending_.find('\n', start);
        // A tag alone on a line tells nothing: empty lines are left out.
        if (next > start) lines += tag_ + pending_.substr(start, next + 1 - start);
        start = next + 1;
    }
    pending_.erase(0, end + 1);
    platform::print(lines);
}

// With a shared console the tools' errors go with their output (run()
// merges them), so this one does too.
void ToolRunner::sayError(const std::string& text) {
    if (tag_.empty()) return platform::printError(text);
    say(text);
}

void ToolRunner::finish() {
    if (!pending_.empty()) say("\n");
}
