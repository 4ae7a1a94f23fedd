// Test code only: a fresh folder under the system's temporary folder, removed
// with everything in it when the object goes (symbolic links inside are
// removed, never followed).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class TestTempFolder {
 public:
  // prefix starts the folder's name, so a folder left by a killed test
  // tells which tests left it.
  explicit TestTempFolder(const std::string& prefix = "bridge-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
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
  // The folder without and with a trailing '/', the latter ready for XPath::Set.
  const std::string& Root() const { return path_; }
  std::string Folder() const { return path_ + "/"; }
  // A path below the folder.
  std::string Path(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};
