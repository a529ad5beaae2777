#pragma once

#include <string>
#include <vector>

// The banners, in FIGlet's standard font.
void showLogo();
void showName();
// Forgets the keys typed during the batch, then "\nPress any key to exit..."
// and one key.
void pausePrompt();

const std::vector<std::string>& logoRows();
const std::vector<std::string>& nameRows();
