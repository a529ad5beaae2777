#pragma once

#include <string>

enum class Route { Skip, Apk, Zip, Other };

// The text after the last '.', or nothing when the argument has no usable one.
bool extensionOf(const std::string& argument, std::string& extension);
Route routeOf(const std::string& argument);
