#pragma once

// What the batch has handled: commands run, not successes.
extern int apkCount;
extern int zipCount;
extern int fileCount;
