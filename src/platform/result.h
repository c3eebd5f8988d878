// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the core tells a failure: a function that can fail returns `Result<T>` (its value, or
// the reason it failed) or `Status` (nothing, or the reason). The reason is a sentence a
// person can read; CONTRIBUTING.md says why this is the one way.

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace velmora::platform {

// The reason a call failed.
struct Failure {
    std::string reason;
};

inline Failure fail(std::string reason) {
    return Failure{std::move(reason)};
}

template <class T>
class [[nodiscard]] Result {
  public:
    template <class U = T>
        requires(std::is_constructible_v<T, U &&> &&
                 !std::is_same_v<std::remove_cvref_t<U>, Failure> &&
                 !std::is_same_v<std::remove_cvref_t<U>, Result>)
    Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; only when ok().
    T& operator*() & { return std::get<0>(state_); }
    const T& operator*() const& { return std::get<0>(state_); }
    T&& operator*() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &std::get<0>(state_); }
    const T* operator->() const { return &std::get<0>(state_); }

    // The reason; only when !ok().
    const std::string& error() const { return std::get<1>(state_).reason; }

  private:
    std::variant<T, Failure> state_;
};

class [[nodiscard]] Status {
  public:
    Status() = default;  // success
    Status(Failure failure) : failed_(true), reason_(std::move(failure.reason)) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    // The reason; empty when ok().
    const std::string& error() const { return reason_; }

  private:
    bool failed_ = false;
    std::string reason_;
};

}  // namespace velmora::platform
