// vantrel --add-to-send-to and --remove-from-send-to: Windows' Send To menu.
#pragma once

// Puts (add) or takes away the shortcut to this program in the Send To menu
// and says what it did and where; the exit status: 0, 1 on a system without
// that menu, 2 when the shortcut could not be made or removed.
int changeSendTo(bool add);
