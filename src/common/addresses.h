// Every outside address the program talks to. Compiled-in defaults, overridable by
// "hosts.ini" in the run directory ([hosts] base URLs, [tls] ca_file).
#pragma once
#include <string>
#include <vector>
#include "common/text.h"

// A hosts.ini value that was not taken, and why: the built-in address stays.
struct RefusedAddress {
    std::string key;
    const char* reason;
};

struct Addresses {
    Text live_api = "https://api.live.bilibili.com";
    Text main_api = "https://api.bilibili.com";
    Text user_space = "https://space.bilibili.com";
    Text passport = "https://passport.bilibili.com";
    // The maker's hosts are not public knowledge here: these placeholders only resolve once
    // hosts.ini names the real ones.
    Text maker_first = "https://first.maker.invalid";
    Text maker_second = "http://second.maker.invalid";
    Text survey_page = "https://survey.maker.invalid/";
    std::string ca_file;  // extra trusted CAs (PEM), empty for none
    std::vector<RefusedAddress> refused;

    Text login_page() const { return passport + "/login"; }
};

// The addresses in force: read once from hosts.ini on first use.
const Addresses& addresses();
// Parses a hosts.ini text over the defaults (tests, and the first use above).
Addresses parse_addresses(std::string_view ini_text);
// Forgets the cached addresses so that the next use reads hosts.ini again (tests).
void reload_addresses();
