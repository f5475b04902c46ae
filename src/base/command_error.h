#pragma once
// Failure values shared by every command.
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace tessaline {

// The failure of a command body: one user-facing text, as a rule
// "{step}: {cause}". It becomes the rejection value of the page's call.
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An argument that could not be read; its text is the whole rejection,
// made by invalid_args_text.
class ArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "invalid args `{key}` for command `{command}`: {cause}", where the cause is
// in the JSON reader's words ("invalid type: null, expected a string").
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view cause);

// "Command {name} not allowed by ACL", the refusal of a plugin command that
// the window was not granted.
std::string acl_refusal_text(std::string_view name);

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

// "{step}: {system message} (os error {code})": a step that the system
// refused, such as a process that could not be started or a file that could
// not be written.
std::string system_step_failed(std::string_view step, const std::system_error& error);

}  // namespace tessaline
