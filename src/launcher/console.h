#pragma once

#include <string>
#include <vector>

void setWindowTitle(const std::string& title);
void set_text_color(int attribute);
void showlogo();
void showname();
// "\nPress any key to exit..." and one key.
void pausePrompt();

const std::vector<std::string>& logoRows();
const std::vector<std::string>& nameRows();
