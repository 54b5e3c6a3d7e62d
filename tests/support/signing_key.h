// An Ed25519 key pair for tests, signing releases the way the maker's tool does.
#pragma once
#include <openssl/evp.h>

#include <cstdint>
#include <string>

#include "platform/code_signature.h"

// Owns one OpenSSL Ed25519 key made on construction and freed on destruction.
class SigningKey {
public:
    SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
    ~SigningKey() { EVP_PKEY_free(key_); }
    // Copies are deleted because two objects would free the same key_.
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    // An Ed25519 public key is 32 raw bytes.
    std::string public_raw() const {
        unsigned char raw[32];
        size_t len = sizeof raw;
        EVP_PKEY_get_raw_public_key(key_, raw, &len);
        return std::string(reinterpret_cast<char*>(raw), len);
    }
    std::string sign(const std::string& message) const {
        unsigned char sig[64];
        size_t len = sizeof sig;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        // Ed25519 takes no digest, so the message is signed whole in the one-shot EVP_DigestSign
        // call.
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
        EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char*>(message.data()), message.size());
        EVP_MD_CTX_free(ctx);
        return std::string(reinterpret_cast<char*>(sig), len);
    }
    // The signature of program bytes announced as version (UTF-8) and build.
    std::string sign_release(const std::string& program, const std::string& version, std::int64_t build) const {
        unsigned char digest[32];
        unsigned int len = 0;
        // The program's SHA-256 is written as lowercase hex, high nibble first, so a byte 0xA3
        // becomes "a3".
        EVP_Digest(program.data(), program.size(), digest, &len, EVP_sha256(), nullptr);
        static const char* const kHex = "0123456789abcdef";
        std::string hex;
        for (unsigned int i = 0; i < len; ++i) {
            hex += kHex[digest[i] >> 4];
            hex += kHex[digest[i] & 15];
        }
        // update_signed_message builds the text that is signed, so the message matches what
        // verification rebuilds.
        return sign(update_signed_message(hex, version, build));
    }

private:
    EVP_PKEY* key_;
};

// Verifies against key for the life of the object.
class ScopedUpdateKey {
public:
    explicit ScopedUpdateKey(const SigningKey& key) { set_update_public_key_for_tests(key.public_raw()); }
    ~ScopedUpdateKey() { set_update_public_key_for_tests(""); }
};
