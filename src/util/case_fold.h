// Letter case as Android's shared storage ignores it.
#pragma once

#include <string>
#include <string_view>

// The text with each letter in the one case that Unicode's full case folding
// gives, as ext4 and f2fs compare names in a folder that ignores case (the
// shared storage of Android): "Report.txt", "REPORT.TXT" and "report.txt"
// fold alike, and so do "Straße" and "STRASSE". A byte that starts no UTF-8
// character stays as it is.
std::string caseFolded(std::string_view text);
