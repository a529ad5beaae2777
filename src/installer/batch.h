#pragma once

#include <string>
#include <vector>

// Installs or copies each file, prints the summary and waits for a key.
// 0, or 2 when any tool failed.
int installFiles(const std::vector<std::string>& files);
