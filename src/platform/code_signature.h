// Checking a downloaded program before it is started: an Ed25519 signature over the whole
// file, against the update public key compiled into the build (the CMake cache variable
// LANZHOU_UPDATE_PUBLIC_KEY, 64 hex digits). A build without a key verifies nothing.
#pragma once
#include <string>

// True only when signature (the 64 raw signature bytes) verifies the file's bytes.
bool verify_code_signature(const std::string& file_path, const std::string& signature);

// Tests: the 32 raw public key bytes to verify against instead of the build's key; "" restores it.
void set_update_public_key_for_tests(const std::string& raw_key);
