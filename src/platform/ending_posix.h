// Between the POSIX platform files: what the end of the program by a signal
// undoes, and a tool ended by one.
#pragma once

#include <csignal>

namespace platform::posix {

// A private folder being made or a tool being started: the ending signals
// wait meanwhile in this thread, and once the program is ending by one,
// nothing new begins (the thread waits here for the end), so that whatever
// the ending removes or ends stays so.
class StepBegun {
public:
    StepBegun();
    ~StepBegun();
    StepBegun(const StepBegun&) = delete;
    StepBegun& operator=(const StepBegun&) = delete;
    // The thread's signal mask before the step, for a tool it starts.
    const sigset_t& maskBefore() const { return before_; }

private:
    sigset_t before_;
};

// Removes the files that temporaryFile() named in the folders still in use,
// and the folders. Async-signal-safe.
void removeTemporaryFilesNow();
// The kept document's last whole version under its own name, the version
// being written gone. Async-signal-safe.
void finishDocumentNow();
// The terminal as it was before a single-key read. Async-signal-safe.
void restoreTerminalNow();
// Sends the signal to the process group of every tool that runs (each has
// its own, out of the terminal's reach) and waits a moment for them to end,
// those still there then killed: nothing of theirs writes into a folder that
// is being removed. Async-signal-safe.
void endToolGroups(int sig);
// A tool that Ctrl-C or Ctrl-\ ended stops the batch as the signal would
// (the terminal signals the program too, but a tool may be ended alone);
// within a step that holds interruptions, once it is over.
void stopByToolSignal(int sig);

}  // namespace platform::posix
