// A broken property stops the fuzzer with the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>

#define CHECK(condition)                                                   \
    do {                                                                   \
        if (!(condition)) {                                                \
            std::fprintf(stderr, "property broken: %s\n", #condition);     \
            std::abort();                                                  \
        }                                                                  \
    } while (0)
