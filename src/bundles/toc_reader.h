#pragma once

#include <string>
#include <vector>

#include "targeting.h"
#include "util/result.h"

// The parts of bundletool's toc.pb (a BuildApksResult) that choosing APKs needs.

enum class TocApkKind { Split, Standalone, Other };  // Other: instant, system, archive, ...

struct TocApk {
    std::string path;  // entry path in the archive
    TocApkKind kind = TocApkKind::Other;
    std::string splitId;  // "" for the base module's master split
    bool isMasterSplit = false;
    Targeting targeting;
};

enum TocDelivery { kUnknownDelivery = 0, kInstallTime = 1, kOnDemand = 2, kFastFollow = 3 };

struct TocModule {
    std::string name;  // "base" for the base module
    int deliveryType = kUnknownDelivery;
    bool onDemandDeprecated = false;
    std::vector<TocApk> apks;
};

struct TocVariant {
    Targeting targeting;  // abi, density and sdk only
    bool requiresSdkRuntime = false;
    std::vector<TocModule> modules;
};

struct Toc {
    std::vector<TocVariant> variants;
};

// Reads the protobuf wire format; unknown fields are skipped. The reason in
// plain words when the bytes are damaged; never reads past them.
Result<Toc> readToc(const std::string& bytes);
