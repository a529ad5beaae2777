/* The floor of the overhead benchmark: starts each argument list of its
   input, one after the other, from its words (no interpreter), its output
   on this program's own, and waits for it. Input: each word ends with a NUL,
   and an empty word ends an argument list. */
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>

extern char** environ;

int main(void) {
    static char text[1 << 24];
    size_t length = fread(text, 1, sizeof text, stdin);
    char* words[4096];
    size_t count = 0;
    for (size_t at = 0; at < length;) {
        char* word = text + at;
        at += strlen(word) + 1;
        if (*word) {
            words[count++] = word;
            continue;
        }
        words[count] = NULL;
        pid_t child;
        int status;
        if (posix_spawn(&child, words[0], NULL, NULL, words, environ) != 0 || waitpid(child, &status, 0) < 0)
            return 1;
        count = 0;
    }
    return 0;
}
