#pragma once
// A reply as one text: the compact JSON of a success, the error text of a failure.
#include <string>

#include "lib/command.hpp"

namespace test_support {
inline std::string text_of(const morvane::Reply& r) { return r.ok() ? morvane::reply_text(*r) : r.error(); }
}  // namespace test_support
