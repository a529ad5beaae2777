// A test that starts a tool and waits for it fails, rather than hangs, when
// the wait has no end.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <thread>

// Runs the body; ends the test program with a failure when it has not
// returned within a minute.
inline void withinAMinute(const std::function<void()>& body) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> returned = done->get_future();
    std::thread([body, done] {
        body();
        done->set_value();
    }).detach();
    if (returned.wait_for(std::chrono::minutes(1)) == std::future_status::timeout) {
        ADD_FAILURE() << "the tool was still waited for after a minute";
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

// A test whose body runs withinAMinute.
#define TOOL_TEST(suite, name)                        \
    void suite##name();                               \
    TEST(suite, name) { withinAMinute(suite##name); } \
    void suite##name()
