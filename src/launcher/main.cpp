#include <string>
#include <vector>

#include "console.h"
#include "installer/batch.h"
#include "platform/platform.h"
#include "startup.h"
#include "tools/shell.h"

int main(int argc, char** argv) {
    std::vector<std::string> files = platform::arguments(argc, argv);
    changeToProgramDirectory();
    setWindowTitle(titleText());
    set_text_color(2);
    if (files.empty()) {
        showname();
        set_text_color(7);
        checkVersions();
        openShell();
        return 0;
    }
    showlogo();
    set_text_color(7);
    return installFiles(files);
}
