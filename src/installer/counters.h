#pragma once

// What the batch has handled on one device: commands run, not successes.
struct Counters {
    int apkCount = 0;
    int zipCount = 0;
    int fileCount = 0;
};
