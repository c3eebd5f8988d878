// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An environment variable set (or removed) for one scope, and given back its value after.

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>

namespace velmora::test {

class ScopedEnv {
  public:
    // `value` null: the variable is removed for the scope.
    ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
        if (const char* old = ::getenv(name_.c_str())) old_ = old;
        value ? ::setenv(name_.c_str(), value, 1) : ::unsetenv(name_.c_str());
    }
    ScopedEnv(std::string name, const std::string& value)
        : ScopedEnv(std::move(name), value.c_str()) {}
    ~ScopedEnv() { old_ ? ::setenv(name_.c_str(), old_->c_str(), 1) : ::unsetenv(name_.c_str()); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace velmora::test
