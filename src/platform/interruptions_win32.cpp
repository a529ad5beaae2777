// Ctrl-C, Ctrl-Break and the closing of the console window: the console
// calls a handler on a thread of its own, before the process ends. It ends
// the program, its temporary folders removed, except while a step that must
// not be cut in two holds them.
#include <atomic>
#include <mutex>

#include "internal_win32.h"
#include "platform.h"

namespace platform {

namespace {

// Windows ends a program 5 s after its window was closed, whatever its
// handler does: what a held step has not done by then stays undone.
constexpr DWORD kCloseWait = 4500;

std::atomic<int> holds{0};              // steps that hold them now
std::atomic<DWORD> waiting{0};          // the event that came meanwhile, plus one; 0: none
std::atomic<const char*> notice{""};    // said once when one comes meanwhile
thread_local int heldHere = 0;          // of the holds, this thread's

// The tools got the same event and end too; a file that one still holds
// open cannot be removed, so they are given a moment first. The batch says
// nothing more: a tool that the event ended has not failed, and no summary
// follows.
[[noreturn]] void endByEvent(DWORD event) {
    win32::stopStartingProcesses();
    win32::sayLast(event == CTRL_C_EVENT       ? "\nThe batch was stopped by Ctrl-C.\n"
                   : event == CTRL_BREAK_EVENT ? "\nThe batch was stopped by Ctrl-Break.\n"
                                               : "");
    win32::waitForRunningProcesses(2000);
    win32::removeTemporaryFoldersForGood();
    win32::finishDocumentNow();
    // With the status the system's own handler gives (Wine's gives 0).
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

// Written down before the holds are counted, so that a release in between
// still finds it.
bool heldBack(DWORD event) {
    DWORD none = 0;
    bool first = waiting.compare_exchange_strong(none, event + 1);
    if (holds.load() == 0) return false;
    if (first) print(notice.load());
    return true;
}

// Once the last hold is given back.
[[noreturn]] void endOnceNoneHolds() {
    while (holds.load() > 0) Sleep(20);
    endByEvent(waiting.load() - 1);
}

BOOL WINAPI onConsoleEvent(DWORD event) {
    if (heldBack(event)) {
        if (event != CTRL_CLOSE_EVENT) return TRUE;
        for (DWORD start = GetTickCount(); holds.load() > 0 && GetTickCount() - start < kCloseWait;) Sleep(20);
        endByEvent(event);
    }
    // Before any temporary folder or document, as the system's own handler
    // does: the program ends at once, and says nothing.
    if (!win32::temporaryFolderMade() && !win32::documentKept()) return FALSE;
    endByEvent(event);
}

}  // namespace

void handleInterruptions() {
    static std::once_flag once;
    std::call_once(once, [] { SetConsoleCtrlHandler(onConsoleEvent, TRUE); });
}

void holdInterruptions(const char* noticeText) {
    handleInterruptions();
    // The program is ending: nothing new is begun.
    if (waiting.load() != 0 && heldHere == 0) endOnceNoneHolds();
    notice.store(noticeText);
    ++heldHere;
    ++holds;
}

void releaseInterruptions() {
    --heldHere;
    --holds;
    if (waiting.load() != 0 && heldHere == 0) endOnceNoneHolds();
}

bool interruptionWaiting() { return waiting.load() != 0; }

void win32::toolInterrupted() {
    if (waiting.load() != 0 && heldHere == 0) endOnceNoneHolds();
}

}  // namespace platform
