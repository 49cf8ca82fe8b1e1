#pragma once
// One setting scales every time-out of the tests, C++ and end to end alike:
// on a slow or busy machine TEST_TIME_SCALE=3 gives every wait three times as
// long. Waits end as soon as their state is reached, so a larger scale costs
// nothing when all is well.
#include <chrono>
#include <cstdlib>
#include <thread>

namespace morvane::test {

inline double time_scale() {
  const char* raw = std::getenv("TEST_TIME_SCALE");
  if (!raw || !*raw) return 1.0;
  char* end = nullptr;
  const double v = std::strtod(raw, &end);
  return end && *end == '\0' && v > 0 && v < 1000 ? v : 1.0;
}

// `ms` scaled by TEST_TIME_SCALE, as a count for libcurl-style settings.
inline long scaled_ms(long ms) { return static_cast<long>(static_cast<double>(ms) * time_scale() + 0.5); }

inline std::chrono::milliseconds scaled(std::chrono::milliseconds ms) {
  return std::chrono::milliseconds(scaled_ms(static_cast<long>(ms.count())));
}

// Polls `done` until it holds or `limit` (scaled) has passed; whether it held.
// For states a test cannot be told about, such as a file another process writes.
template <class Pred>
bool wait_until(std::chrono::milliseconds limit, Pred done) {
  const auto deadline = std::chrono::steady_clock::now() + scaled(limit);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace morvane::test
