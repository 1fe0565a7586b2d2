// A file in the temporary folder for a unit test, removed at the end of the test. Its name comes
// from the test file's `kind` and its content.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

class TempFile {
 public:
  TempFile(std::string_view kind, const std::string& content)
      : path_(std::filesystem::temp_directory_path() /
              ("verdeel-" + std::string(kind) + "-" +
               std::to_string(std::hash<std::string>{}(content)) + ".txt")) {
    std::ofstream(path_, std::ios::binary) << content;
  }
  ~TempFile() { std::filesystem::remove(path_); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};
