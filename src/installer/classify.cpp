/*
 * Sorts a command-line file argument into a route by the text after its last dot, lowercased
 * first; an argument with no usable extension is skipped.
 */
#include "classify.h"

#include "util/text.h"

bool extensionOf(const std::string& argument, std::string& extension) {
    size_t dot = argument.rfind('.');
    // A dot at position 0, as in ".apk" alone, counts as no extension.
    if (dot == std::string::npos || dot == 0) return false;
    extension = argument.substr(dot + 1);
    return true;
}

Route routeOf(const std::string& argument) {
    std::string extension;
    if (!extensionOf(argument, extension)) return Route::Skip;
    extension = lowerCase(extension);
    if (extension == "apk") return Route::Apk;
    if (extension == "zip") return Route::Zip;
    if (extension == "apks") return Route::Apks;
    if (extension == "xapk") return Route::Xapk;
    if (extension == "apkm") return Route::Apkm;
    return Route::Other;
}

bool isBundle(Route route) { return route == Route::Apks || route == Route::Xapk || route == Route::Apkm; }
