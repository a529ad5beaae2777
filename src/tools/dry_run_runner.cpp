/*
 * Forwards questions with their handler and whyNot intact; any other call is printed with its
 * condition and never started.
 */
#include "dry_run_runner.h"

#include "shell_words.h"

int DryRunRunner::run(const ToolCall& call, Taken taken, const OutputHandler& onOutput, std::string* whyNot) {
    if (call.asks) return real_.run(call, taken, onOutput, whyNot);
    print_("  " + (call.when.empty() ? "" : call.when + ": ") + shownAsTyped(call.words) + "\n");
    return 0;
}
