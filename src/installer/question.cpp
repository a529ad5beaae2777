/*
 * Keys typed earlier are discarded first, so only a line typed after the question answers it.
 */
#include "question.h"

#include "platform/platform.h"

bool askYes(const std::string& question) {
    platform::discardTypedKeys();
    platform::print(question);
    std::string answer;
    if (!platform::readLine(answer)) platform::print("\n");
    return answer == "y" || answer == "Y" || answer == "yes";
}
