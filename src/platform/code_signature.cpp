#include "platform/code_signature.h"

#include <openssl/evp.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

#ifndef LANZHOU_UPDATE_PUBLIC_KEY
#define LANZHOU_UPDATE_PUBLIC_KEY ""
#endif

namespace {
std::mutex g_mutex;
std::string g_test_key;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string build_key() {
    const std::string hex = LANZHOU_UPDATE_PUBLIC_KEY;
    std::string raw;
    if (hex.size() != 64) return raw;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return {};
        raw += static_cast<char>(hi * 16 + lo);
    }
    return raw;
}

std::string public_key() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_test_key.empty() ? build_key() : g_test_key;
}
}  // namespace

bool verify_code_signature(const std::string& file_path, const std::string& signature) {
    const std::string key = public_key();
    if (key.size() != 32 || signature.size() != 64) return false;
    std::ifstream in(file_path, std::ios::binary);
    if (!in) return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                    key.size()),
        EVP_PKEY_free);
    if (!pkey) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) == 1;
}

void set_update_public_key_for_tests(const std::string& raw_key) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_test_key = raw_key;
}
