// Test code only: files read and written byte for byte, and bytes shown so
// that a failed comparison points at the difference.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

// What ReadFile gives for a file that cannot be opened, where a test wants a
// missing file told apart from an empty one.
constexpr char kNoFile[] = "<no file>";

// The whole file, or ifMissing when it cannot be opened or is a folder.
inline std::string ReadFile(const std::string& path, const std::string& ifMissing = std::string()) {
  std::ifstream in(path, std::ios::binary);
  std::error_code ignored;
  if (!in || std::filesystem::is_directory(path, ignored)) return ifMissing;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The same for a path held as Qt text, without this header needing Qt.
template <class Text, class = decltype(std::declval<const Text&>().toStdString())>
std::string ReadFile(const Text& path, const std::string& ifMissing = std::string()) {
  return ReadFile(path.toStdString(), ifMissing);
}

inline void WriteFile(const std::string& path, const std::string& content = "x") {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// The names of the folder's entries, sorted.
inline std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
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
