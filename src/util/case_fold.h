// Names as Android's shared storage compares them.
#pragma once

#include <string>
#include <string_view>

// The path with each of its names ('/' apart) as the Linux kernel's utf8
// casefold compares names in a folder that ignores case (ext4 and f2fs; the
// shared storage of Android): canonically decomposed (NFD), default-ignorable
// characters (a soft hyphen, a zero-width joiner) left out, and with full
// case folding. Two names that give the same text are one name there:
// "Report.txt" and "REPORT.TXT", "Straße" and "STRASSE", "café" with its
// accent as a letter of its own and as a mark after the "e". A name that is
// not valid UTF-8 stays as it is, byte for byte, as the kernel then compares it.
std::string caseFolded(std::string_view path);
// The same without the case folding: two names that give the same text
// differ only in how their letters are encoded, never in letter case.
std::string normalized(std::string_view path);
