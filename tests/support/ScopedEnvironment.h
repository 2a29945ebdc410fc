#pragma once
// Environment variables of this process set or removed while a test needs them (the programs it
// starts inherit them), put back as they were when the object goes.

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace m470test {

class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment() {
    for (auto it = m_Saved.rbegin(); it != m_Saved.rend(); ++it) {
      if (it->value) {
        setenv(it->name.c_str(), it->value->c_str(), 1);
      } else {
        unsetenv(it->name.c_str());
      }
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  // `value` null: the variable is removed.
  ScopedEnvironment& Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    m_Saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
    return *this;
  }

 private:
  struct Saved {
    std::string name;
    std::optional<std::string> value;
  };
  std::vector<Saved> m_Saved;
};

}  // namespace m470test
