// Test code only: a fresh folder under the system's temporary folder, removed
// with everything in it when the object goes (symbolic links inside are
// removed, never followed).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "foundation/xexception.h"

class TestTempFolder {
public:
  TestTempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "bridge-test-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TestTempFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TestTempFolder(const TestTempFolder&) = delete;
  TestTempFolder& operator=(const TestTempFolder&) = delete;

  bool Ok() const { return !path_.empty(); }
  // The folder with a trailing '/', ready for XPath::Set.
  std::string Folder() const { return path_ + "/"; }
  // A path below the folder.
  std::string Path(const std::string& relative) const { return path_ + "/" + relative; }

private:
  std::string path_;
};

// Byte-exact file helpers for the tests.
inline void WriteFile(const std::string& path, const std::string& content = "x") {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Printable ASCII as itself, every other byte as <HH>, so a failed comparison
// shows where the bytes differ.
inline std::string Show(const std::string& text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c >= 32 && c < 127) {
      shown += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", c);
      shown += hex;
    }
  }
  return shown;
}

// Runs the statement and gives the XException it raised.
template <typename F>
XException Raised(F&& f) {
  try {
    f();
  } catch (const XException& e) {
    return e;
  }
  ADD_FAILURE() << "no XException raised";
  return XException("", -1);
}
