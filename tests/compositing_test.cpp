#include <gtest/gtest.h>

#include "shell/compositing.hpp"

namespace morvane {
namespace {

struct Case {
  const char* override_env;
  const char* libgl_software;
  bool render_node;
  Compositing expected;
};

TEST(Compositing, SoftwareRenderingTurnsItOffAndTheOverrideWins) {
  const Case cases[] = {
      {nullptr, nullptr, true, Compositing::Accelerated},   // a GPU: the engine's default
      {nullptr, nullptr, false, Compositing::Off},          // no render node: llvmpipe (Xvfb, VMs)
      {"auto", nullptr, false, Compositing::Off},
      {"", nullptr, true, Compositing::Accelerated},
      {nullptr, "1", true, Compositing::Off},               // Mesa told to render on the CPU
      {nullptr, "true", true, Compositing::Off},
      {nullptr, "0", true, Compositing::Accelerated},
      {nullptr, "false", true, Compositing::Accelerated},
      {"on", "1", false, Compositing::Accelerated},         // the override wins both ways
      {"1", nullptr, false, Compositing::Accelerated},
      {"off", nullptr, true, Compositing::Off},
      {"0", nullptr, true, Compositing::Off},
      {"bogus", nullptr, true, Compositing::Accelerated},   // unknown values fall back to detection
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_compositing({c.override_env, c.libgl_software, c.render_node}), c.expected)
        << (c.override_env ? c.override_env : "(unset)") << " / " << (c.libgl_software ? c.libgl_software : "(unset)")
        << " / node " << c.render_node;
  }
}

}  // namespace
}  // namespace morvane
