// The only place that knows the operating system. Everything else calls
// these functions and is the same on every system.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The file arguments as UTF-8, after the system's wildcard expansion.
std::vector<std::string> arguments(int argc, char** argv);

// The executable's full path; false when the system cannot give it.
bool ownPath(std::string& path);
char pathSeparator();
bool changeDirectory(const std::string& folder);
// The full path of a relative name that names an existing file or folder
// from the working directory; any other name unchanged.
std::string fullPathIfExists(const std::string& name);
// Makes the tools folder the first place where bare tool names are looked up.
void putToolsFolderFirst(const std::string& folder);

std::string environmentVariable(const char* name);  // "" when unset
// Whether standard input is a terminal or console that a person answers.
bool inputIsConsole();
void sleepMilliseconds(int milliseconds);

void setTitle(const std::string& title);
void setTextAttribute(int attribute);
void print(std::string_view text);
void printError(std::string_view text);
// One key: on a terminal or console at once, without Enter and unechoed;
// otherwise one character of the input. EOF at its end.
int readKey();
// One line typed at standard input, line break removed; false at its end.
bool readLine(std::string& line);

// Runs a command line through the system's interpreter; the exit status.
int run(const std::string& commandLine);
// Runs a command line and hands each line of its output, line break removed,
// to onLine until it returns true. The exit status as run() gives it, or -1
// when the command cannot be started.
int readLines(const std::string& commandLine,
              const std::function<bool(const std::string&)>& onLine);
// Whether a status from run() or readLines() says that the command's program
// was not found or could not be started (the interpreter's own status for it).
bool notFound(int status);

// A new, empty folder of this process's own for temporary files; "" when
// none can be made. removeFolder takes it away with all it holds.
std::string makeTemporaryFolder();
void removeFolder(const std::string& folder);
// The file's bytes, up to limit; false when it cannot be read.
bool readFile(const std::string& path, std::string& bytes, size_t limit = std::string::npos);
// A path inside a folder.
std::string pathIn(const std::string& folder, const std::string& name);

// Texts that differ per interpreter.
std::string tool(const char* name);     // ".\adb" / "./adb"
std::string toolExe(const char* name);  // ".\adb.exe" / "./adb"
std::string quote(const std::string& argument);
// Whether quote() hands the argument to the interpreter and on to the tool
// unchanged; a command must not be built from one that it does not.
bool passesUnchanged(const std::string& argument);
std::string asWritten(const std::string& text);  // handed to the tool as it stands
const char* discardOutput();
const char* mergeErrors();                      // standard error into the output
std::string lookup(const char* name);            // status 0 when found
std::string interactiveShell();
// A path as a console tool prints it into a pipe.
std::string asListed(const std::string& path);

// cmd's rules, pure so that they are tested on every system: whether an
// argument passes between double quotes, and the quoted argument.
bool passesCmdQuotes(std::string_view argument);
std::string cmdQuote(std::string_view argument);

}  // namespace platform
