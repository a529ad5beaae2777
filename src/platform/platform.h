// The only place that knows the operating system. Everything else calls
// these functions and is the same on every system.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace platform {

// The file arguments as UTF-8, after the system's wildcard expansion. They
// last as long as the program, so a batch of thousands is held once.
std::vector<std::string_view> arguments(int argc, char** argv);

// The executable's full path; "" when the system cannot give it.
std::string ownPath();
char pathSeparator();
bool changeDirectory(const std::string& folder);
// The full path of a relative name that names an existing file or folder
// from the working directory; any other name unchanged.
std::string fullPathIfExists(const std::string& name);
// Whether a file or folder of that name exists.
bool exists(const std::string& path);
bool isFolder(const std::string& path);
// The size of a file that can be opened for reading; else why not.
Result<uint64_t> readableFileSize(const std::string& path);
// Hands the file's bytes to onPiece in pieces of at most 64 KiB; why it
// could not be read to its end.
Failure readPieces(const std::string& path, const std::function<void(std::string_view)>& onPiece);
// Makes the tools folder the first place where bare tool names are looked up.
void putToolsFolderFirst(const std::string& folder);

// A closed output (its pipe's reader gone, as in "vantrel ... | head") is no
// reason to stop work half done: from now on a write to it shows nothing, and
// the batch goes on to its end.
void ignoreClosedOutput();

std::string environmentVariable(const char* name);  // "" when unset
// Whether standard input is a terminal or console that a person answers.
bool inputIsConsole();
void sleepMilliseconds(int milliseconds);

enum class TextColor { Green, Normal };

void setTitle(const std::string& title);
void setTextColor(TextColor color);
void print(std::string_view text);
void printError(std::string_view text);
// One key: on a terminal or console at once, without Enter and unechoed;
// otherwise one character of the input. EOF at its end.
int readKey();
// Forgets the keys typed so far on a terminal or console (nothing else).
void discardTypedKeys();
// One line typed at standard input, line break removed; false at its end.
bool readLine(std::string& line);

// run() and readOutput() are the only functions that start a process.
// The status of a command that could not be started at all.
inline constexpr int kNotStarted = -1;
// The status of a command not started since its line is longer than the
// interpreter takes (cmd: 8191 characters).
inline constexpr int kTooLong = -2;
// Whether the interpreter takes a command line this long.
bool fitsCommandLine(const std::string& commandLine);
// "Windows allows (8191 characters)", for a message.
const char* commandLineLimit();
// Runs a command line through the system's interpreter, its output on the
// console; the exit status.
int run(const std::string& commandLine);
// Runs a command line and hands its standard output, as it comes, to
// onOutput until that returns true; then reading stops. The exit status as
// run() gives it.
int readOutput(const std::string& commandLine, const std::function<bool(std::string_view)>& onOutput);
// Whether a status from run() or readOutput() says that the command's program
// was not found or could not be started (the interpreter's own status for it).
bool notFound(int status);
// How the system's console tools end a line in a pipe: "\r\n" or "\n".
const char* toolLineBreak();

// A new, empty folder of this process's own for temporary files, or why
// none can be made (a TMPDIR that names no folder is named, never replaced).
// removeTemporaryFolder takes it away with all it holds; so does the end of
// the program by Ctrl-C, Ctrl-\, SIGTERM or SIGHUP, or on Windows by Ctrl-C,
// Ctrl-Break or the closing of the console window, with the files that
// temporaryFile named in it.
Result<std::string> makeTemporaryFolder();
// The file "<number><extension>" in such a folder (extensions: a few per
// folder, each shorter than 8 bytes).
std::string temporaryFile(const std::string& folder, size_t number, const std::string& extension);
void removeTemporaryFolder(const std::string& folder);
void removeFolder(const std::string& folder);
// The file's bytes, up to limit.
Result<std::string> readFile(const std::string& path, size_t limit = std::string::npos);
// A new file, or one written over, that holds the bytes.
Failure writeFile(const std::string& path, std::string_view bytes);
// The file's size in bytes; nothing when it cannot be told.
std::optional<uint64_t> fileSize(const std::string& path);
// A path inside a folder.
std::string pathIn(const std::string& folder, const std::string& name);

// Texts that differ per interpreter.
std::string tool(const char* name);     // ".\adb" / "./adb"
// ".\adb.exe" / "./adb". One command, the push to shared storage, names adb
// with its extension where the others leave it to the interpreter: both
// reach the same program, and each command line keeps its own exact text.
std::string toolExe(const char* name);
std::string quote(const std::string& argument);
// Whether quote() hands the argument to the interpreter and on to the tool
// unchanged; a command must not be built from one that it does not.
bool passesUnchanged(const std::string& argument);
std::string asWritten(const std::string& text);  // handed to the tool as it stands
const char* discardOutput();
const char* mergeErrors();                      // standard error into the output
const char* discardErrors();                    // standard error nowhere, the output kept
// The longest command line that a run of files is packed into, in bytes of
// UTF-8 (cmd counts characters, never more than the bytes): within what
// fitsCommandLine takes.
size_t longestPackedLine();
std::string lookup(const char* name);            // status 0 when found
std::string interactiveShell();

// cmd's rules, pure so that they are tested on every system: whether an
// argument passes between double quotes, and the quoted argument.
bool passesCmdQuotes(std::string_view argument);
std::string cmdQuote(std::string_view argument);

}  // namespace platform
