#include "lib/json_reader.hpp"

#include <string>

namespace morvane {
namespace {

constexpr const char* kNotJson = "geçerli bir JSON değil";

std::string not_json_at(std::size_t position) {
  return std::string(kNotJson) + " (" + std::to_string(position) + ". baytta)";
}

// Checks the text in one pass without building anything: depth and syntax.
class DepthCheck final : public nlohmann::json_sax<nlohmann::json> {
 public:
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
  // In the program's own words, with where the text goes wrong: the
  // reader's own description is English and names its library.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    error = not_json_at(position);
    return false;
  }

  std::string error;

 private:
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

template <class Json>
Result<Json> read_checked(std::string_view text) {
  // The parser takes a NUL for the end of its input and would read the text
  // before it as the whole; JSON has no place for one.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) return fail(not_json_at(nul + 1));
  DepthCheck check;
  const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &check, nlohmann::json::input_format_t::json,
                                            /*strict=*/true, /*ignore_comments=*/false);
  if (!ok) return fail(check.error.empty() ? std::string(kNotJson) : check.error);
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return fail(kNotJson);
  return value;
}

}  // namespace

Result<nlohmann::json> read_json(std::string_view text) { return read_checked<nlohmann::json>(text); }

Result<nlohmann::ordered_json> read_json_ordered(std::string_view text) {
  return read_checked<nlohmann::ordered_json>(text);
}

}  // namespace morvane
