// Test code only: an argument vector as a program gets it, the program's
// path first, that outlives whatever is built on it.
#pragma once

#include <string>
#include <vector>

class Argv {
 public:
  explicit Argv(const std::vector<std::string>& args,
                const std::string& program = "/opt/bridge/brennix-bridge")
      : storage_(args) {
    storage_.insert(storage_.begin(), program);
    for (std::string& s : storage_) pointers_.push_back(&s[0]);
    pointers_.push_back(nullptr);
  }
  Argv(const Argv&) = delete;
  Argv& operator=(const Argv&) = delete;

  int argc() const { return static_cast<int>(storage_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> storage_;
  std::vector<char*> pointers_;
};
