#pragma once
// The program's own commands and the handler that routes calls to them.
#include <span>
#include <string_view>

#include "commands/call.h"

namespace tessaline {

// Routes a call whose name is exactly (byte for byte) one of the sixteen
// commands to a new task on the shared runtime and returns true at once; the
// task reads the arguments, runs the body and answers through the responder.
// Any other name: the call is released unanswered and the result is false.
bool dispatch_command(Call call);

// The sixteen command names, in table order.
std::span<const std::string_view> command_names();

}  // namespace tessaline
