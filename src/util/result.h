// How a step that can fail says so. It answers with the reason, in plain
// words for the user, or with nothing when it went well; a step that also
// gives a value answers with a Result, which holds the value or the reason.
// Only main ends the process; no exceptions.
#pragma once

#include <optional>
#include <string>
#include <utility>

using Failure = std::optional<std::string>;

template <typename T>
struct Result {
    Result() = default;
    Result(T value) : value(std::move(value)) {}
    Result(T value, Failure failure) : value(std::move(value)), failure(std::move(failure)) {}

    T value{};
    Failure failure;  // set: the step failed, and value means nothing
};
