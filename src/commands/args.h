#pragma once
// Reads a command's arguments by key from the call's payload, with the
// rejection causes the page sees.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/command_error.h"
#include "commands/call.h"

namespace tessaline {

// Reads arguments one at a time; the first failure throws ArgumentError with
// the whole rejection text ("invalid args `{key}` for command `{name}`: …").
class ArgReader {
public:
    ArgReader(std::string_view command, const Payload& payload);

    std::string text(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::vector<std::string> text_list(std::string_view key) const;
    // Absent or null gives an empty list.
    std::vector<std::string> optional_text_list(std::string_view key) const;
    std::optional<double> optional_number(std::string_view key) const;
    std::optional<bool> optional_boolean(std::string_view key) const;

    // An optional argument read by `convert`, which throws ArgumentError
    // with its cause when the value does not fit.
    template <class Convert>
    auto optional(std::string_view key, Convert convert) const
        -> std::optional<decltype(convert(std::declval<const nlohmann::json&>()))> {
        const nlohmann::json* value = find_optional(key);
        if (value == nullptr) return std::nullopt;
        try {
            return convert(*value);
        } catch (const ArgumentError& cause) {
            fail(key, cause.what());
        }
    }

private:
    const nlohmann::json& require(std::string_view key) const;
    const nlohmann::json* find_optional(std::string_view key) const;
    std::vector<std::string> texts_of(std::string_view key, const nlohmann::json& value) const;
    [[noreturn]] void fail(std::string_view key, std::string_view cause) const;
    [[noreturn]] void invalid_type(std::string_view key, const nlohmann::json& found, std::string_view expected) const;

    std::string command_;
    const Payload& payload_;
};

// "invalid type: {description}, expected {expected}", for readers of
// structured arguments.
std::string invalid_type_cause(const nlohmann::json& found, std::string_view expected);

}  // namespace tessaline
