// Between the platform files: ends a started program that outlives the
// time it was given.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class TimeLimit {
public:
    // No limit when milliseconds is 0.
    TimeLimit(int milliseconds, std::function<void()> end) {
        if (milliseconds <= 0) return;
        watcher_ = std::thread([this, milliseconds, end = std::move(end)] {
            std::unique_lock<std::mutex> hold(lock_);
            if (!over_.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return done_; })) {
                expired_ = true;
                end();
            }
        });
    }
    ~TimeLimit() { stop(); }
    // The program ended (or was ended), and is not yet reaped: the watcher
    // stops, so that it never ends another process of the same number.
    void stop() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            done_ = true;
        }
        over_.notify_one();
        if (watcher_.joinable()) watcher_.join();
    }
    TimeLimit(const TimeLimit&) = delete;
    TimeLimit& operator=(const TimeLimit&) = delete;

    // Whether the program was ended for its time; after stop().
    bool expired() {
        std::lock_guard<std::mutex> hold(lock_);
        return expired_;
    }

private:
    std::mutex lock_;
    std::condition_variable over_;
    bool done_ = false;
    bool expired_ = false;
    std::thread watcher_;
};

}  // namespace platform
