// Ctrl-C, Ctrl-\, SIGTERM and SIGHUP: they end the program, its temporary
// files removed and the terminal restored, except while a step that must
// not be cut in two holds them. The handler only writes down and writes out:
// it may neither allocate nor lock.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <mutex>
#include <unistd.h>

#include "ending_posix.h"
#include "platform.h"

namespace platform {

namespace {

const int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

std::atomic<bool> ending{false};     // the program ends by a signal
std::atomic<int> beginning{0};       // private folders being made, tools being started
std::atomic<int> holds{0};           // steps that hold them now
std::atomic<int> waiting{0};         // the signal that came meanwhile, 0: none
std::atomic<const char*> notice{""};  // said once when one comes meanwhile
thread_local int heldHere = 0;       // of the holds, this thread's

void napTenMilliseconds() {
    const struct timespec nap = {0, 10 * 1000 * 1000};
    nanosleep(&nap, nullptr);
}

// Nothing new begins, what has begun is written down, the tools end, and
// only then go the files.
void endBySignal(int sig) {
    ending.store(true);
    for (int waited = 0; beginning.load() > 0 && waited < 2000; waited += 10) napTenMilliseconds();
    posix::finishDocumentNow();
    posix::endToolGroups(sig);
    posix::removeTemporaryFilesNow();
    posix::restoreTerminalNow();
    signal(sig, SIG_DFL);
    raise(sig);
}

// Written down before the holds are counted, so that a release in between
// still finds it.
bool heldBack(int sig) {
    int none = 0;
    bool first = waiting.compare_exchange_strong(none, sig);
    if (holds.load() == 0) return false;
    if (first) {
        const char* text = notice.load();
        ssize_t ignored = write(STDOUT_FILENO, text, std::strlen(text));
        (void)ignored;
    }
    return true;
}

void onEndingSignal(int sig) {
    if (!heldBack(sig)) endBySignal(sig);
}

// From a thread, not a handler: once the last hold is given back.
[[noreturn]] void endOnceNoneHolds() {
    while (holds.load() > 0) sleepMilliseconds(20);
    std::fflush(stdout);
    std::fflush(stderr);
    int sig = waiting.load();
    for (;;) endBySignal(sig);
}

}  // namespace

void handleInterruptions() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction ending = {}, before;
        ending.sa_handler = onEndingSignal;
        sigemptyset(&ending.sa_mask);
        for (int sig : kEndingSignals) {
            sigaction(sig, nullptr, &before);
            // A signal that the program was started to ignore stays ignored.
            if (before.sa_handler != SIG_IGN) sigaction(sig, &ending, nullptr);
        }
    });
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

posix::StepBegun::StepBegun() {
    sigset_t endingSignals;
    sigemptyset(&endingSignals);
    for (int sig : kEndingSignals) sigaddset(&endingSignals, sig);
    pthread_sigmask(SIG_BLOCK, &endingSignals, &before_);
    ++beginning;
    // Counted before it looks, as the ending looks after it says so: one of
    // the two sees the other.
    if (ending.load()) {
        --beginning;
        for (;;) pause();
    }
}

posix::StepBegun::~StepBegun() {
    --beginning;
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

void posix::stopByToolSignal(int sig) {
    if (!heldBack(sig)) {
        std::fflush(stdout);
        endBySignal(sig);
    }
    if (heldHere == 0) endOnceNoneHolds();
}

}  // namespace platform
