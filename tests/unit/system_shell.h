// The system's own shell, started by the tests as any program: sh -c on
// POSIX, cmd /c on Windows.
#pragma once

#include "platform/platform.h"
#include "tools/tool_call.h"

inline bool onWindows() { return platform::pathSeparator() == '\\'; }

// A call of the system's shell, which the test starts as any program.
inline ToolCall shell(const char* posix, const char* windows, Errors errors = Errors::Shown) {
    return onWindows() ? ToolCall{{"cmd", "/c", windows}, errors} : ToolCall{{"sh", "-c", posix}, errors};
}

// A tool that is neither in the tools folder nor on the search path.
inline const ToolCall kMissingTool{{"vantrel-no-such-tool-here"}};
