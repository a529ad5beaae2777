#include "classify.h"

namespace {

bool equalsIgnoringCase(const std::string& text, const char* lower) {
    size_t i = 0;
    for (; i < text.size() && lower[i]; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return i == text.size() && !lower[i];
}

}  // namespace

bool extensionOf(const std::string& argument, std::string& extension) {
    size_t dot = argument.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    extension = argument.substr(dot + 1);
    return true;
}

Route routeOf(const std::string& argument) {
    std::string extension;
    if (!extensionOf(argument, extension)) return Route::Skip;
    if (equalsIgnoringCase(extension, "apk")) return Route::Apk;
    if (equalsIgnoringCase(extension, "zip")) return Route::Zip;
    if (equalsIgnoringCase(extension, "apks")) return Route::Apks;
    if (equalsIgnoringCase(extension, "xapk")) return Route::Xapk;
    if (equalsIgnoringCase(extension, "apkm")) return Route::Apkm;
    return Route::Other;
}

bool isBundle(Route route) { return route == Route::Apks || route == Route::Xapk || route == Route::Apkm; }
