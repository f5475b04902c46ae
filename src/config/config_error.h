#pragma once
// The failure of a compiled-in configuration text to parse. Building the
// application context throws it; start-up reports it and exits.
#include <stdexcept>

namespace tessaline {

class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tessaline
