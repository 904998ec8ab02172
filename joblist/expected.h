#pragma once
// A value or the reason there is none, for reads whose failure is an answer
// rather than an accident (a missing or damaged file): std::expected's shape,
// which C++20 does not have yet.

#include <utility>
#include <variant>

namespace vantoro {

template <typename E>
struct Unexpected {
  E error;
};

template <typename T, typename E>
class Expected {
 public:
  Expected(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
  Expected(Unexpected<E> failure) : m_state(std::in_place_index<1>, std::move(failure.error)) {}

  bool has_value() const { return m_state.index() == 0; }
  explicit operator bool() const { return has_value(); }
  // Only when has_value().
  const T& value() const { return std::get<0>(m_state); }
  T& value() { return std::get<0>(m_state); }
  const T& operator*() const { return value(); }
  const T* operator->() const { return &value(); }
  // Only when !has_value().
  const E& error() const { return std::get<1>(m_state); }

 private:
  std::variant<T, E> m_state;
};

}  // namespace vantoro
