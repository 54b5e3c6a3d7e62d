// The maker's release signing tool.
//
//   lanzhou-sign keygen <private-key.pem>     makes a key pair; prints the public key (64 hex digits)
//   lanzhou-sign pubkey <private-key.pem>     prints the public key again
//   lanzhou-sign sign <private-key.pem> <program> <version> <build> [<signature-file>]
//                                             writes the signature (default: <program>.sig)
//
// The signature binds the program's SHA-256 to the version name and build the version file
// announces, so the program installs it only under that version. The name is refused unless the
// program would install under it: UTF-8 that GBK holds unchanged, passing the program's own rule.
// A key encrypted with a passphrase asks for it on the terminal, or reads it as the first line of
// standard input when that is not a terminal.
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/version_name.h"
#include "platform/code_signature.h"
#include "platform/codepage.h"

namespace {
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

int usage() {
    std::fputs("usage: lanzhou-sign keygen <private-key.pem>\n"
               "       lanzhou-sign pubkey <private-key.pem>\n"
               "       lanzhou-sign sign <private-key.pem> <program> <version> <build> [<signature-file>]\n",
               stderr);
    return 2;
}

struct Passphrase {
    const char* key_path;
    bool asked = false;
};

// Called only for an encrypted key.
int read_passphrase(char* buf, int size, int, void* user) {
    auto* p = static_cast<Passphrase*>(user);
    p->asked = true;
    if (size <= 0) return -1;
    if (::isatty(STDIN_FILENO)) {
        const std::string prompt = std::string("Passphrase for ") + p->key_path + ": ";
        return EVP_read_pw_string(buf, size, prompt.c_str(), 0) == 0 ? static_cast<int>(std::strlen(buf)) : -1;
    }
    if (!std::fgets(buf, size, stdin)) return -1;
    std::size_t len = std::strlen(buf);
    while (len > 0 && (buf[len - 1] == '\n' || buf[len - 1] == '\r')) buf[--len] = '\0';
    return static_cast<int>(len);
}

Key read_key(const char* path) {
    Key key(nullptr, EVP_PKEY_free);
    struct stat st {};
    // Anyone who can read the key can sign releases every installed program starts.
    if (::stat(path, &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH)) != 0)
        std::fprintf(stderr, "lanzhou-sign: warning: %s can be read by others than its owner (chmod 600 it)\n", path);
    Passphrase passphrase{path};
    if (FILE* f = std::fopen(path, "rb")) {
        key.reset(PEM_read_PrivateKey(f, nullptr, read_passphrase, &passphrase));
        std::fclose(f);
    }
    if (!key && passphrase.asked) {
        std::fprintf(stderr, "lanzhou-sign: wrong passphrase for %s\n", path);
        return key;
    }
    if (key && EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) key.reset();
    if (!key) std::fprintf(stderr, "lanzhou-sign: %s is not an Ed25519 private key\n", path);
    return key;
}

// The name as the program reads it from the version file: UTF-8 converted to GBK. Only a name
// that survives that unchanged and passes the program's rule can be installed.
bool installable_name(const std::string& utf8) {
    const Text gbk = utf8_to_gbk_lossy(utf8);
    return !utf8.empty() && gbk_to_utf8(gbk) == utf8 && is_safe_version_name(gbk);
}

bool print_public(EVP_PKEY* key) {
    unsigned char raw[32];
    size_t len = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key, raw, &len) != 1 || len != 32) return false;
    for (unsigned char c : raw) std::printf("%02x", c);
    std::printf("\n");
    return true;
}

int keygen(const char* path) {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
    // The private key is readable by its owner only, and an existing one is never overwritten.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (!key || !f) {
        if (fd >= 0) ::close(fd);
        std::fprintf(stderr, "lanzhou-sign: cannot create %s\n", path);
        return 1;
    }
    const bool written = PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (std::fclose(f) != 0 || !written) return 1;
    return print_public(key.get()) ? 0 : 1;
}

bool parse_build(const std::string& text, std::int64_t& build) {
    if (text.empty() || text.size() > 18) return false;
    build = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        build = build * 10 + (c - '0');
    }
    return true;
}

int sign(const char* key_path, const std::string& program, const std::string& version, const std::string& build_text,
         const std::string& out_path) {
    std::int64_t build = 0;
    if (!parse_build(build_text, build)) {
        std::fprintf(stderr, "lanzhou-sign: the build must be decimal digits\n");
        return 2;
    }
    if (!installable_name(version)) {
        std::fprintf(stderr,
                     "lanzhou-sign: the program never installs under this version name: it must be UTF-8 text "
                     "that GBK holds, usable in a file name (no path separator, \"..\", control character "
                     "or any of \\/:*?\"<>|)\n");
        return 2;
    }
    Key key = read_key(key_path);
    if (!key) return 1;
    const std::string digest = file_sha256_hex(program);
    if (digest.empty()) {
        std::fprintf(stderr, "lanzhou-sign: cannot read %s\n", program.c_str());
        return 1;
    }
    const std::string message = update_signed_message(digest, version, build);
    unsigned char sig[64];
    size_t len = sizeof sig;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), sig, &len, reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
        len != sizeof sig) {
        std::fprintf(stderr, "lanzhou-sign: signing failed\n");
        return 1;
    }
    FILE* f = std::fopen(out_path.c_str(), "wb");
    if (!f || std::fwrite(sig, 1, len, f) != len || std::fclose(f) != 0) {
        std::fprintf(stderr, "lanzhou-sign: cannot write %s\n", out_path.c_str());
        return 1;
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "keygen" && argc == 3) return keygen(argv[2]);
    if (command == "pubkey" && argc == 3) {
        Key key = read_key(argv[2]);
        return key && print_public(key.get()) ? 0 : 1;
    }
    if (command == "sign" && (argc == 6 || argc == 7))
        return sign(argv[2], argv[3], argv[4], argv[5], argc == 7 ? argv[6] : std::string(argv[3]) + ".sig");
    return usage();
}
