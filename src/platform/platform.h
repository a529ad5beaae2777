// The only place that knows the operating system. Everything else calls
// these functions and is the same on every system.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <functional>
#include <mutex>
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
// When the file was last written, in seconds since 1970 (UTC), as adb's
// push hands it on to the copy; nothing when it cannot be asked.
std::optional<int64_t> modifiedTime(const std::string& path);
// The size of a file that can be opened for reading; else why not.
Result<uint64_t> readableFileSize(const std::string& path);
// Hands the file's bytes to onPiece in pieces of at most 64 KiB; why it
// could not be read to its end.
Failure readPieces(const std::string& path, const std::function<void(std::string_view)>& onPiece);
// Makes the tools folder the first place where the interactive shell looks
// up bare tool names.
void putToolsFolderFirst(const std::string& folder);

// A closed output (its pipe's reader gone, as in "vantrel ... | head") is no
// reason to stop work half done: from now on a write to it shows nothing, and
// the batch goes on to its end.
void ignoreClosedOutput();

std::string environmentVariable(const char* name);  // "" when unset
// The user's own folder, where adb keeps its .android folder: HOME (else the
// user's entry in the system's list) on POSIX, USERPROFILE on Windows; ""
// when there is none.
std::string homeFolder();
// The program's folder among the user's data: %LOCALAPPDATA%\Vantrel on
// Windows, $XDG_DATA_HOME/vantrel (else ~/.local/share/vantrel) elsewhere;
// "" when the system names none.
std::string dataFolder();

// Whether standard input is a terminal or console that a person answers.
bool inputIsConsole();
// Whether standard output is a terminal or console.
bool outputIsConsole();
// Whether standard output, when it is no console, can carry the block
// characters a QR code is drawn with: on Windows it is then in the ANSI code
// page, which has none.
bool redirectedOutputHoldsBlocks();
void sleepMilliseconds(int milliseconds);

// The passing of time: every wait of the program goes through one, so
// that a test can stand in for it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t milliseconds() = 0;  // from any fixed moment on
    virtual void sleep(int milliseconds) = 0;
};

class SystemClock : public Clock {
public:
    int64_t milliseconds() override;
    void sleep(int milliseconds) override;
};

// count bytes from the system's secure random source; why not, when it
// cannot give them.
Result<std::string> secureRandomBytes(size_t count);

// Black on white: a QR code's colours on a dark or a light terminal alike.
enum class TextColor { Green, Normal, BlackOnWhite };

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

// start() is the only function that starts a process: a program from its
// argument list, never through a command interpreter.
// Where a started program's standard output goes: the console, the reader
// handed to start(), or nowhere.
enum class OutputTo { Console, Reader, Nowhere };
// Where its errors go: the console, with its output, or nowhere.
enum class ErrorsTo { Console, Output, Nowhere };

// A time limit's clock that the reader of the program's output may stop
// while the program says it waits on something slow of its own (adb
// starting its server), and start again from zero.
class LimitClock {
public:
    void hold() { change(true); }
    void restart() { change(false); }

private:
    friend class TimeLimit;
    void change(bool held) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            held_ = held;
            if (!held) ++restarts_;
        }
        changed_.notify_all();
    }
    std::mutex lock_;
    std::condition_variable changed_;
    bool held_ = false;
    unsigned restarts_ = 0;
};

struct Program {
    std::vector<std::string> arguments;  // the program's path, then its arguments
    OutputTo output = OutputTo::Console;
    ErrorsTo errors = ErrorsTo::Console;
    int timeLimitMilliseconds = 0;  // ended after that long, with what it started; 0: no limit
    LimitClock* clock = nullptr;    // the limit's, when the reader may stop it
    // The user's own shell, no tool: it shares the program's place in the
    // terminal (Ctrl-C reaches it as it does the program), and no bound or
    // grace applies to it.
    bool interactive = false;
};

// The status of a program that could not be started at all.
inline constexpr int kNotStarted = -1;
// The status of a program not started since its command line is longer
// than the system takes.
inline constexpr int kTooLong = -2;
// The status of a program ended since it ran longer than its time limit.
inline constexpr int kTimedOut = -3;
// How much of the system's limit on a command line one argument takes.
size_t argumentSize(const std::string& argument);
// Whether the system starts a program with arguments this long.
bool fitsCommandLine(const std::vector<std::string>& arguments);
// "Windows allows (32 767 characters)", for a message.
const char* commandLineLimit();
// The most that a run of files is packed into, as argumentSize() counts:
// within what fitsCommandLine takes.
size_t longestPackedLine();
// Starts the program and waits for it: its exit status, or kNotStarted
// (with the system's reason in *whyNot, when given), kTooLong or kTimedOut.
// With OutputTo::Reader its output goes to onOutput as it comes until that
// answers true; then it is read no more, and the program is ended, whatever
// it still had to say. Reading also stops shortly after the program itself
// has ended, though a process it left behind holds the output open. A
// program ended for its time limit is ended with every process it started
// (but an adb server, which leaves on its own: it must outlive its client).
int start(const Program& program, const std::function<bool(std::string_view)>& onOutput = {},
          std::string* whyNot = nullptr);
// The program that a bare name starts: the file of that name (on Windows
// with an extension of PATHEXT) in the tools folder, else in the first
// folder of PATH that holds one; "" when there is none.
std::string findProgram(const std::string& name);
// A tool of the tools folder by its path there: "./adb", ".\adb.exe".
std::string toolPath(const std::string& name);
// The interactive shell the user is given, as its argument list.
std::vector<std::string> interactiveShell();
// How the system's console tools end a line in a pipe: "\r\n" or "\n".
const char* toolLineBreak();

// The command line from which a Windows program's C runtime reads back
// exactly these arguments. Pure, so that it is tested on every system.
std::string windowsCommandLine(const std::vector<std::string>& arguments);

// From now on an interruption (Ctrl-C, Ctrl-\, SIGTERM or SIGHUP; on Windows
// Ctrl-C, Ctrl-Break or the closing of the console window) ends the program
// and takes its temporary folders with it; a signal that the program was
// started to ignore stays ignored. Once is enough.
void handleInterruptions();
// Between the two, on this thread, a step that must not be cut in two: an
// interruption waits for its end, and notice (text that lasts as long as the
// program) is shown once when one comes. The program then ends by it, once
// every such step is over; a step begun after it came never begins. A closed
// console window waits no longer than Windows lets a program live (5 s).
void holdInterruptions(const char* notice);
void releaseInterruptions();
// Whether an interruption came that waits for the end of such a step.
bool interruptionWaiting();

// A document that the program rewrites whole as its work goes on (a
// report), kept beside path under a temporary name until the end: then,
// also when an interruption ends the program, the last version written
// whole takes the name path, and no temporary file stays. The interruption
// only renames: nothing is written then. One document at a time.
inline constexpr const char* kDocumentPart = ".vantrel-part";  // the last whole version
inline constexpr const char* kDocumentNew = ".vantrel-new";    // the one being written
void keepDocument(const std::string& path);
// Why this version could not be written whole (the last one stays).
Failure rewriteDocument(std::string_view bytes);
// The last version takes the name now; why it could not.
Failure finishDocument();

// A new, empty folder of this process's own for temporary files, or why
// none can be made (a TMPDIR that names no folder is named, never replaced).
// removeTemporaryFolder takes it away with all it holds; so does an
// interruption (handleInterruptions), with the files that temporaryFile
// named in it.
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
// A new file, or one written over, open to be written piece by piece.
std::ofstream createFile(const std::string& path);
// The file's size in bytes; nothing when it cannot be told.
std::optional<uint64_t> fileSize(const std::string& path);
// The bytes that may still be written on the disk that holds the folder;
// nothing when it cannot be told.
std::optional<uint64_t> freeSpace(const std::string& folder);
// The folder, and those it lies in, made where missing. A failure is said
// as a phrase, to go inside a sentence.
Failure makeFolders(const std::string& folder);
// Puts the folder at the place of another, which goes with all it holds;
// a failure as for makeFolders.
Failure replaceFolder(const std::string& from, const std::string& to);
// A path inside a folder.
std::string pathIn(const std::string& folder, const std::string& name);

// A lock that the runs of this user on this computer take in turn: a file
// named name (hex digits) in a folder that only the user can write. Held
// until releaseRunLock, or the end of the process however it ends.
struct RunLock {
    intptr_t handle = -1;
};
// Takes it; while another run holds it, onWait is called once and the lock
// waited for, at most limitMilliseconds. Whether it was taken, or why it
// cannot be.
Result<bool> takeRunLock(const std::string& name, RunLock& lock, const std::function<void()>& onWait,
                         int limitMilliseconds);
void releaseRunLock(RunLock& lock);

// Windows' "Send to" menu: the shortcut NAME.lnk in the user's Send To
// folder, which starts target with the files sent as its arguments.
struct SendToShortcut {
    bool menu = false;    // whether the system has that menu; without it nothing is done
    std::string path;     // the shortcut's file
    bool found = false;   // whether that file was there before
    Failure failure;      // why it could not be made or taken away
};
// Makes the shortcut (present) or takes it away (target unused).
SendToShortcut placeSendToShortcut(const std::string& name, const std::string& target, bool present);

}  // namespace platform
