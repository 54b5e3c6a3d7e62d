/*
 * Writes the test's hosts.ini into a private run directory and reloads the addresses from it.
 */
#include "support/test_hosts.h"

#include <cstdlib>
#include <stdexcept>

#include "common/addresses.h"
#include "common/ini.h"
#include "common/paths.h"
#include "fakes/fixture_server.h"

void use_test_hosts(const std::string& ini_text) {
    // The directory is made on the first call and reused by every later call in the process.
    static std::string dir = [] {
        char tmpl[] = "/tmp/lanzhou-run-XXXXXX";
        if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
        return std::string(tmpl);
    }();
    std::string text = ini_text;
    // Any occurrence of "ca_file", even inside a comment, stops the test CA from being added.
    if (text.find("ca_file") == std::string::npos) text += "\n[tls]\nca_file=" + fixture::test_ca_file() + "\n";
    set_run_dir(dir);
    write_file_atomic(join_path(dir, "hosts.ini"), text);
    reload_addresses();
}
