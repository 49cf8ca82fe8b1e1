#pragma once
// Which built-in shell commands the page may call, and from which window.
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

class CommandPermissions {
 public:
  // True when the built-in `group|command` is granted to a window labelled
  // `window_label` whose content is the program's own (`local_content`).
  bool allows(std::string_view group, std::string_view command, std::string_view window_label,
              bool local_content) const;
  // The URL scope of the opener: mailto:, tel:, http:// and https:// addresses.
  bool opener_url_allowed(std::string_view url) const;
  std::size_t size() const { return allowed_.size(); }

  friend CommandPermissions build_command_permissions();

 private:
  std::set<std::string, std::less<>> allowed_;  // "group|command"
  std::string window_pattern_;
  std::vector<std::string> url_scope_;
};

CommandPermissions build_command_permissions();

}  // namespace morvane
