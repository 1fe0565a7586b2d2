// A file for a unit test in a folder of its own, made in the temporary folder and removed with
// the file at the end of the test, failed or not: tests that run at once, in one run or in two,
// never share a file. The file is called `kind`.txt.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

class TempFile {
 public:
  TempFile(std::string_view kind, const std::string& content) {
    std::random_device random;
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    for (int attempt = 0; folder_.empty(); ++attempt) {
      if (attempt == 100) throw std::runtime_error("no folder of its own for a test file");
      std::filesystem::path folder = temp / ("verdeel-" + std::to_string(random()));
      if (std::filesystem::create_directory(folder)) folder_ = std::move(folder);
    }
    path_ = folder_ / (std::string(kind) + ".txt");
    std::ofstream(path_, std::ios::binary) << content;
  }
  ~TempFile() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path folder_;
  std::filesystem::path path_;
};
