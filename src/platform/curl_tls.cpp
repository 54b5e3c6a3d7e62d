#include "platform/curl_tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/addresses.h"

// One store and the session cache that belongs to it. Never freed: a handle may still use an
// earlier one when ca_file changes, and ca_file changes seldom.
struct CurlCertStore::Shared {
    X509_STORE* store = nullptr;
    CURLSH* sessions = nullptr;  // only TLS sessions; none when libcurl could not make one
    std::mutex locks[CURL_LOCK_DATA_LAST];
};

namespace {
std::mutex g_mutex;
// The last one is in force. The list itself is never destroyed either: destroyed at exit it
// would drop the stores while a detached worker may still be using one.
std::vector<std::unique_ptr<CurlCertStore::Shared>>& g_built = *new std::vector<std::unique_ptr<CurlCertStore::Shared>>;
std::string g_ca_file;

std::string system_bundle_path() {
    static const std::string path = [] {
        std::string p;
        if (CURL* h = curl_easy_init()) {
            char* info = nullptr;
            if (curl_easy_getinfo(h, CURLINFO_CAINFO, &info) == CURLE_OK && info) p = info;
            curl_easy_cleanup(h);
        }
        if (p.empty()) p = X509_get_default_cert_file();
        return p;
    }();
    return path;
}

X509_STORE* build_store(const std::string& ca_file) {
    X509_STORE* store = X509_STORE_new();
    if (!store) return nullptr;
    // Either file may be missing: verification then has fewer roots, never none required.
    X509_STORE_load_file(store, system_bundle_path().c_str());
    if (!ca_file.empty()) X509_STORE_load_file(store, ca_file.c_str());
    ERR_clear_error();
    return store;
}

void lock_data(CURL*, curl_lock_data data, curl_lock_access, void* shared) {
    static_cast<CurlCertStore::Shared*>(shared)->locks[data].lock();
}

void unlock_data(CURL*, curl_lock_data data, void* shared) {
    static_cast<CurlCertStore::Shared*>(shared)->locks[data].unlock();
}

CURLSH* make_session_cache(CurlCertStore::Shared* shared) {
    CURLSH* sh = curl_share_init();
    if (!sh) return nullptr;
    if (curl_share_setopt(sh, CURLSHOPT_LOCKFUNC, lock_data) != CURLSHE_OK ||
        curl_share_setopt(sh, CURLSHOPT_UNLOCKFUNC, unlock_data) != CURLSHE_OK ||
        curl_share_setopt(sh, CURLSHOPT_USERDATA, shared) != CURLSHE_OK ||
        curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK) {
        curl_share_cleanup(sh);
        return nullptr;
    }
    return sh;
}

// The store and cache in force, built on first use and again when ca_file changed.
CurlCertStore::Shared* current() {
    const std::string ca_file = addresses().ca_file;
    std::lock_guard lock(g_mutex);
    if (g_built.empty() || ca_file != g_ca_file) {
        auto fresh = std::make_unique<CurlCertStore::Shared>();
        fresh->store = build_store(ca_file);
        if (!fresh->store) return nullptr;
        fresh->sessions = make_session_cache(fresh.get());
        g_built.push_back(std::move(fresh));
        g_ca_file = ca_file;
    }
    return g_built.back().get();
}
}  // namespace

CurlCertStore::CurlCertStore() = default;
CurlCertStore::~CurlCertStore() = default;

bool CurlCertStore::acquire() {
    if (!shared_) shared_ = current();
    return shared_ != nullptr;
}

CURLcode CurlCertStore::on_ssl_context(CURL*, void* ssl_ctx, void* self) {
    auto* holder = static_cast<CurlCertStore*>(self);
    if (!holder->acquire()) return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), holder->shared_->store);
    return CURLE_OK;
}

bool CurlCertStore::install(CURL* handle, bool https) {
    if (https && !acquire()) return false;
    if (https && shared_->sessions && curl_easy_setopt(handle, CURLOPT_SHARE, shared_->sessions) != CURLE_OK)
        return false;
    return curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, on_ssl_context) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, this) == CURLE_OK;
}
