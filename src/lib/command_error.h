#pragma once
// Failure values shared by every command.
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessaline {

// The failure of a command body: one user-facing text, as a rule
// "{step}: {cause}". It becomes the rejection value of the page's call.
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Why one argument could not be read, in the JSON reader's words
// ("invalid type: null, expected a string"). The dispatcher wraps it into
// "invalid args `{key}` for command `{name}`: {cause}".
class ArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "{system message} (os error {code})", the form every file-system and
// process cause takes in an error text.
std::string os_error_text(int code);

// "{step}: {cause}".
inline std::string step_failed(std::string_view step, std::string_view cause) {
    std::string text(step);
    text += ": ";
    text += cause;
    return text;
}

}  // namespace tessaline
