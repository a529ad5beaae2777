// Files for a route to push, in a temporary folder of their own.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "installer/file_argument.h"
#include "platform/platform.h"

// Files on disk: name i holds i + 1 bytes.
struct Files {
    explicit Files(size_t count) {
        for (size_t i = 0; i < count; ++i) {
            std::string name = "p" + std::to_string(i);
            all.push_back({platform::pathIn(folder, name), name});
            std::ofstream(all.back().path, std::ios::binary) << std::string(i + 1, 'x');
            devicePaths.push_back("/sdcard/" + name);
        }
    }
    ~Files() { platform::removeTemporaryFolder(folder); }

    std::string folder = platform::makeTemporaryFolder().value;
    std::vector<FileArgument> all;
    std::vector<std::string> devicePaths;
};
