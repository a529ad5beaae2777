// How a step that can fail says so. It answers with the reason, in plain
// words for the user, or with nothing when it went well; a step that also
// gives a value answers with a Result, which holds the value or the reason.
// Only main ends the process; no exceptions.
#pragma once

#include <optional>
#include <string>
#include <utility>

// Marked so that no caller lets a failure pass unread.
struct [[nodiscard]] Failure : std::optional<std::string> {
    using std::optional<std::string>::optional;
    Failure(std::optional<std::string> reason) : std::optional<std::string>(std::move(reason)) {}
};

// Compared as the reasons they hold, never one taken for the other's value.
inline bool operator==(const Failure& a, const std::optional<std::string>& b) {
    return static_cast<const std::optional<std::string>&>(a) == b;
}
inline bool operator!=(const Failure& a, const std::optional<std::string>& b) { return !(a == b); }

template <typename T>
struct Result {
    Result() = default;
    Result(T value) : value(std::move(value)) {}
    Result(T value, Failure failure) : value(std::move(value)), failure(std::move(failure)) {}

    T value{};
    Failure failure;  // set: the step failed, and value means nothing
};
