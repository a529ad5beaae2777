// A test double of the outside tools (adb, fastboot, ...). It takes its
// role from its own file name, appends one line per call to the log named
// by VANTREL_DOUBLE_LOG:
//   name<TAB>hex(arg1) hex(arg2) ...<TAB>hex(raw command line, Windows only)<TAB>hex(cwd)
// and answers by the first line of the file VANTREL_DOUBLE_RULES,
//   status<TAB>text<TAB>output
// (a negative status -N sends signal N to its whole process group instead,
// as a terminal does on Ctrl-C)
// whose text occurs in "name arg1 arg2 ..."; output may hold \n.
// Without a matching rule it prints nothing and exits 0.
// With VANTREL_DEVICE naming a folder, adb acts on it as the device's
// storage when it succeeds: "push SRC DST" copies, "shell rm PATH" removes.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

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
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

int answer(const std::string& call) {
    const char* rules = std::getenv("VANTREL_DOUBLE_RULES");
    if (!rules) return 0;
    std::ifstream in(rules, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        size_t tab1 = line.find('\t');
        if (tab1 == std::string::npos) continue;
        size_t tab2 = line.find('\t', tab1 + 1);
        std::string text = line.substr(tab1 + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab1 - 1);
        if (call.find(text) == std::string::npos) continue;
        if (tab2 != std::string::npos) {
            std::string output = unescape(line.substr(tab2 + 1));
            std::fwrite(output.data(), 1, output.size(), stdout);
        }
        return std::atoi(line.substr(0, tab1).c_str());
    }
    return 0;
}

#ifdef _WIN32
std::string utf8(const wchar_t* text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}
#endif

void actOnDevice(const std::vector<std::string>& args) {
    const char* device = std::getenv("VANTREL_DEVICE");
    if (!device) return;
    std::vector<std::string> words(args.begin() + 1, args.end());
    if (!words.empty() && words[0] == "-d") words.erase(words.begin());
    namespace fs = std::filesystem;
    std::error_code error;
    if (words.size() == 3 && words[0] == "push") {
        fs::path target = fs::u8path(device + words[2]);
        fs::create_directories(target.parent_path(), error);
        fs::copy_file(fs::u8path(words[1]), target, fs::copy_options::overwrite_existing, error);
    } else if (words.size() == 3 && words[0] == "shell" && words[1] == "rm") {
        fs::remove(fs::u8path(device + words[2]), error);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    std::string raw;
#ifdef _WIN32
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    args.clear();
    for (int i = 0; i < count; ++i) args.push_back(utf8(wide[i]));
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
    record += "\t" + hex(std::filesystem::current_path().u8string()) + "\n";
    if (const char* log = std::getenv("VANTREL_DOUBLE_LOG")) {
        if (FILE* out = std::fopen(log, "ab")) {
            std::fwrite(record.data(), 1, record.size(), out);
            std::fclose(out);
        }
    }
    int status = answer(call);
    if (role == "adb" && status == 0) actOnDevice(args);
    std::fflush(stdout);
    if (status < 0) {
#ifdef _WIN32
        std::raise(-status);
#else
        kill(0, -status);
#endif
    }
    return status;
}
