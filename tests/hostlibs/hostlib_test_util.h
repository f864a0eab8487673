#pragma once
// Helpers of the host-library tests: a private temporary folder per test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/os/time.h"

namespace zv::hosttest {

// These tests pace their fake peers with real sleeps: run the libraries' timeouts in real
// time whatever ZV_TIME_SCALE the environment sets.
class RealTime : public ::testing::Environment {
  public:
    void SetUp() override { zv::os::SetTimeScale(1.0); }
};
inline ::testing::Environment* const kRealTime = ::testing::AddGlobalTestEnvironment(new RealTime);

// A fresh folder under TMPDIR, removed at the end of the test.
class TempDir {
  public:
    TempDir() {
        std::string base = std::filesystem::temp_directory_path() / "zvhost-XXXXXX";
        path_ = ::mkdtemp(base.data()) ? base : std::string();
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace zv::hosttest
