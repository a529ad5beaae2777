// The file name is the end of the path after its last separator: it holds
// no separator, and the path ends with it.
#include <string>

#include "check.h"
#include "util/text.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    std::string path(reinterpret_cast<const char*>(data), size);
    for (char separator : {'/', '\\'}) {
        std::string name = fileNameOf(path, std::string(1, separator));
        CHECK(name.find(separator) == std::string::npos);
        CHECK(name.size() <= path.size());
        CHECK(path.compare(path.size() - name.size(), name.size(), name) == 0);
        bool whole = path.find(separator) == std::string::npos;
        CHECK(whole ? name == path : path[path.size() - name.size() - 1] == separator);
    }
    return 0;
}
