/*
 * Quotes words for a POSIX shell: a word holding only safe characters stays bare, and any other
 * goes in single quotes.
 */
#include "shell_words.h"

std::string shellQuoted(const std::string& word) {
    std::string quoted = "'";
    // it's becomes 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string shownAsTyped(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        // An empty word is never plain, so it shows as ''.
        bool plain = !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                             "0123456789_@%+=:,./-") == std::string::npos;
        text += (text.empty() ? "" : " ") + (plain ? word : shellQuoted(word));
    }
    return text;
}
