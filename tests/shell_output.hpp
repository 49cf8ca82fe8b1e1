#pragma once
// What a shell command line printed, and how it ended: for the tests that
// check the back end against a reference run by another program (node).
#include <cstdio>
#include <string>

namespace test_support {

struct ShellOutput {
  bool ok = false;  // it ran and ended with status 0
  std::string text;
};

inline ShellOutput shell_output(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  return {pclose(p) == 0, std::move(out)};
}

}  // namespace test_support
