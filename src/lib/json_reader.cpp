#include "lib/json_reader.hpp"

#include <string>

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

template <class Json>
Result<Json> read_checked(std::string_view text) {
  DepthCheck check(text);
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
