/*
 * Carries out the two Send To switches: it asks the platform layer to place or remove a shortcut
 * named kShortcutName that points at this program. It then turns the outcome into a message and a
 * status: 1 when the system has no such menu, 2 when the shortcut could not be changed, and 0
 * otherwise.
 */
#include "send_to.h"

#include <string>

#include "platform/platform.h"

namespace {

// As Explorer lists it in the menu (it hides ".lnk").
const char* const kShortcutName = "Vantrel (install on the phone)";

std::string quoted() { return std::string("\"") + kShortcutName + "\""; }

}  // namespace

int changeSendTo(bool add) {
    const char* option = add ? "--add-to-send-to" : "--remove-from-send-to";
    std::string target = platform::ownPath();
    // The same call adds or removes the shortcut, depending on add.
    platform::SendToShortcut shortcut = platform::placeSendToShortcut(kShortcutName, target, add);
    // Checked before failure: on a system without the menu the status is 1 whatever failure holds.
    if (!shortcut.menu) {
        platform::printError(std::string(option) +
                             ": Send To is part of Windows (Explorer's Send to menu); this system has none. On "
                             "Linux, the desktop entry that the vantrel package installs lets a file manager "
                             "offer \"Open with Vantrel\" for APKs and bundles.\nSee vantrel --help.\n");
        return 1;
    }
    // Status 2 when the menu exists but the shortcut could not be written or deleted.
    if (shortcut.failure) {
        platform::printError("Could not " + std::string(add ? "add " : "remove ") + quoted() +
                             (add ? " to" : " from") + " the Send To menu: " + *shortcut.failure + ".\n");
        return 2;
    }
    if (add) {
        platform::print("Added " + quoted() + " to the Send To menu: " + shortcut.path + " starts " + target +
                        ".\nIn Explorer, select files, right-click them and choose Send to > " + kShortcutName +
                        ".\n");
    } else if (shortcut.found) {
        platform::print("Removed " + quoted() + " from the Send To menu: deleted " + shortcut.path + ".\n");
    } else {
        platform::print(quoted() + " is not in the Send To menu (there is no " + shortcut.path +
                        "): nothing to remove.\n");
    }
    return 0;
}
