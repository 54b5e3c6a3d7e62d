#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "platform/code_signature.h"
#include "support/temp_dir.h"

namespace {
struct Key {
    EVP_PKEY* pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    ~Key() { EVP_PKEY_free(pkey); }
    std::string public_raw() const {
        unsigned char raw[32];
        size_t len = sizeof raw;
        EVP_PKEY_get_raw_public_key(pkey, raw, &len);
        return std::string(reinterpret_cast<char*>(raw), len);
    }
    std::string sign(const std::string& data) const {
        unsigned char sig[64];
        size_t len = sizeof sig;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, pkey);
        EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char*>(data.data()), data.size());
        EVP_MD_CTX_free(ctx);
        return std::string(reinterpret_cast<char*>(sig), len);
    }
};
}  // namespace

TEST(CodeSignature, OnlyTheWholeFileSignedByTheConfiguredKeyVerifies) {
    Key key, other;
    TempDir dir;
    const std::string program = std::string("\x7F" "ELF\0program", 12);
    dir.write("p", program);
    const std::string good = key.sign(program);
    // The test build carries no key: nothing verifies until one is set.
    EXPECT_FALSE(verify_code_signature(dir.file("p"), good));
    set_update_public_key_for_tests(key.public_raw());
    std::string flipped = good;
    flipped[10] ^= 1;
    struct Case {
        std::string file, signature;
        bool ok;
    } cases[] = {
        {"p", good, true},
        {"p", flipped, false},
        {"p", good.substr(0, 63), false},
        {"p", other.sign(program), false},
        {"p", key.sign(program + "x"), false},
        {"missing", good, false},
        {"p", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(verify_code_signature(dir.file(c.file), c.signature), c.ok);
    dir.write("p", program + "x");
    EXPECT_FALSE(verify_code_signature(dir.file("p"), good));
    set_update_public_key_for_tests("");
}
