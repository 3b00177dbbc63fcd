// JSON text for to_json/from_json: Maps and script objects are objects,
// Vectors arrays, integers and floating numbers stay apart.
#pragma once

#include <string>

#include "admin/script/Value.h"

namespace vnx::script {

// Throws std::runtime_error for values JSON cannot hold (functions, ranges).
std::string toJson(const Value& v);
// Throws std::runtime_error for malformed text.
Value fromJson(const std::string& text);

}  // namespace vnx::script
