// The phones this computer's adb has paired with: the guids that adb keeps
// in adb_known_hosts.pb in the .android folder of the user's home. The file
// is read like anything a stranger could have written: bounded, and any
// fault in it means that no phone is known.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// More than adb writes for thousands of phones.
inline constexpr size_t kLongestKnownHosts = 1 << 20;

// The guids of "AdbKnownHosts { repeated HostInfo host_infos = 1; }",
// "HostInfo { string guid = 1; }"; none when the bytes are no such message.
std::vector<std::string> parseKnownHosts(std::string_view bytes);
// The guids of this computer's file; none when it is missing, unreadable,
// malformed or longer than kLongestKnownHosts.
std::vector<std::string> knownHosts();
