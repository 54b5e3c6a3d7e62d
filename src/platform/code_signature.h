// Checking a downloaded program before it is started. A release is signed with Ed25519 over a
// short message that binds the file's SHA-256 to the version name and build it is announced
// as, so a genuine file signed for one version never installs as another. The public key is
// compiled into the build (the CMake cache variable LANZHOU_UPDATE_PUBLIC_KEY, 64 hex digits);
// a build without a key verifies nothing. The maker signs with lanzhou-sign (src/tools).
#pragma once
#include <cstdint>
#include <string>

// "lanzhou-update 1\nversion <name>\nbuild <decimal>\nsha256 <64 lower-case hex>\n"
std::string update_signed_message(const std::string& sha256_hex, const std::string& version_utf8,
                                  std::int64_t build);

// Lower-case hex SHA-256 of the file, read in blocks; "" when it cannot be read.
std::string file_sha256_hex(const std::string& path);
// The same of what descriptor fd holds, read from its start without moving its offset.
std::string fd_sha256_hex(int fd);

// True only when signature (64 raw bytes) verifies the message for this file, version and build.
bool verify_update_signature(const std::string& file_path, const std::string& version_utf8, std::int64_t build,
                             const std::string& signature);
// The same for the bytes descriptor fd holds: what is checked is what that descriptor reads.
bool verify_update_signature_fd(int fd, const std::string& version_utf8, std::int64_t build,
                                const std::string& signature);

// Tests: the 32 raw public key bytes to verify against instead of the build's key; "" restores it.
void set_update_public_key_for_tests(const std::string& raw_key);
