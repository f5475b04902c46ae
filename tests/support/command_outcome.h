#pragma once
// What a command body did, as one text to compare: "ok:{result}", or
// "error:{text}" for the CommandError it threw.
#include <functional>
#include <string>

#include "base/command_error.h"

namespace tessaline::testing {

inline std::string outcome(const std::function<std::string()>& run) {
    try {
        return "ok:" + run();
    } catch (const CommandError& error) {
        return std::string("error:") + error.what();
    }
}

}  // namespace tessaline::testing
