// Between the Windows platform files: text conversion, and what a console
// event that ends the program does with the processes started.
#pragma once

#include <string>
#include <string_view>

#include <windows.h>

namespace platform::win32 {

std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text, UINT codePage = CP_UTF8);
// Windows' own words for an error code or HRESULT, without the line break.
std::string systemMessage(DWORD code);

// Shows the text, and from then on nothing else: the program is ending.
void sayLast(std::string_view text);
// From now on no process is started: the program is ending.
void stopStartingProcesses();
// Waits, at most that long, for the processes started that still run.
void waitForRunningProcesses(DWORD milliseconds);
// Whether a temporary folder was ever made.
bool temporaryFolderMade();
// Removes the temporary folders; from now on none is made.
void removeTemporaryFoldersForGood();
// Whether a document is kept, which an ending event must still name.
bool documentKept();
// The kept document's last whole version under its own name.
void finishDocumentNow();
// A tool that Ctrl-C or Ctrl-Break ended while an interruption waits: this
// thread's work stops with the program, unless it holds interruptions.
void toolInterrupted();

}  // namespace platform::win32
