// Who we are: shown in the window title and the batch heading.
#pragma once

inline constexpr const char* kVersion = "2.9";
inline constexpr const char* kBuildDate = "20240418";
inline constexpr const char* kLicense = "Apache-2.0";  // SPDX identifier
inline constexpr const char* kHomePage = "https://quenmora.dev/vantrel";
