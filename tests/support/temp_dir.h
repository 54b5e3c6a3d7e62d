// A temporary folder removed with its content at the end of the test.
#pragma once
#include <string>

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

// Points the run directory at a fresh temporary folder for the life of the object.
class ScopedRunDir {
public:
    ScopedRunDir();
    ~ScopedRunDir();
    const TempDir& dir() const { return dir_; }
    std::string file(const std::string& name) const { return dir_.file(name); }

private:
    TempDir dir_;
    std::string previous_;
};
