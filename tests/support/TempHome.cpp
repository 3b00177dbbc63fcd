/*
 * Implements the temporary folder, the whole-file helpers and the fixture that swaps HOME. TempDir
 * makes a unique folder under the system temp directory and deletes the whole tree when it ends,
 * ignoring any error. SetUp creates the folder before pointing HOME at it and remembers whether
 * HOME was set at all. TearDown restores HOME, or unsets it, before the folder is removed.
 */
#include "tests/support/TempHome.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vnxtest.XXXXXX").string();
    // mkdtemp replaces the six X's in place, so pattern then holds the path of the folder it
    // created.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

bool fileExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

int fileMode(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return -1;
    // The mask keeps the permission bits together with setuid, setgid and sticky, dropping the
    // file type: a regular 0600 file gives 0600 rather than 0100600.
    return st.st_mode & 07777;
}

void TempHomeTest::SetUp() {
    home_ = std::make_unique<TempDir>();
    const char* old = std::getenv("HOME");
    hadHome_ = old != nullptr;
    if (old)
        oldHome_ = old;
    setenv("HOME", home_->path().c_str(), 1);
}

void TempHomeTest::TearDown() {
    if (hadHome_) {
        setenv("HOME", oldHome_.c_str(), 1);
    } else {
        unsetenv("HOME");
    }
    home_.reset();
}

}  // namespace testing_support
