// The page's typed command list (frontend/src/shell/commands.ts) and the
// command table name the same commands with the same argument keys: a command
// added on one side only, or a key spelled differently, fails here instead of
// at the first call in the window. The page's side is read by
// tests/command_surface.mjs with the parser of the page's own build.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "app/command_table.hpp"
#include "shell_output.hpp"

using nlohmann::json;

namespace {

using Surface = std::map<std::string, std::set<std::string>>;

// Every `invoke` call of commands.ts: [{name, keys, line}]; null when the
// script refused the file or did not run.
json page_calls(std::string& errors) {
  const std::string src = MORVANE_SOURCE_DIR;
  const auto out = test_support::shell_output("node '" + src + "/tests/command_surface.mjs' '" + src +
                                              "/frontend/src/shell/commands.ts' 2>&1");
  if (!out.ok) {
    errors = out.text;
    return json();
  }
  return json::parse(out.text, nullptr, false);
}

std::string listed(const std::set<std::string>& keys) {
  std::string out = "{";
  for (const auto& k : keys) out += (out.size() > 1 ? ", " : "") + k;
  return out + "}";
}

TEST(CommandSurface, PageAndTableNameTheSameCommandsWithTheSameKeys) {
  std::string errors;
  const json calls = page_calls(errors);
  ASSERT_TRUE(calls.is_array() && !calls.empty()) << "commands.ts could not be read: " << errors;

  Surface page;
  for (const auto& call : calls) {
    const auto name = call.at("name").get<std::string>();
    const auto keys = call.at("keys").get<std::set<std::string>>();
    // One command called twice on the page must be called the same way.
    if (auto [it, fresh] = page.emplace(name, keys); !fresh) {
      EXPECT_EQ(it->second, keys) << name << " is called with other keys at line " << call.at("line");
    }
  }
  Surface table;
  for (const auto& spec : morvane::command_table())
    table[std::string(spec.name)] = std::set<std::string>(spec.keys.begin(), spec.keys.end());

  for (const auto& [name, keys] : table) {
    const auto it = page.find(name);
    if (it == page.end())
      ADD_FAILURE() << name << " is in the command table but commands.ts does not call it";
    else
      EXPECT_EQ(listed(it->second), listed(keys)) << name << ": the keys of commands.ts (left) and of the table";
  }
  for (const auto& [name, keys] : page)
    if (!table.contains(name)) ADD_FAILURE() << name << " is called by commands.ts but is not in the command table";
}

}  // namespace
