#pragma once
// One call from the page (or the command runner) as it travels to a command.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

namespace tessaline {

class DialogService;

// Answers keep their keys in the order the command wrote them.
using JsonValue = nlohmann::ordered_json;

// Settles the caller's pending promise. Implementations answer at most once
// and may be called from any thread.
class Responder {
public:
    virtual ~Responder() = default;
    virtual void resolve(JsonValue value) = 0;
    virtual void reject(std::string text) = 0;
};

// What the commands may reach besides their arguments: the services that
// start-up registered. Shared by every call; lives as long as the program.
struct AppHandle {
    std::shared_ptr<DialogService> dialogs;
};

// The argument payload: a JSON value, or raw bytes that no command reads.
using RawBytes = std::vector<std::uint8_t>;
using Payload = std::variant<nlohmann::json, RawBytes>;

struct Call {
    std::string name;
    Payload payload = nlohmann::json::object();
    std::string window_label;
    std::shared_ptr<Responder> responder;
    std::shared_ptr<const AppHandle> app;
};

}  // namespace tessaline
