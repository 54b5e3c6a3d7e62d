/*
 * Loads the outside addresses from hosts.ini over the compiled-in defaults and keeps them cached
 * for the process. parse_addresses sends each [hosts] base-URL key through trailing-slash trimming
 * and base_url_fault; a value that fails keeps the default and adds the key to refused.
 * survey_page only needs a scheme, and a relative [tls] ca_file is joined to the run directory.
 * addresses() parses once under the mutex and reload_addresses drops the cache so the next call
 * parses again.
 */
#include "common/addresses.h"

#include <memory>
#include <mutex>
#include <vector>

#include "common/ini.h"
#include "common/paths.h"
#include "common/text.h"

namespace {
std::mutex g_addresses_mutex;
std::shared_ptr<const Addresses> g_addresses;

constexpr const char* kNoScheme = "不以http://或https://开头";

// Why a value is not a base URL (scheme, host and port only); nullptr when it is one.
const char* base_url_fault(std::string_view url) {
    std::string_view rest;
    if (starts_with_ascii_ci(url, "https://")) rest = url.substr(8);
    else if (starts_with_ascii_ci(url, "http://")) rest = url.substr(7);
    else return kNoScheme;
    if (rest.empty()) return "缺少主机名";
    if (rest.find('/') != std::string_view::npos) return "带有路径，只应写到主机名和端口";
    for (char c : rest)
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '?' || c == '#') return "含有空白、?或#";
    return nullptr;
}
}  // namespace

Addresses parse_addresses(std::string_view ini_text) {
    Addresses a;
    IniText ini = IniText::parse(ini_text);
    struct Key {
        const char* name;
        Text Addresses::*field;
    };
    // Each entry pairs an INI key with the Addresses field it fills, so one loop handles all six
    // base URLs.
    static const Key keys[] = {{"live_api", &Addresses::live_api},       {"main_api", &Addresses::main_api},
                               {"user_space", &Addresses::user_space},   {"passport", &Addresses::passport},
                               {"maker_first", &Addresses::maker_first}, {"maker_second", &Addresses::maker_second}};
    for (const Key& k : keys) {
        auto v = ini.get("hosts", k.name);
        if (!v) continue;
        Text value = *v;
        // Trailing slashes go, but not those of the scheme: "https://" alone lacks its host.
        while (value.size() > 3 && value.back() == '/' && value.compare(value.size() - 3, 3, "://") != 0)
            value.pop_back();
        if (const char* fault = base_url_fault(value)) a.refused.push_back({k.name, fault});
        else a.*(k.field) = value;
    }
    // Only the scheme is checked here, so unlike the base URLs this value may carry a path.
    if (auto v = ini.get("hosts", "survey_page")) {
        if (starts_with_ascii_ci(*v, "https://") || starts_with_ascii_ci(*v, "http://")) a.survey_page = *v;
        else a.refused.push_back({"survey_page", kNoScheme});
    }
    if (auto v = ini.get("tls", "ca_file"); v && !v->empty()) {
        a.ca_file = *v;
        if (a.ca_file.front() != '/') a.ca_file = join_path(run_dir(), a.ca_file);
    }
    return a;
}

const Addresses& addresses() {
    std::lock_guard lock(g_addresses_mutex);
    if (!g_addresses) {
        std::string content;
        // A missing or unreadable file leaves content empty, so every default stays in force.
        read_file_bytes(run_file("hosts.ini"), content);
        g_addresses = std::make_shared<const Addresses>(parse_addresses(content));
    }
    return *g_addresses;
}

void reload_addresses() {
    std::lock_guard lock(g_addresses_mutex);
    // Keep the old object alive: callers may still hold a reference to it.
    static std::vector<std::shared_ptr<const Addresses>> retired;
    if (g_addresses) retired.push_back(g_addresses);
    g_addresses.reset();
}
