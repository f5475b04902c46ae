/*
 * Builds the error texts that commands reject with. Each helper appends its pieces into a new
 * string.
 */
#include "base/command_error.h"

#include <cstring>

namespace tessaline {

std::string os_error_text(int code) {
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    // The returned pointer is used, not the buffer. For code 2 this gives "{system message} (os
    // error 2)".
    return std::string(message) + " (os error " + std::to_string(code) + ")";
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view cause) {
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += command;
    text += "`: ";
    text += cause;
    return text;
}

std::string acl_refusal_text(std::string_view name) {
    std::string text = "Command ";
    text += name;
    text += " not allowed by ACL";
    return text;
}

std::string system_step_failed(std::string_view step, const std::system_error& error) {
    // Only the numeric code is used; the system_error's own what() text is dropped.
    return step_failed(step, os_error_text(error.code().value()));
}

}  // namespace tessaline
