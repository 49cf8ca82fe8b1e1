#pragma once
// A GLib error as this program's failure: its own (English) message, or
// `fallback` when it carries none.
#include <glib.h>

#include "lib/result.hpp"

namespace morvane {

inline Failure failure_of(const GError* error, const char* fallback) {
  return fail(error && error->message ? error->message : fallback);
}

}  // namespace morvane
