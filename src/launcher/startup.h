#pragma once

#include <string>

#include "util/result.h"

// Makes the tools folder beside the executable the working directory.
Failure changeToProgramDirectory();
// The folder that holds the tools, for the executable at exePath.
std::string toolsFolderOf(const std::string& exePath, char separator);
std::string titleText();
