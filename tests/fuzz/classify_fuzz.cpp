// Extension and route: the extension is what follows the last '.', and the
// route follows from it alone.
#include <string>

#include "check.h"
#include "installer/classify.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    std::string argument(reinterpret_cast<const char*>(data), size);
    std::string extension = "unchanged";
    bool has = extensionOf(argument, extension);
    size_t dot = argument.rfind('.');
    CHECK(has == (dot != std::string::npos && dot != 0));
    if (!has) {
        CHECK(extension == "unchanged");
        CHECK(routeOf(argument) == Route::Skip);
        return 0;
    }
    CHECK(extension.find('.') == std::string::npos);
    CHECK(argument.substr(0, argument.size() - extension.size()) + extension == argument);
    // Any text before the extension leaves the route as it is.
    CHECK(routeOf("x" + argument) == routeOf(argument));
    std::string lower;
    for (char c : extension) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    Route expected = lower == "apk"    ? Route::Apk
                     : lower == "zip"  ? Route::Zip
                     : lower == "apks" ? Route::Apks
                     : lower == "xapk" ? Route::Xapk
                     : lower == "apkm" ? Route::Apkm
                                       : Route::Other;
    CHECK(routeOf(argument) == expected);
    return 0;
}
