/*
 * Verifies an update file's Ed25519 signature with OpenSSL. The public key is 32 raw bytes,
 * decoded from 64 build-time hex digits at each use unless a test key is set under the mutex. The
 * file is hashed with SHA-256 through its descriptor. The lowercase hex digest, with the version
 * and build, forms a fixed text message, and the signature must verify over that message.
 */
#include "platform/code_signature.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>

#ifndef LANZHOU_UPDATE_PUBLIC_KEY
#define LANZHOU_UPDATE_PUBLIC_KEY ""
#endif

namespace {
// Guards g_test_key, which public_key prefers over the build-time key while it is set.
std::mutex g_mutex;
std::string g_test_key;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Anything but exactly 64 hex digits yields an empty key, which verification then refuses by its
// length. Each pair gives one byte, for example "a7" gives 10*16+7 = 167.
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

// The signing side must build these bytes identically. With build 42 the text is "lanzhou-update
// 1\nversion <v>\nbuild 42\nsha256 <hex>\n".
std::string update_signed_message(const std::string& sha256_hex, const std::string& version_utf8,
                                  std::int64_t build) {
    return "lanzhou-update 1\nversion " + version_utf8 + "\nbuild " + std::to_string(build) + "\nsha256 " +
           sha256_hex + "\n";
}

// pread with an explicit offset leaves the descriptor's file position untouched and retries after
// EINTR. A read error, a negative descriptor or an OpenSSL failure gives an empty string.
std::string fd_sha256_hex(int fd) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool ok = fd >= 0 && ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
    char block[65536];
    for (off_t offset = 0; ok;) {
        const ssize_t n = ::pread(fd, block, sizeof block, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A read of zero is the end of the file. Only then is the digest finished.
            ok = n == 0;
            break;
        }
        offset += n;
        ok = EVP_DigestUpdate(ctx.get(), block, static_cast<std::size_t>(n)) == 1;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!ok || EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1) return {};
    static const char* const kHex = "0123456789abcdef";
    std::string hex;
    // SHA-256 gives 32 bytes, so the result is 64 lowercase hex digits.
    for (unsigned int i = 0; i < len; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

std::string file_sha256_hex(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string hex = fd_sha256_hex(fd);
    ::close(fd);
    return hex;
}

// The descriptor form hashes exactly the open file the caller holds. The sizes checked are
// Ed25519's: a 32-byte key and a 64-byte signature.
bool verify_update_signature_fd(int fd, const std::string& version_utf8, std::int64_t build,
                                const std::string& signature) {
    const std::string key = public_key();
    if (key.size() != 32 || signature.size() != 64) return false;
    const std::string digest = fd_sha256_hex(fd);
    if (digest.empty()) return false;
    const std::string message = update_signed_message(digest, version_utf8, build);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                    key.size()),
        EVP_PKEY_free);
    if (!pkey) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 takes no separate digest, so the whole message goes to one EVP_DigestVerify call.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

bool verify_update_signature(const std::string& file_path, const std::string& version_utf8, std::int64_t build,
                             const std::string& signature) {
    // Opened read-only. The descriptor is closed after verification whatever its result.
    const int fd = ::open(file_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool verified = verify_update_signature_fd(fd, version_utf8, build, signature);
    ::close(fd);
    return verified;
}

// Takes raw key bytes, not hex, under the same lock that public_key reads them with.
void set_update_public_key_for_tests(const std::string& raw_key) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_test_key = raw_key;
}
