// Runs a snippet in a fresh engine and describes what came out, so tables of
// cases can state the expected value or the exact error text.
#pragma once

#include <string>

#include "admin/script/Engine.h"

namespace scripttest {

// "<type> <to_string>" for a value (just the type when it has no to_string),
// "error <what()>" for an interpreter error, "thrown <value>" for a value the
// script threw, "exception <what()>" for a C++ exception.
std::string outcome(vnx::script::Engine& engine, const std::string& code);
std::string outcome(const std::string& code);

}  // namespace scripttest
