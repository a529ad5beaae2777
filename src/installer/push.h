#pragma once

#include <string>

// The name after the last path separator; the whole path when there is none.
std::string fileNameOf(const std::string& path, char separator);
// Copies the file to /sdcard/ under its own name; false when adb failed.
bool adb_push_file_to_sdcard(const std::string& path);
