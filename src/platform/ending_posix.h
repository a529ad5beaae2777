// Between the POSIX platform files: what the end of the program by a signal
// undoes.
#pragma once

namespace platform::posix {

// Removes the files that temporaryFile() named in the folders still in use,
// and the folders. Async-signal-safe.
void removeTemporaryFilesNow();
// From now on Ctrl-C, Ctrl-\, SIGTERM and SIGHUP remove them before they end
// the program (a signal that the program was started to ignore stays
// ignored). Once is enough.
void cleanUpOnEndingSignals();

}  // namespace platform::posix
