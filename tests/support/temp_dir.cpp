/*
 * A unique temporary folder that is removed on destruction, and a run directory swapped to such a
 * folder and back.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "common/addresses.h"
#include "common/paths.h"

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lanzhou-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place. If it fails, path_ keeps the pattern.
    char* made = mkdtemp(pattern.data());
    path_ = made ? std::string(made) : pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(file(name), std::ios::binary);
    out << bytes;
}

ScopedRunDir::ScopedRunDir() : previous_(run_dir()) {
    set_run_dir(dir_.path());
    // Addresses are read again so that they come from the new run directory.
    reload_addresses();
}

ScopedRunDir::~ScopedRunDir() {
    set_run_dir(previous_);
    reload_addresses();
}
