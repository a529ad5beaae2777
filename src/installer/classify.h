#pragma once

#include <string>

enum class Route { Skip, Apk, Zip, Apks, Xapk, Apkm, Other };

// A split-APK bundle, installed as one app.
bool isBundle(Route route);

// The text after the last '.', or nothing when the argument has no usable one.
bool extensionOf(const std::string& argument, std::string& extension);
Route routeOf(const std::string& argument);
