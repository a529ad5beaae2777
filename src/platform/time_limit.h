// Between the platform files: ends a started program that outlives the
// time it was given.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform.h"

namespace platform {

class TimeLimit {
public:
    // No limit when milliseconds is 0. The clock, when given, may be stopped
    // and started afresh by the program's reader.
    TimeLimit(int milliseconds, LimitClock* clock, std::function<void()> end) : clock_(clock ? *clock : own_) {
        if (milliseconds <= 0) return;
        watcher_ = std::thread([this, milliseconds, end = std::move(end)] {
            std::unique_lock<std::mutex> hold(clock_.lock_);
            unsigned restarts = clock_.restarts_;
            auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
            while (!done_) {
                if (clock_.restarts_ != restarts) {
                    restarts = clock_.restarts_;
                    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
                }
                if (clock_.held_) {
                    clock_.changed_.wait(hold);
                } else if (clock_.changed_.wait_until(hold, deadline) == std::cv_status::timeout && !done_ &&
                           !clock_.held_ && clock_.restarts_ == restarts) {
                    expired_ = true;
                    end();
                    return;
                }
            }
        });
    }
    ~TimeLimit() { stop(); }
    // The program ended (or was ended), and is not yet reaped: the watcher
    // stops, so that it never ends another process of the same number.
    void stop() {
        {
            std::lock_guard<std::mutex> hold(clock_.lock_);
            done_ = true;
        }
        clock_.changed_.notify_all();
        if (watcher_.joinable()) watcher_.join();
    }
    TimeLimit(const TimeLimit&) = delete;
    TimeLimit& operator=(const TimeLimit&) = delete;

    // Whether the program was ended for its time; after stop().
    bool expired() {
        std::lock_guard<std::mutex> hold(clock_.lock_);
        return expired_;
    }

private:
    LimitClock own_;
    LimitClock& clock_;
    bool done_ = false;
    bool expired_ = false;
    std::thread watcher_;
};

}  // namespace platform
