// A question that a person at the console answers with yes or no.
#pragma once

#include <string>

// Prints the question and reads a line typed after it showed: true for y, Y
// or yes. When the input ends instead, the line is ended and the answer is no.
bool askYes(const std::string& question);
