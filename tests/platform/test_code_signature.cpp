/*
 * Checks that verify_update_signature accepts a file only when the signature was made by the
 * configured key over that file's bytes together with the given version and build. SigningKey
 * signs as a release would be signed, and ScopedUpdateKey installs its public key for the rest of
 * the test. A second test checks that file_sha256_hex digests the whole file.
 */
#include <gtest/gtest.h>

#include "platform/code_signature.h"
#include "support/signing_key.h"
#include "support/temp_dir.h"

TEST(CodeSignature, OnlyTheFileSignedForThisVersionAndBuildByTheConfiguredKeyVerifies) {
    SigningKey key, other;
    TempDir dir;
    // The explicit length of 12 keeps the embedded NUL and the bytes after it in the content: 1 +
    // 3 + 1 + 7.
    const std::string program = std::string("\x7F" "ELF\0program", 12);
    dir.write("p", program);
    const std::string good = key.sign_release(program, "1.6.0", 10014);
    // The test build carries no key: nothing verifies until one is set.
    EXPECT_FALSE(verify_update_signature(dir.file("p"), "1.6.0", 10014, good));
    ScopedUpdateKey configured(key);
    std::string flipped = good;
    // Flips the lowest bit of one byte, so the signature keeps its length but no longer matches.
    flipped[10] ^= 1;
    struct Case {
        const char* what;
        std::string file, version;
        std::int64_t build;
        std::string signature;
        bool ok;
    } cases[] = {
        {"genuine", "p", "1.6.0", 10014, good, true},
        {"signature flipped", "p", "1.6.0", 10014, flipped, false},
        {"signature cut", "p", "1.6.0", 10014, good.substr(0, 63), false},
        {"no signature", "p", "1.6.0", 10014, "", false},
        {"foreign key", "p", "1.6.0", 10014, other.sign_release(program, "1.6.0", 10014), false},
        {"other bytes", "p", "1.6.0", 10014, key.sign_release(program + "x", "1.6.0", 10014), false},
        {"an older release under a newer name", "p", "1.6.0", 10014, key.sign_release(program, "1.5.0", 10012), false},
        {"same name, other build", "p", "1.6.0", 10015, good, false},
        {"no file", "missing", "1.6.0", 10014, good, false},
    };
    // Each case changes one input from the genuine set, and only the unchanged set verifies.
    for (const Case& c : cases)
        EXPECT_EQ(verify_update_signature(dir.file(c.file), c.version, c.build, c.signature), c.ok) << c.what;
    dir.write("p", program + "x");
    // The file is read at verify time, so rewriting it after signing voids a signature that was
    // good before.
    EXPECT_FALSE(verify_update_signature(dir.file("p"), "1.6.0", 10014, good));
}

TEST(CodeSignature, TheFileIsHashedWholeAcrossReadBlocks) {
    TempDir dir;
    dir.write("empty", "");
    // 200000 bytes span several read blocks, so a digest taken over only the first block would not
    // match.
    dir.write("big", std::string(200000, 'a'));
    EXPECT_EQ(file_sha256_hex(dir.file("empty")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(file_sha256_hex(dir.file("big")), "2287d207f24a941ff3b56c04c8a25ad56b63e3023207b3bb5b4ac0c9869d74be");
    // A missing file yields an empty string rather than any digest.
    EXPECT_EQ(file_sha256_hex(dir.file("missing")), "");
}
