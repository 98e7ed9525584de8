// A fresh directory for one test's files, removed again afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace unit {

class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
      std::filesystem::path candidate =
          std::filesystem::temp_directory_path() / ("zdr-unit-" + std::to_string(random()));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) dir_ = candidate;
    }
    ASSERT_FALSE(dir_.empty()) << "no scratch directory in "
                               << std::filesystem::temp_directory_path();
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // The full name of a file in the directory.
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  void WriteFile(const std::string& name, const std::string& bytes) const {
    std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << name;
  }

  std::string ReadFile(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  bool Exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }

  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

// The same, with the directory as the current directory for the test, for
// code that works on fixed names in the current directory.
class ScratchWorkingDir : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(dir());
  }
  void TearDown() override {
    std::filesystem::current_path(saved_);
    ScratchDir::TearDown();
  }

 private:
  std::filesystem::path saved_;
};

}  // namespace unit
