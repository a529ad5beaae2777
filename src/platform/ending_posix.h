// Between the POSIX platform files: what the end of the program by a signal
// undoes, and a tool ended by one.
#pragma once

namespace platform::posix {

// Removes the files that temporaryFile() named in the folders still in use,
// and the folders. Async-signal-safe.
void removeTemporaryFilesNow();
// The terminal as it was before a single-key read. Async-signal-safe.
void restoreTerminalNow();
// A tool that Ctrl-C or Ctrl-\ ended stops the batch as the signal would
// (the terminal signals the program too, but a tool may be ended alone);
// within a step that holds interruptions, once it is over.
void stopByToolSignal(int sig);

}  // namespace platform::posix
