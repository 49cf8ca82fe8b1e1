#pragma once
// One way to say "a value or an error text" across the back end. Commands,
// HTTP, the credential store and the service clients all return a Result, so
// a failure travels up as the same Failure{text, kind} without being re-wrapped.
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace morvane {

// What a caller may answer differently from other failures. The text is for
// people (and may be reworded or translated); a caller that branches on a
// failure looks at its kind.
enum class FailureKind {
  other,
  too_large,   // an answer longer than the cap the request set
  unanswered,  // a service that did not answer within its bound
};

struct Failure {
  std::string text;
  FailureKind kind = FailureKind::other;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  // Anything a T can be made from (a text literal for Result<std::string>, a
  // parsed json for a reply), so a function can simply return its value.
  template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, T> && !std::is_same_v<std::remove_cvref_t<U>, Failure> &&
             !std::is_same_v<std::remove_cvref_t<U>, Result> && std::is_constructible_v<T, U &&>)
  Result(U&& value) : v_(std::in_place_index<0>, T(std::forward<U>(value))) {}  // NOLINT
  Result(Failure failure) : v_(std::in_place_index<1>, std::move(failure)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Failure& failure() const { return std::get<1>(v_); }
  const std::string& error() const { return failure().text; }

 private:
  std::variant<T, Failure> v_;
};

// A step that either succeeded with nothing to return or failed.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failure_(std::move(failure)), ok_(false) {}  // NOLINT

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const Failure& failure() const { return failure_; }
  const std::string& error() const { return failure_.text; }

 private:
  Failure failure_;
  bool ok_ = true;
};

inline Result<void> success() { return {}; }
inline Failure fail(std::string text, FailureKind kind = FailureKind::other) {
  return Failure{std::move(text), kind};
}

}  // namespace morvane
