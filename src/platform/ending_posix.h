// Between the POSIX platform files: what the end of the program by a signal
// undoes, and a tool ended by one.
#pragma once

namespace platform::posix {

// Removes the files that temporaryFile() named in the folders still in use,
// and the folders. Async-signal-safe.
void removeTemporaryFilesNow();
// The terminal as it was before a single-key read. Async-signal-safe.
void restoreTerminalNow();
// Sends the signal to the process group of every tool that runs (each has
// its own, out of the terminal's reach). Async-signal-safe.
void signalToolGroups(int sig);
// A tool that Ctrl-C or Ctrl-\ ended stops the batch as the signal would
// (the terminal signals the program too, but a tool may be ended alone);
// within a step that holds interruptions, once it is over.
void stopByToolSignal(int sig);

}  // namespace platform::posix
