// The maker's signing tool, run as the maker runs it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/ini.h"
#include "platform/code_signature.h"
#include "support/temp_dir.h"

namespace {
// Result of one tool run. exit_code stays -1 when the pipes cannot be made, when the fork fails,
// or when the tool is ended by a signal instead of exiting.
struct ToolRun {
    int exit_code = -1;
    std::string err;
};

// Runs the tool with these argument bytes as they are (no text conversion on the way), input
// on its standard input; its standard error comes back.
ToolRun run_tool(const std::vector<std::string>& args, const std::string& input = "") {
    // execv takes non-const char pointers, hence the casts. The pointers stay valid because args
    // outlives this call.
    std::vector<char*> argv = {const_cast<char*>(LANZHOU_SIGN_TOOL)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int in[2], err[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the executed tool, so the reads below see
    // end-of-file once the tool exits. dup2 onto 0 and 2 clears that flag on the tool's own
    // copies.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        // In the child, stdin comes from the input pipe, stdout is discarded and stderr goes to
        // the capture pipe. _exit(127) is reached only if execv fails, and it skips the test
        // binary's exit handlers.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(in[0], 0);
        ::dup2(null, 1);  // the public key keygen prints
        ::dup2(err[1], 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(err[1]);
    ToolRun r;
    // A short write marks err with "?". Closing the write end afterwards gives the tool
    // end-of-file on stdin, even when input is empty.
    if (!input.empty() && ::write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) r.err = "?";
    ::close(in[1]);
    char buf[4096];
    // Reads until every writer of the pipe has closed it.
    for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;) r.err.append(buf, static_cast<std::size_t>(n));
    ::close(err[0]);
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    return r;
}

class SigningToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts from a freshly generated key, maker.pem, in its own temporary
        // directory.
        ASSERT_EQ(run_tool({"keygen", key()}).exit_code, 0);
        dir.write("new.exe", "program");
    }
    std::string key() const { return dir.file("maker.pem"); }
    ToolRun sign(const std::string& version, const std::string& key_path = "", const std::string& input = "") {
        // input feeds the tool's stdin, which is where a passphrase is read from.
        return run_tool({"sign", key_path.empty() ? key() : key_path, dir.file("new.exe"), version, "10014"}, input);
    }
    bool signature_written() const { return std::filesystem::exists(dir.file("new.exe.sig")); }
    TempDir dir;
};
}  // namespace

TEST_F(SigningToolTest, RefusesEveryNameTheProgramWouldNotInstallUnder) {
    struct Case {
        const char* what;
        std::string name;
        bool signs;
    };
    const Case cases[] = {
        {"plain", "1.6.0", true},
        {"Chinese (UTF-8 that GBK holds)", "\xE5\xB2\x9A" "1.6", true},
        {"dot dot", "..", false},
        {"a TAB", "1.6\t0", false},
        {"byte 0x01", "1.6\x01", false},
        {"not UTF-8", "1.6\xFF\xFE", false},
        {"GBK bytes, not UTF-8", "\xE1\xB0" "1.6", false},
        {"a character GBK lacks", "1.6\xF0\x9F\x98\x80", false},
        {"a path separator", "1.6/0", false},
        {"a colon", "1:6", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed before each case so that a signature left by an earlier passing case cannot
        // satisfy the check.
        std::filesystem::remove(dir.file("new.exe.sig"));
        const ToolRun r = sign(c.name);
        EXPECT_EQ(r.exit_code, c.signs ? 0 : 2) << r.err;
        EXPECT_EQ(signature_written(), c.signs);
        if (!c.signs) {
            EXPECT_NE(r.err.find("never installs under this version name"), std::string::npos) << r.err;
        }
    }
}

TEST_F(SigningToolTest, WarnsAboutAKeyOthersCanRead) {
    // 0640 is group-readable and 0604 is readable by others. Signing still succeeds, and only 0600
    // signs without the warning.
    for (const mode_t mode : {0600u, 0640u, 0604u}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(key().c_str(), mode), 0);
        const ToolRun r = sign("1.6.0");
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err.find("can be read by others than its owner") != std::string::npos, mode != 0600u) << r.err;
    }
}

TEST_F(SigningToolTest, AnEncryptedKeySaysSoOnAWrongPassphrase) {
    // The generated key again, encrypted with a passphrase.
    FILE* in = std::fopen(key().c_str(), "rb");
    ASSERT_NE(in, nullptr);
    // The generated key is rewritten under AES-256-CBC. With no kstr and no callback, OpenSSL's
    // default callback takes the passphrase from the last argument, a void*, so the buffer must be
    // non-const.
    EVP_PKEY* pkey = PEM_read_PrivateKey(in, nullptr, nullptr, nullptr);
    std::fclose(in);
    ASSERT_NE(pkey, nullptr);
    const std::string locked = dir.file("locked.pem");
    FILE* out = std::fopen(locked.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    static char passphrase[] = "right horse";
    EXPECT_EQ(PEM_write_PrivateKey(out, pkey, EVP_aes_256_cbc(), nullptr, 0, nullptr, passphrase), 1);
    std::fclose(out);
    EVP_PKEY_free(pkey);
    // 0600 keeps the permission warning out of the error text checked below.
    ASSERT_EQ(::chmod(locked.c_str(), 0600), 0);

    // The passphrase arrives on stdin with its newline. A wrong one must exit 1 and must not be
    // misreported as a key of the wrong type.
    const ToolRun wrong = sign("1.6.0", locked, "wrong horse\n");
    EXPECT_EQ(wrong.exit_code, 1);
    EXPECT_NE(wrong.err.find("wrong passphrase"), std::string::npos) << wrong.err;
    EXPECT_EQ(wrong.err.find("not an Ed25519 private key"), std::string::npos) << wrong.err;
    EXPECT_FALSE(signature_written());

    const ToolRun right = sign("1.6.0", locked, "right horse\n");
    EXPECT_EQ(right.exit_code, 0) << right.err;
    EXPECT_TRUE(signature_written());

    // A file that holds no key at all gets the wrong-type message instead.
    dir.write("junk.pem", "not a key");
    ASSERT_EQ(::chmod(dir.file("junk.pem").c_str(), 0600), 0);
    EXPECT_NE(sign("1.6.0", dir.file("junk.pem")).err.find("not an Ed25519 private key"), std::string::npos);
}
