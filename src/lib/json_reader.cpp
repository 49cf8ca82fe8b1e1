#include "lib/json_reader.hpp"

#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace morvane {
namespace {

constexpr const char* kNotJson = "geçerli bir JSON değil";

// The reader's refusal in the program's own words. `position` is the reader's
// count of bytes read when it stopped (1-based; one past the end when the text
// ran out), so it names the byte where the text went wrong.
std::string refusal_words(std::string_view text, std::size_t position, int id) {
  const std::string at = std::to_string(position) + ". baytta";
  if (text.find_first_not_of(" \t\n\r") == std::string_view::npos) return std::string(kNotJson) + " (boş)";
  if (position > text.size()) return std::string(kNotJson) + " (metin yarıda bitiyor)";
  if (id == 406) return std::string(kNotJson) + " (" + at + " çok büyük bir sayı)";
  return std::string(kNotJson) + " (" + at + " hata)";
}

// Checks the text in one pass without building anything: depth and syntax.
class DepthCheck final : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit DepthCheck(std::string_view text) : text_(text) {}
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return enter(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return leave(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    error = refusal_words(text_, position, ex.id);
    return false;
  }

  std::string error;

 private:
  std::string_view text_;
  bool enter() {
    if (++depth_ > kMaxJsonDepth) {
      error = "iç içe yapı " + std::to_string(kMaxJsonDepth) + " düzeyi aşıyor";
      return false;
    }
    return true;
  }
  bool leave() {
    --depth_;
    return true;
  }
  std::size_t depth_ = 0;
};

// Builds an ordered value in one pass over text already checked. The
// library's own builder looks each new member up in its object's list of
// members one by one, so an object of n members costs n² steps (an answer of
// a few megabytes: minutes of a worker); here each open object keeps an index
// of its names. A repeated name keeps its first place and takes the last
// value, as the library's builder and the page's JSON.parse do.
class OrderedBuilder final : public nlohmann::json_sax<nlohmann::ordered_json> {
 public:
  using Json = nlohmann::ordered_json;
  bool null() override { return put(nullptr); }
  bool boolean(bool v) override { return put(v); }
  bool number_integer(number_integer_t v) override { return put(v); }
  bool number_unsigned(number_unsigned_t v) override { return put(v); }
  bool number_float(number_float_t v, const string_t&) override { return put(v); }
  bool string(string_t& v) override { return put(std::move(v)); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool key(string_t& name) override {
    Open& top = open_.back();
    auto& members = top.value->get_ref<Json::object_t&>();
    const auto [at, added] = top.names.try_emplace(name, members.size());
    if (added) members.emplace_back(std::move(name), nullptr);
    slot_ = &(members.begin() + static_cast<std::ptrdiff_t>(at->second))->second;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  Json value;

 private:
  struct Open {
    Json* value;
    std::unordered_map<std::string, std::size_t> names;
  };
  // Where the next value goes: the root, the end of the open array, or the
  // member the last name chose.
  Json* place(Json&& v) {
    if (open_.empty()) return &(value = std::move(v));
    Json& top = *open_.back().value;
    if (top.is_array()) {
      top.get_ref<Json::array_t&>().push_back(std::move(v));
      return &top.get_ref<Json::array_t&>().back();
    }
    return &(*slot_ = std::move(v));
  }
  bool put(Json&& v) {
    place(std::move(v));
    return true;
  }
  bool open(Json&& container) {
    open_.push_back({place(std::move(container)), {}});
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }
  std::vector<Open> open_;
  Json* slot_ = nullptr;
};

template <class Json>
Result<Json> read_checked(std::string_view text) {
  // The parser takes a NUL for the end of its input and would read the text
  // before it as the whole; JSON has no place for one.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
    return fail(refusal_words(text, nul + 1, 0));
  DepthCheck check(text);
  const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &check, nlohmann::json::input_format_t::json,
                                            /*strict=*/true, /*ignore_comments=*/false);
  if (!ok) return fail(check.error.empty() ? std::string(kNotJson) : check.error);
  if constexpr (std::is_same_v<Json, nlohmann::ordered_json>) {
    OrderedBuilder builder;
    if (!Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, /*strict=*/true,
                         /*ignore_comments=*/false))
      return fail(kNotJson);
    return std::move(builder.value);
  } else {
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return fail(kNotJson);
    return value;
  }
}

}  // namespace

Result<nlohmann::json> read_json(std::string_view text) { return read_checked<nlohmann::json>(text); }

Result<nlohmann::ordered_json> read_json_ordered(std::string_view text) {
  return read_checked<nlohmann::ordered_json>(text);
}

}  // namespace morvane
