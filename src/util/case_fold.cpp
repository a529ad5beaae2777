#include "case_fold.h"

#include <cstdlib>

#include <utf8proc.h>

namespace {

// NFD as utf8proc_NFD makes it, with ignorables left out; no compatibility
// mappings, which the kernel does not apply.
constexpr auto kNormalizing = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE | UTF8PROC_IGNORE);

std::string mappedName(std::string_view name, utf8proc_option_t options) {
    utf8proc_uint8_t* mapped = nullptr;
    utf8proc_ssize_t length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(name.data()),
                                           static_cast<utf8proc_ssize_t>(name.size()), &mapped, options);
    if (length < 0) return std::string(name);
    std::string out(reinterpret_cast<const char*>(mapped), static_cast<size_t>(length));
    std::free(mapped);
    return out;
}

std::string mappedPath(std::string_view path, utf8proc_option_t options) {
    // Mostly as long as the path, and kept for every file pushed: room made
    // for that much at once (reserve would round it up to twice the first room).
    std::string out(path.size(), '\0');
    out.clear();
    for (size_t start = 0;;) {
        size_t end = path.find('/', start);
        out += mappedName(path.substr(start, end == std::string_view::npos ? end : end - start), options);
        if (end == std::string_view::npos) return out;
        out += '/';
        start = end + 1;
    }
}

}  // namespace

std::string caseFolded(std::string_view path) {
    return mappedPath(path, static_cast<utf8proc_option_t>(kNormalizing | UTF8PROC_CASEFOLD));
}

std::string normalized(std::string_view path) { return mappedPath(path, kNormalizing); }
