#include "device_console.h"

#include <mutex>

#include "platform/platform.h"

namespace {

// Lines of several devices never mix within a line.
std::mutex consoleLock;

// A tool that did not run at all is said where its errors would have
// stood, and so is one that answered without end.
int told(DeviceConsole& console, int status, const std::string& whyNot) {
    if (status == platform::kTooLong)
        console.sayError(std::string("A command line would be longer than ") + platform::commandLineLimit() +
                         ", so it was not run.\n");
    else if (status == platform::kNotStarted)
        console.sayError("Could not start " + whyNot + ".\n");
    else if (status == kAnswerTooLong)
        console.sayError(kAnswerCut);
    return status;
}

}  // namespace

void Console::say(const std::string& text) {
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

// With a shared console the tools' errors go with their output, so this
// one does too.
void Console::sayError(const std::string& text) {
    if (tag_.empty()) return platform::printError(text);
    say(text);
}

void Console::finish() {
    if (!pending_.empty()) say("\n");
}

void DeviceConsole::sayBlackOnWhite(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) say(line + "\n");
}

// The colours end before each line break, so that no line beyond is painted.
void Console::sayBlackOnWhite(const std::vector<std::string>& lines) {
    if (!tag_.empty()) return DeviceConsole::sayBlackOnWhite(lines);
    for (const std::string& line : lines) {
        platform::setTextColor(platform::TextColor::BlackOnWhite);
        platform::print(line);
        platform::setTextColor(platform::TextColor::Normal);
        platform::print("\n");
    }
}

// Keys typed before the question showed are no answer to it; those typed
// after a line that did not fit still are.
std::optional<std::string> Console::ask(const Question& question) {
    platform::discardTypedKeys();
    while (true) {
        platform::print(question.text);
        std::string line;
        if (!platform::readLine(line)) {
            platform::print("\n");
            return std::nullopt;
        }
        if (!question.fits || question.fits(line)) return line;
        platform::print(question.hint);
    }
}

bool askYes(DeviceConsole& console, const std::string& question) {
    std::optional<std::string> answer = console.ask({question, {}, ""});
    return answer == "y" || answer == "Y" || answer == "yes";
}

int show(Runner& tools, DeviceConsole& console, const ToolCall& call) {
    if (console.shared()) return watch(tools, console, call, [](const std::string&) {});
    std::string whyNot;
    return told(console, tools.run(call, Taken::Console, nullptr, &whyNot), whyNot);
}

// Through a pipe, line by line, so that the lines are seen; the user reads
// the same text as when the tool writes to the console itself.
int watch(Runner& tools, DeviceConsole& console, const ToolCall& call, const LineHandler& onLine) {
    LineHandler showAndHandOn = [&](const std::string& line) {
        console.say(line + "\n");
        onLine(line);
    };
    std::string whyNot;
    return told(console, readLines(tools, call, Taken::ReadWithErrors, showAndHandOn, &whyNot), whyNot);
}
