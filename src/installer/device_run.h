// One device's share of a batch: where its commands go, what it counted,
// what failed, and how its lines reach the console.
#pragma once

#include <string>
#include <vector>

#include "counters.h"
#include "tools/adb.h"

struct DeviceRun {
    Target target;
    // Starts each of its lines, the tools' own included, when several
    // devices share the console; empty: the console is this device's alone.
    std::string tag;
    Counters counters;
    std::vector<std::string> failed;
    int modulesInstalled = 0;
    std::string pending;  // a line not yet ended
};

// Writes text, each whole line tagged as one piece.
void say(DeviceRun& run, const std::string& text);
// Runs a tool; its output reaches the console through say() when tagged.
int runTool(DeviceRun& run, const std::string& commandLine);
// What is left of an unended line.
void finishOutput(DeviceRun& run);
