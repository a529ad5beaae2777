#include "console.h"

#include "platform/platform.h"

// "quenmora" and "Vantrel" in FIGlet's standard font; the logo has one blank
// column at the left, and a bottom row only where a letter descends.
const std::vector<std::string>& logoRows() {
    static const std::vector<std::string> rows = {
        R"(                                                   )",
        R"(   __ _ _   _  ___ _ __  _ __ ___   ___  _ __ __ _ )",
        R"(  / _` | | | |/ _ \ '_ \| '_ ` _ \ / _ \| '__/ _` |)",
        R"( | (_| | |_| |  __/ | | | | | | | | (_) | | | (_| |)",
        R"(  \__, |\__,_|\___|_| |_|_| |_| |_|\___/|_|  \__,_|)",
        R"(     |_|                                           )",
    };
    return rows;
}

const std::vector<std::string>& nameRows() {
    static const std::vector<std::string> rows = {
        R"(__     __          _            _ )",
        R"(\ \   / /_ _ _ __ | |_ _ __ ___| |)",
        R"( \ \ / / _` | '_ \| __| '__/ _ \ |)",
        R"(  \ V / (_| | | | | |_| | |  __/ |)",
        R"(   \_/ \__,_|_| |_|\__|_|  \___|_|)",
    };
    return rows;
}

namespace {

void show(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows) text += row + "\n";
    platform::print(text + "\n");
}

}  // namespace

void showLogo() { show(logoRows()); }

void showName() { show(nameRows()); }

// Keys typed while the batch ran would end the pause before the summary
// could be read.
void pausePrompt() {
    platform::discardTypedKeys();
    platform::print("\nPress any key to exit...");
    platform::readKey();
}
