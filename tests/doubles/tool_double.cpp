// A test double of the outside tools (adb, fastboot, ...). It takes its
// role from its own file name, appends one line per call to the log named
// by VANTREL_DOUBLE_LOG:
//   name<TAB>hex(arg1) hex(arg2) ...<TAB>hex(raw command line, Windows only)<TAB>hex(cwd)<TAB>hex(parent)
// (parent: the file name of the program that started it)
// and answers by the first line of the file VANTREL_DOUBLE_RULES,
//   status<TAB>text<TAB>output[<TAB>milliseconds]
// (a negative status -N sends signal N to its whole process group instead,
// as a terminal does on Ctrl-C; on Windows -2 is Ctrl-C to every process of
// the console, when there is one)
// whose text occurs in "name arg1 arg2 ..."; output may hold \n and \t. With
// milliseconds it first waits that long (on Windows through Ctrl-C), and
// then logs the call once more, as "name returned", before it answers.
// Without a matching rule it prints nothing and exits 0; "adb devices -l"
// then lists one phone on USB, ready.
// With VANTREL_DEVICE naming a folder, adb acts on it as the device's
// storage when it succeeds: "push SRC DST" copies (a folder with all it
// holds; several sources, or DST ending with '/', into the folder DST),
// "shell stat -c '%s %A %n' PATH..." gives the sizes, "pull -- SRC DST"
// copies from it (and fails as adb does when SRC is missing), "shell rm PATH"
// removes, "install-multiple APK..." copies each APK to data/app/ (and
// fails as adb does when one is missing).
//
// Wine's own where does not work and its 7za is not a Windows program, so
// two more roles stand in for them (they ignore the rules):
//   7za l [SWITCHES] ARCHIVE
//                      lists a ZIP archive's entries as 7-Zip does; with -slt
//                      the technical listing, a block per entry, "Path = NAME"
//                      first; with -ba without the header
//   7za e -so [SWITCHES] ARCHIVE @LIST
//   7za e -so [SWITCHES] ARCHIVE NAME
//                      writes the stored entries that the list file names
//                      (UTF-8, a name a line, quotes around it taken off), or
//                      the one named, to standard output; a name the archive
//                      lacks gives nothing, as 7-Zip does
//   where NAME         finds NAME in the working directory, then along PATH
// 7-Zip on Windows shows entry names with backslashes, in the OEM code page
// unless -sccUTF-8 asks for UTF-8.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <tlhelp32.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out.empty() ? "-" : out;
}

std::string roleOf(std::string path) {
    size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos) path.erase(0, slash + 1);
    size_t dot = path.rfind('.');
    if (dot != std::string::npos && dot > 0) path.erase(dot);
    return path;
}

std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 't')) {
            out += text[i + 1] == 'n' ? '\n' : '\t';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

const char* const kOnePhone =
    "List of devices attached\n"
    "FAKE0001               device usb:1-1 product:fakeprod model:Fake_Phone device:fakedev transport_id:1\n\n";

void appendToLog(const char* log, const std::string& record);

// The rule's text, output and wait answer the call: its status.
int answer(const std::string& call, const std::string& role, const std::string& rest) {
    const char* rules = std::getenv("VANTREL_DOUBLE_RULES");
    std::ifstream in(rules ? rules : "", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        size_t tab1 = line.find('\t');
        if (tab1 == std::string::npos) continue;
        size_t tab2 = line.find('\t', tab1 + 1);
        std::string text = line.substr(tab1 + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab1 - 1);
        if (call.find(text) == std::string::npos) continue;
        if (tab2 != std::string::npos) {
            std::string output = line.substr(tab2 + 1);
            size_t tab3 = output.find('\t');
            if (tab3 != std::string::npos) {
#ifdef _WIN32
                // Through Ctrl-C too, as a tool that finishes its step first.
                SetConsoleCtrlHandler(nullptr, TRUE);
#endif
                std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(output.c_str() + tab3 + 1)));
                if (const char* log = std::getenv("VANTREL_DOUBLE_LOG")) appendToLog(log, role + " returned" + rest);
                output.erase(tab3);
            }
            output = unescape(output);
            std::fwrite(output.data(), 1, output.size(), stdout);
        }
        return std::atoi(line.substr(0, tab1).c_str());
    }
    if (call == "adb devices -l") std::fputs(kOnePhone, stdout);
    return 0;
}

#ifdef _WIN32
std::string utf8(const wchar_t* text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring wide(const std::string& text) {
    int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(size > 0 ? size - 1 : 0, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
    return out;
}

// Console programs write into a pipe in the OEM code page.
std::string asPrinted(const std::string& text) {
    std::wstring w = wide(text);
    if (w.empty()) return {};
    int size = WideCharToMultiByte(CP_OEMCP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_OEMCP, 0, w.data(), static_cast<int>(w.size()), out.data(), size, nullptr, nullptr);
    return out;
}

fs::path pathOf(const std::string& text) { return fs::path(wide(text)); }

// Appends with FILE_APPEND_DATA, so that the two sides of a pipe never
// write over each other's line.
void appendToLog(const char* log, const std::string& record) {
    HANDLE file = CreateFileW(wide(log).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written;
    WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
}
#else
std::string asPrinted(const std::string& text) { return text; }

fs::path pathOf(const std::string& text) { return fs::path(text); }

void appendToLog(const char* log, const std::string& record) {
    if (FILE* out = std::fopen(log, "ab")) {
        std::fwrite(record.data(), 1, record.size(), out);
        std::fclose(out);
    }
}
#endif

// The file name of the program that started this one.
std::string parentName() {
#ifdef _WIN32
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return "";
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    DWORD parent = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
    }
    std::string name;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == parent) name = utf8(entry.szExeFile);
    }
    CloseHandle(snapshot);
    return name;
#else
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/" + std::to_string(getppid()) + "/exe", error);
    return error ? "" : exe.filename().string();
#endif
}

void out(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }
void err(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }

std::string fileNameOf(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The APKs of an install-multiple, its options left out.
std::vector<std::string> apksOf(const std::vector<std::string>& words) {
    std::vector<std::string> apks;
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "--user") ++i;
        else if (words[i].rfind('-', 0) != 0) apks.push_back(words[i]);
    }
    return apks;
}

// A word of the device's shell between single quotes, as the program
// quotes each one ('\'' for a quote).
std::string deviceWord(const std::string& word) {
    if (word.size() < 2 || word.front() != '\'' || word.back() != '\'') return word;
    std::string text;
    for (size_t i = 1; i + 1 < word.size(); ++i) {
        if (word.compare(i, 4, "'\\''") == 0) i += 3;
        text += word[i];
    }
    return text;
}

// shell stat -c '%s %A %n' PATH...: "SIZE MODE PATH" for each file the
// device folder holds.
int statFiles(const std::string& device, const std::vector<std::string>& words) {
    int status = 0;
    for (size_t i = 4; i < words.size(); ++i) {
        std::string path = deviceWord(words[i]);
        std::error_code error;
        uintmax_t size = fs::file_size(pathOf(device + path), error);
        if (error) {
            err("stat: '" + path + "': No such file or directory\n");
            status = 1;
        } else {
            out(std::to_string(size) + " -rw-rw---- " + path + "\n");
        }
    }
    return status;
}

// The exit status: 1 when an APK to install or a file to pull is missing.
int actOnDevice(const std::vector<std::string>& args) {
    const char* device = std::getenv("VANTREL_DEVICE");
    if (!device) return 0;
    std::vector<std::string> words(args.begin() + 1, args.end());
    // Any server: the double is every server's one device.
    if (words.size() > 4 && words[0] == "-H" && words[2] == "-P") words.erase(words.begin(), words.begin() + 4);
    if (!words.empty() && words[0] == "-d") words.erase(words.begin());
    if (words.size() > 1 && words[0] == "-s") words.erase(words.begin(), words.begin() + 2);
    std::error_code error;
    if (words.size() >= 3 && words[0] == "push") {
        size_t first = words[1] == "--" ? 2 : 1;
        std::string target = words.back();
        // Into the folder DST/ with several sources, as adb does.
        bool intoFolder = words.size() - first > 2 || target.back() == '/';
        for (size_t i = first; i + 1 < words.size(); ++i) {
            fs::path copy = pathOf(device + target + (intoFolder ? "/" + fileNameOf(words[i]) : ""));
            fs::create_directories(copy.parent_path(), error);
            fs::copy(pathOf(words[i]), copy, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
        }
    } else if (words.size() == 4 && words[0] == "pull" && words[1] == "--") {
        if (!fs::copy_file(pathOf(device + words[2]), pathOf(words[3]), fs::copy_options::overwrite_existing, error)) {
            err("adb: error: failed to stat remote object '" + words[2] + "': No such file or directory\n");
            return 1;
        }
    } else if (words.size() > 4 && words[0] == "shell" && words[1] == "stat" && words[2] == "-c") {
        return statFiles(device, words);
    } else if (words.size() == 3 && words[0] == "shell" && words[1] == "rm") {
        fs::remove(pathOf(device + words[2]), error);
    } else if (!words.empty() && words[0] == "install-multiple") {
        std::vector<std::string> apks = apksOf(words);
        for (const std::string& apk : apks) {
            if (!fs::is_regular_file(pathOf(apk), error)) {
                err("adb: failed to stat " + asPrinted(apk) + ": No such file or directory\n");
                return 1;
            }
        }
        fs::path folder = pathOf(std::string(device) + "/data/app");
        fs::create_directories(folder, error);
        for (const std::string& apk : apks)
            fs::copy_file(pathOf(apk), folder / pathOf(fileNameOf(apk)), fs::copy_options::overwrite_existing, error);
    }
    return 0;
}

uint32_t little(const std::string& bytes, size_t at, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

struct ZipEntry {
    std::string name;
    uint32_t flags = 0, method = 0, packedSize = 0, size = 0, localHeader = 0;
};

// The entries of a ZIP archive, from its central directory; false when the
// bytes are no ZIP archive.
bool zipEntries(const std::string& bytes, std::vector<ZipEntry>& entries) {
    if (bytes.size() < 22) return false;
    size_t end = bytes.size() - 22;
    size_t lowest = bytes.size() > 22 + 65535 ? bytes.size() - 22 - 65535 : 0;
    while (little(bytes, end, 4) != 0x06054b50) {
        if (end == lowest) return false;
        --end;
    }
    uint32_t count = little(bytes, end + 10, 2);
    size_t at = little(bytes, end + 16, 4);
    for (uint32_t i = 0; i < count; ++i) {
        if (at + 46 > bytes.size() || little(bytes, at, 4) != 0x02014b50) return false;
        size_t nameLength = little(bytes, at + 28, 2);
        size_t rest = nameLength + little(bytes, at + 30, 2) + little(bytes, at + 32, 2);
        if (at + 46 + nameLength > bytes.size()) return false;
        entries.push_back({bytes.substr(at + 46, nameLength), little(bytes, at + 8, 2), little(bytes, at + 10, 2),
                           little(bytes, at + 20, 4), little(bytes, at + 24, 4), little(bytes, at + 42, 4)});
        at += 46 + rest;
    }
    return true;
}

// 7-Zip shows and writes entry names with the system's separator.
std::string osName(std::string name) {
#ifdef _WIN32
    std::replace(name.begin(), name.end(), '/', '\\');
#endif
    return name;
}

bool sameEntry(const std::string& asked, const std::string& name) { return osName(asked) == osName(name); }

// Opens the archive as 7-Zip does, printing its header up to the line that
// names what it does ("Listing archive: ..."); false, with 7-Zip's error
// texts and status 2, when it is missing or no ZIP archive.
bool openArchive(const std::string& archive, const std::string& doing, std::string& bytes,
                 std::vector<ZipEntry>& entries, bool header = true) {
    std::string shown = asPrinted(archive);
    if (header)
        out("\n7-Zip (a) 24.08 (x64) : Copyright (c) 1999-2024 Igor Pavlov : 2024-08-11\n\n"
            "Scanning the drive for archives:\n");
    std::ifstream in(pathOf(archive), std::ios::binary);
    if (!in) {
        err("\nERROR: The system cannot find the file specified.\n" + shown +
            "\n\n\n\nSystem ERROR:\nThe system cannot find the file specified.\n");
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (header)
        out("1 file, " + std::to_string(bytes.size()) + " bytes\n\n" + doing + " archive: " + shown + "\n" +
            (doing == "Listing" ? "\n" : ""));
    if (!zipEntries(bytes, entries)) {
        if (header) out("\nErrors: 1\n");
        err("\nERROR: " + shown + " : " + shown + "\nOpen ERROR: Cannot open the file as [zip] archive\n\n\nERRORS:\nIs not archive\n\n");
        return false;
    }
    if (header) out("--\nPath = " + shown + "\nType = zip\nPhysical Size = " + std::to_string(bytes.size()) + "\n\n");
    return true;
}

bool isFolder(const ZipEntry& entry) { return !entry.name.empty() && entry.name.back() == '/'; }

std::string shownName(const ZipEntry& entry, bool utf8 = false) {
    std::string name = osName(isFolder(entry) ? entry.name.substr(0, entry.name.size() - 1) : entry.name);
    return utf8 ? name : asPrinted(name);
}

bool hasSwitch(const std::vector<std::string>& args, const std::string& name) {
    return std::find(args.begin() + 2, args.end(), name) != args.end();
}

// 7-Zip's listing, a line per entry, or with -slt (technical) a block per
// entry after a line of dashes (without the header and the dashes: -ba).
int list(const std::vector<std::string>& args) {
    const std::string& archive = args.back();
    bool header = !hasSwitch(args, "-ba"), utf8 = hasSwitch(args, "-sccUTF-8");
    std::string bytes;
    std::vector<ZipEntry> entries;
    if (!openArchive(archive, "Listing", bytes, entries, header)) return 2;
    if (hasSwitch(args, "-slt")) {
        if (header) out("----------\n");
        for (const ZipEntry& e : entries) {
            out("Path = " + shownName(e, utf8) + "\nFolder = " + (isFolder(e) ? "+" : "-") + "\nSize = " +
                std::to_string(e.size) + "\nPacked Size = " + std::to_string(e.packedSize) +
                "\nModified = 2024-04-18 12:00:00\nEncrypted = " + ((e.flags & 1) ? "+" : "-") +
                "\nMethod = " + (e.method == 0 ? "Store" : "Deflate") + "\n\n");
        }
        return 0;
    }
    out("   Date      Time    Attr         Size   Compressed  Name\n"
        "------------------- ----- ------------ ------------  ------------------------\n");
    for (const ZipEntry& e : entries) {
        out(std::string("2024-04-18 12:00:00 ") + (isFolder(e) ? "D...." : ".....") + "            1            1  " +
            shownName(e) + "\n");
    }
    out("------------------- ----- ------------ ------------  ------------------------\n"
        "2024-04-18 12:00:00                  1            1  " + std::to_string(entries.size()) + " files\n");
    return 0;
}

// The bytes of a stored entry; false for another method.
bool entryBytes(const std::string& bytes, const ZipEntry& entry, std::string& data) {
    size_t at = entry.localHeader;
    if (at + 30 > bytes.size() || little(bytes, at, 4) != 0x04034b50) return false;
    size_t start = at + 30 + little(bytes, at + 26, 2) + little(bytes, at + 28, 2);
    if (entry.method != 0 || start + entry.size > bytes.size()) {
        err("ERROR: Unsupported Method : " + shownName(entry) + " (this double extracts stored entries only)\n");
        return false;
    }
    data = bytes.substr(start, entry.size);
    return true;
}

// The names of a list file, as 7-Zip reads them: a line each, blanks at its
// ends and quotes around it taken off.
std::vector<std::string> listedNames(const std::string& listFile) {
    std::ifstream in(pathOf(listFile), std::ios::binary);
    std::vector<std::string> names;
    std::string line;
    while (std::getline(in, line)) {
        size_t first = line.find_first_not_of(" \t\r"), last = line.find_last_not_of(" \t\r");
        if (first == std::string::npos) continue;
        line = line.substr(first, last + 1 - first);
        if (line.size() >= 2 && line.front() == '"' && line.back() == '"') line = line.substr(1, line.size() - 2);
        names.push_back(line);
    }
    return names;
}

// 7za e -so [switches] ARCHIVE @LIST (or NAME): the named entries, one
// after the other, on standard output.
int extract(const std::vector<std::string>& args) {
    std::string archive;
    std::vector<std::string> names;
    for (size_t i = 2; i < args.size(); ++i) {
        if (args[i].rfind('@', 0) == 0) names = listedNames(args[i].substr(1));
        else if (args[i].rfind('-', 0) == 0) continue;
        else if (archive.empty()) archive = args[i];
        else names.push_back(args[i]);
    }
    std::string bytes, data;
    std::vector<ZipEntry> entries;
    if (!openArchive(archive, "Extracting", bytes, entries, false)) return 2;
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    for (const ZipEntry& entry : entries) {
        if (std::find_if(names.begin(), names.end(), [&](const std::string& n) { return sameEntry(n, entry.name); }) ==
            names.end())
            continue;
        if (!entryBytes(bytes, entry, data)) return 2;
        out(data);
    }
    return 0;
}

std::vector<std::string> splitList(const char* text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    for (const char* c = text ? text : ""; ; ++c) {
        if (*c == separator || !*c) {
            if (!part.empty()) parts.push_back(part);
            part.clear();
            if (!*c) break;
        } else {
            part += *c;
        }
    }
    return parts;
}

int where(const std::string& name) {
#ifdef _WIN32
    const char separator = ';';
#else
    const char separator = ':';
#endif
    std::vector<std::string> extensions = {""};
    for (const std::string& e : splitList(std::getenv("PATHEXT") ? std::getenv("PATHEXT") : ".COM;.EXE;.BAT;.CMD", ';'))
        extensions.push_back(e);
    std::vector<std::string> folders = {"."};
    for (const std::string& f : splitList(std::getenv("PATH"), separator)) folders.push_back(f);
    for (const std::string& folder : folders) {
        for (const std::string& extension : extensions) {
            std::error_code error;
            fs::path candidate = pathOf(folder) / pathOf(name + extension);
            if (fs::is_regular_file(candidate, error)) {
                out(asPrinted(fs::absolute(candidate, error).u8string()) + "\n");
                return 0;
            }
        }
    }
    err("INFO: Could not find files for the given pattern(s).\n");
    return 1;
}

int act(const std::string& role, const std::vector<std::string>& args, const std::string& call,
        const std::string& record) {
    if (role == "7za" && args.size() >= 3 && args[1] == "l") return list(args);
    if (role == "7za" && args.size() >= 3 && args[1] == "e") return extract(args);
    if (role == "where" && args.size() == 2) return where(args[1]);
    return answer(call, role, record);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    std::string raw;
#ifdef _WIN32
    int count = 0;
    wchar_t** wideArgs = CommandLineToArgvW(GetCommandLineW(), &count);
    args.clear();
    for (int i = 0; i < count; ++i) args.push_back(utf8(wideArgs[i]));
    raw = utf8(GetCommandLineW());
#endif
    std::string role = roleOf(args.empty() ? "" : args[0]);
    std::string record = role + "\t";
    std::string call = role;
    for (size_t i = 1; i < args.size(); ++i) {
        record += (i > 1 ? " " : "") + hex(args[i]);
        call += " " + args[i];
    }
    record += "\t" + (raw.empty() ? std::string("-") : hex(raw));
    record += "\t" + hex(fs::current_path().u8string());
    record += "\t" + hex(parentName()) + "\n";
    if (const char* log = std::getenv("VANTREL_DOUBLE_LOG")) appendToLog(log, record);
    // The record without the role, for a second one after a wait.
    int status = act(role, args, call, record.substr(role.size()));
    if (role == "adb" && status == 0) status = actOnDevice(args);
    std::fflush(stdout);
    if (status < 0) {
#ifdef _WIN32
        // Ctrl-C as the console gives it: to every process that shares it,
        // this one ending as Windows ends it (Wine's own handler exits with 0).
        SetConsoleCtrlHandler([](DWORD) -> BOOL { ExitProcess(STATUS_CONTROL_C_EXIT); }, TRUE);
        if (-status == SIGINT && GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) Sleep(10000);
        std::raise(-status);
#else
        kill(0, -status);
#endif
    }
    return status;
}
