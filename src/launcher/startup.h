#pragma once

#include <string>

// Makes the tools folder beside the executable the working directory, or
// ends the process with status 1.
void changeToProgramDirectory();
// The folder that holds the tools, for the executable at exePath.
std::string toolsFolderOf(const std::string& exePath, char separator);
std::string titleText();
