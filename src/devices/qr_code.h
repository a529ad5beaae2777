// A QR code drawn with half blocks: one character a module wide and two
// tall, the quiet zone of four modules around it.
#pragma once

#include <string>
#include <vector>

// Which modules the characters draw: the dark ones, black on a white
// background set around them; or the light ones, as a dark terminal shows
// text without colours.
enum class Ink { Dark, Light };

std::vector<std::string> qrCodeRows(const std::string& text, Ink ink);
