/*
 * Encrypts and decrypts saved text with AES-256-GCM under a per-user key file, using OpenSSL for
 * the cipher, random bytes and Base64. load_key names the key folder from the environment or the
 * password database and reads the key, creating it only when protecting. protect_text draws a
 * fresh nonce each call, authenticates the prefix as extra data and emits the prefix plus Base64
 * of nonce, ciphertext and tag. unprotect_text reverses these steps and fails when the tag does
 * not verify. Key bytes are held in a Key, which wipes itself when destroyed.
 */
#include "platform/protect.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr const char* kFolder = "lanzhou";
constexpr const char* kKeyFile = "session.key";

// Wipes the key when it goes out of scope.
struct Key {
    std::array<unsigned char, kKeySize> bytes{};
    ~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

std::string config_home() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;  // a relative value is invalid and ignored
    const char* home = std::getenv("HOME");
    // HOME counts only when absolute; otherwise the effective user's password entry is tried.
    std::string h = (home && home[0] == '/') ? home : "";
    if (h.empty()) {
        struct passwd pw {};
        struct passwd* found = nullptr;
        std::vector<char> buf(16384);
        if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
            found->pw_dir[0] == '/')
            h = found->pw_dir;
    }
    if (h.empty()) return "";
    return h + "/.config";
}

std::string key_folder() {
    std::string base = config_home();
    return base.empty() ? "" : base + "/" + kFolder;
}

// Creates each missing folder of the path with mode 0700.
bool make_folders(const std::string& path) {
    // Calls mkdir on each prefix that ends before a slash and then on the whole path: for "/a/b"
    // that is "/a" then "/a/b". EEXIST is passed over, so the final stat checks that the path
    // really is a directory. An empty path fails at that stat.
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        std::string part = path.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Retries EINTR; end of file before size bytes counts as failure.
bool read_exact(int fd, unsigned char* out, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, out + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool write_all(int fd, const unsigned char* p, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// missing is kept apart from failed so that only an absent file leads to creating a key.
enum class KeyLoad { ok, missing, failed };

KeyLoad read_key(const std::string& path, Key& key) {
    // O_NOFOLLOW makes a symlink at the key path fail to open, which is reported as failed.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? KeyLoad::missing : KeyLoad::failed;
    struct stat st {};
    // Accepts only a regular file owned by the effective user and exactly 32 bytes long.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
              st.st_size == static_cast<off_t>(kKeySize);
    if (ok && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
    ok = ok && read_exact(fd, key.bytes.data(), kKeySize);
    ::close(fd);
    return ok ? KeyLoad::ok : KeyLoad::failed;
}

// Writes a new key to a temporary file and links it into place, so a concurrent reader
// never sees a partly written key and two creators agree on one key.
bool create_key(const std::string& folder, const std::string& path, Key& key) {
    Key fresh;
    if (RAND_bytes(fresh.bytes.data(), static_cast<int>(kKeySize)) != 1) return false;
    std::string tmp = folder + "/" + kKeyFile + ".tmp-XXXXXX";
    // mkostemp rewrites the six Xs in place, so tmp then holds the real temporary name.
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0) return false;
    bool ok = write_all(fd, fresh.bytes.data(), kKeySize) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    // link fails with EEXIST when the target exists, unlike rename. So when two processes create
    // at once, exactly one key lands and the other adopts it.
    bool linked = ok && ::link(tmp.c_str(), path.c_str()) == 0;
    int link_error = errno;
    ::unlink(tmp.c_str());
    if (linked) {
        int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
        key.bytes = fresh.bytes;
        return true;
    }
    // Lost the race: reads the winner's key, and the fresh one is wiped with its Key.
    if (ok && link_error == EEXIST) return read_key(path, key) == KeyLoad::ok;
    return false;
}

bool load_key(bool create, Key& key) {
    std::string folder = key_folder();
    if (folder.empty()) return false;
    std::string path = folder + "/" + kKeyFile;
    KeyLoad got = read_key(path, key);
    if (got == KeyLoad::ok) return true;
    // A key file that exists but fails the checks is left untouched; when unprotecting, a missing
    // key is failure too.
    if (got == KeyLoad::failed || !create) return false;
    if (!make_folders(folder)) return false;
    return create_key(folder, path, key);
}

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// The prefix is authenticated as additional data, so the tag covers it along with the body.
const unsigned char* aad() { return reinterpret_cast<const unsigned char*>(kProtectedPrefix.data()); }
int aad_size() { return static_cast<int>(kProtectedPrefix.size()); }

bool is_base64_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Standard alphabet, "=" padded, one line; anything else is refused.
std::optional<std::string> base64_decode(std::string_view text) {
    // Length must be a positive multiple of four, with at most two trailing "=". Every other
    // character must be in the alphabet, so whitespace and line breaks are refused.
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::size_t pad = 0;
    while (pad < 2 && text[text.size() - 1 - pad] == '=') ++pad;
    for (std::size_t i = 0; i < text.size() - pad; ++i)
        if (!is_base64_char(text[i])) return std::nullopt;
    // Four characters give three bytes: for example, 20 characters ending in one "=" decode to 15
    // bytes, then resize to 14.
    std::string out(text.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0 || static_cast<std::size_t>(n) != out.size()) return std::nullopt;
    out.resize(out.size() - pad);  // EVP_DecodeBlock counts the padding as zero bytes
    return out;
}

std::string base64_encode(const std::string& bytes) {
    // Adds one byte for the NUL that EVP_EncodeBlock writes: 30 bytes need 40 characters plus 1,
    // and the buffer is trimmed to the 40 returned.
    std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return out;
}
}  // namespace

std::string protection_key_path() {
    std::string folder = key_folder();
    return folder.empty() ? "" : folder + "/" + kKeyFile;
}

bool is_protected_text(std::string_view stored) {
    return stored.substr(0, kProtectedPrefix.size()) == kProtectedPrefix;
}

std::optional<Text> protect_text(std::string_view plain) {
    // Empty text returns before any key is loaded, so storing nothing creates no key file.
    if (plain.empty()) return Text();
    // The 64 MiB limit also keeps every length within the int counts the OpenSSL calls take.
    if (plain.size() > 64 * 1024 * 1024 || plain.find('\0') != std::string_view::npos) return std::nullopt;
    Key key;
    if (!load_key(true, key)) return std::nullopt;
    // One buffer laid out as nonce, ciphertext and tag; GCM ciphertext is as long as the plain
    // text.
    std::string blob(kNonceSize + plain.size() + kTagSize, '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(blob.data());
    auto* body = nonce + kNonceSize;
    if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1) return std::nullopt;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0, tail = 0;
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
              EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), nonce) == 1 &&
              EVP_EncryptUpdate(ctx.get(), nullptr, &len, aad(), aad_size()) == 1 &&
              EVP_EncryptUpdate(ctx.get(), body, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                                static_cast<int>(plain.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx.get(), body + len, &tail) == 1 &&
              static_cast<std::size_t>(len + tail) == plain.size() &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                                  body + plain.size()) == 1;
    if (!ok) return std::nullopt;
    return Text(kProtectedPrefix) + base64_encode(blob);
}

std::optional<Text> unprotect_text(std::string_view stored) {
    if (!is_protected_text(stored)) return Text(stored);
    auto blob = base64_decode(stored.substr(kProtectedPrefix.size()));
    if (!blob || blob->size() < kNonceSize + kTagSize) return std::nullopt;
    Key key;
    // create is false because a newly made key could never decrypt text protected under another.
    if (!load_key(false, key)) return std::nullopt;
    auto* nonce = reinterpret_cast<unsigned char*>(blob->data());
    auto* body = nonce + kNonceSize;
    std::size_t body_size = blob->size() - kNonceSize - kTagSize;
    std::string plain(body_size, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0, tail = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), nonce) == 1 &&
              EVP_DecryptUpdate(ctx.get(), nullptr, &len, aad(), aad_size()) == 1 &&
              EVP_DecryptUpdate(ctx.get(), out, &len, body, static_cast<int>(body_size)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), body + body_size) ==
                  1 &&
              EVP_DecryptFinal_ex(ctx.get(), out + len, &tail) == 1;
    if (!ok || static_cast<std::size_t>(len + tail) != body_size) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::nullopt;
    }
    // The text type never holds a NUL byte.
    if (plain.find('\0') != std::string::npos) return std::nullopt;
    return plain;
}
