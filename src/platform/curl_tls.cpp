#include "platform/curl_tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>
#include <string>

#include "common/addresses.h"

namespace {
std::mutex g_store_mutex;
X509_STORE* g_store = nullptr;
std::string g_store_ca_file;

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

// Takes one reference to the store in force, building it on first use.
X509_STORE* acquire_store() {
    const std::string ca_file = addresses().ca_file;
    std::lock_guard lock(g_store_mutex);
    if (!g_store || ca_file != g_store_ca_file) {
        X509_STORE* fresh = build_store(ca_file);
        if (!fresh) return nullptr;
        if (g_store) X509_STORE_free(g_store);
        g_store = fresh;
        g_store_ca_file = ca_file;
    }
    X509_STORE_up_ref(g_store);
    return g_store;
}

CURLcode use_shared_store(CURL*, void* ssl_ctx, void* store) {
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), static_cast<X509_STORE*>(store));
    return CURLE_OK;
}
}  // namespace

CurlCertStore::CurlCertStore() = default;

CurlCertStore::~CurlCertStore() {
    if (store_) X509_STORE_free(static_cast<X509_STORE*>(store_));
}

bool CurlCertStore::install(CURL* handle) {
    if (!store_) store_ = acquire_store();
    if (!store_) return false;
    return curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, use_shared_store) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, store_) == CURLE_OK;
}
