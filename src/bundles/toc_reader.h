#pragma once

#include <string>
#include <vector>

#include "targeting.h"
#include "util/result.h"

// The parts of bundletool's toc.pb (a BuildApksResult) that choosing APKs needs.

enum class TocApkKind { Split, Standalone, AssetSlice, Other };  // Other: instant, system, archive, ...

struct TocApk {
    std::string path;  // entry path in the archive
    TocApkKind kind = TocApkKind::Other;
    std::string splitId;  // "" for the base module's master split; an asset slice's names its pack
    bool isMasterSplit = false;
    Targeting targeting;
};

enum TocDelivery { kUnknownDelivery = 0, kInstallTime = 1, kOnDemand = 2, kFastFollow = 3 };

// A feature module, or an asset pack.
struct TocModule {
    std::string name;  // "base" for the base module
    int deliveryType = kUnknownDelivery;
    bool onDemandDeprecated = false;  // old sets say on demand so
    std::vector<std::string> dependencies;
    ModuleConditions conditions;  // a conditional module's
    std::vector<TocApk> apks;
};

struct TocVariant {
    Targeting targeting;  // abi, density, sdk and texture format only
    bool requiresSdkRuntime = false;
    std::vector<TocModule> modules;
};

struct Toc {
    std::vector<TocVariant> variants;
    std::vector<TocModule> assetPacks;  // each with its slices
    int defaultDeviceTier = 0;          // the set's default, else 0
};

// Reads the protobuf wire format; unknown fields are skipped. The reason in
// plain words when the bytes are damaged; never reads past them.
Result<Toc> readToc(const std::string& bytes);
