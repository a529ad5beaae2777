/* The tool double of the benchmark: ends at once with status 0, and answers
   "adb devices -l" with one phone on USB, since the program asks that before
   its first file. Linked statically, so that the time of a call is almost
   all the caller's. */
#include <string.h>
#include <unistd.h>

static const char listing[] =
    "List of devices attached\n"
    "BENCH0001              device usb:1-1 product:bench model:Bench device:bench transport_id:1\n\n";

int main(int argc, char** argv) {
    if (argc > 1 && strcmp(argv[1], "devices") == 0) return write(1, listing, sizeof listing - 1) < 0;
    return 0;
}
