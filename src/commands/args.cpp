/*
 * Reads a command's arguments lazily from a Call payload, one key per call. Every problem becomes
 * an ArgumentError through fail, which wraps the cause in invalid_args_text with the key and the
 * command name. require and find_optional do the lookups: the first treats a present null as a
 * value to type-check, the second treats it like an absent key, and both refuse a raw-bytes
 * payload.
 */
#include "commands/args.h"

#include "base/command_error.h"
#include "base/json_text.h"

namespace tessaline {

std::string invalid_type_cause(const nlohmann::json& found, std::string_view expected) {
    return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

// The command name is copied, but the payload is held by reference, so the call must outlive the
// reader.
ArgReader::ArgReader(std::string_view command, const Payload& payload) : command_(command), payload_(payload) {}

void ArgReader::fail(std::string_view key, std::string_view cause) const {
    throw ArgumentError(invalid_args_text(key, command_, cause));
}

void ArgReader::invalid_type(std::string_view key, const nlohmann::json& found, std::string_view expected) const {
    fail(key, invalid_type_cause(found, expected));
}

const nlohmann::json& ArgReader::require(std::string_view key) const {
    if (std::holds_alternative<RawBytes>(payload_)) {
        fail(key, "command " + command_ + " expected a value for key " + std::string(key) +
                      " but the IPC call used a bytes payload");
    }
    const auto& object = std::get<nlohmann::json>(payload_);
    if (object.is_object()) {
        auto found = object.find(std::string(key));
        if (found != object.end()) return *found;
    }
    // Reached when the key is absent or the payload is not a JSON object at all.
    fail(key, "command " + command_ + " missing required key " + std::string(key));
}

const nlohmann::json* ArgReader::find_optional(std::string_view key) const {
    if (std::holds_alternative<RawBytes>(payload_)) {
        fail(key, "command " + command_ + " expected a value for key " + std::string(key) +
                      " but the IPC call used a bytes payload");
    }
    const auto& object = std::get<nlohmann::json>(payload_);
    // A payload that is not an object makes every optional argument absent rather than an error.
    if (!object.is_object()) return nullptr;
    auto found = object.find(std::string(key));
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

std::string ArgReader::text(std::string_view key) const {
    const auto& value = require(key);
    if (!value.is_string()) invalid_type(key, value, "a string");
    return value.get<std::string>();
}

bool ArgReader::boolean(std::string_view key) const {
    const auto& value = require(key);
    if (!value.is_boolean()) invalid_type(key, value, "a boolean");
    return value.get<bool>();
}

std::vector<std::string> ArgReader::text_list(std::string_view key) const { return texts_of(key, require(key)); }

std::vector<std::string> ArgReader::optional_text_list(std::string_view key) const {
    const nlohmann::json* value = find_optional(key);
    return value == nullptr ? std::vector<std::string>{} : texts_of(key, *value);
}

// An element of the wrong type is reported under the list's key, not its index: ["a", 3] fails
// with the description of 3 and "expected a string".
std::vector<std::string> ArgReader::texts_of(std::string_view key, const nlohmann::json& value) const {
    if (!value.is_array()) invalid_type(key, value, "a sequence");
    std::vector<std::string> items;
    items.reserve(value.size());
    for (const auto& item : value) {
        if (!item.is_string()) invalid_type(key, item, "a string");
        items.push_back(item.get<std::string>());
    }
    return items;
}

std::optional<double> ArgReader::optional_number(std::string_view key) const {
    const nlohmann::json* value = find_optional(key);
    if (value == nullptr) return std::nullopt;
    // Any JSON number, integer or not, is accepted and read as a double.
    if (!value->is_number()) invalid_type(key, *value, "f64");
    return value->get<double>();
}

std::optional<bool> ArgReader::optional_boolean(std::string_view key) const {
    const nlohmann::json* value = find_optional(key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_boolean()) invalid_type(key, *value, "a boolean");
    return value->get<bool>();
}

}  // namespace tessaline
