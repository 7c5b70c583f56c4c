#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// A fresh directory for one test, removed with everything in it afterwards.
class TempDirectory {
public:
    TempDirectory() {
        char pattern[] = "/tmp/pendula-data-XXXXXX";
        _path = mkdtemp(pattern);
        _path += '/';
    }
    ~TempDirectory() { std::filesystem::remove_all(_path); }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    // The directory, ending in '/'.
    const std::string& path() const { return _path; }

private:
    std::string _path;
};
