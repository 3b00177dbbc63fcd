#pragma once
// A fixture with a private HOME: a fresh temporary folder that HOME points to
// while the test runs, removed afterwards. The configuration folder
// (~/.Varnexa) is inside it.

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

// A temporary folder removed with everything in it when the object ends.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Reads and writes whole files; helpers for assertions.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& contents);
bool fileExists(const std::string& path);
// Permission bits of a path (lstat), or -1 when it does not exist.
int fileMode(const std::string& path);

class TempHomeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string home() const { return home_->path(); }
    // ~/.Varnexa, the default configuration and log folder.
    std::string configFolder() const { return home_->path() + "/.Varnexa"; }

private:
    std::unique_ptr<TempDir> home_;
    std::string oldHome_;
    bool hadHome_ = false;
};

}  // namespace testing_support
