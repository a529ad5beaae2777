#pragma once

#include <string>
#include <vector>

// The banners, in FIGlet's standard font.
void showLogo();
void showName();
// "\nPress any key to exit..." and one key.
void pausePrompt();

const std::vector<std::string>& logoRows();
const std::vector<std::string>& nameRows();
