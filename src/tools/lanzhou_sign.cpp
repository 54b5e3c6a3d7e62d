// The maker's release signing tool.
//
//   lanzhou-sign keygen <private-key.pem>     makes a key pair; prints the public key (64 hex digits)
//   lanzhou-sign pubkey <private-key.pem>     prints the public key again
//   lanzhou-sign sign <private-key.pem> <program> <version> <build> [<signature-file>]
//                                             writes the signature (default: <program>.sig)
//
// The signature binds the program's SHA-256 to the version name and build the version file
// announces, so the program installs it only under that version.
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/code_signature.h"

namespace {
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

int usage() {
    std::fputs("usage: lanzhou-sign keygen <private-key.pem>\n"
               "       lanzhou-sign pubkey <private-key.pem>\n"
               "       lanzhou-sign sign <private-key.pem> <program> <version> <build> [<signature-file>]\n",
               stderr);
    return 2;
}

Key read_key(const char* path) {
    Key key(nullptr, EVP_PKEY_free);
    if (FILE* f = std::fopen(path, "rb")) {
        key.reset(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr));
        std::fclose(f);
    }
    if (key && EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) key.reset();
    if (!key) std::fprintf(stderr, "lanzhou-sign: %s is not an Ed25519 private key\n", path);
    return key;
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
    if (version.empty() || version.find_first_of("\\/:*?\"<>|\r\n") != std::string::npos) {
        std::fprintf(stderr, "lanzhou-sign: the version name must be usable in a file name\n");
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
