// Per-user protection of the saved session: AES-256-GCM under a random 32-byte key kept in
// a file of mode 0600 under the user's config folder ($XDG_CONFIG_HOME, else ~/.config,
// then "lanzhou/session.key"). The stored form is the prefix, then Base64 (one line, "="
// padded) of nonce (12 bytes) | ciphertext | tag (16 bytes). The prefix begins with ",",
// which can begin neither a cookie name nor a cookie value, so no plain cookie text or
// token is ever taken for a protected one.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include "common/text.h"

inline constexpr std::string_view kProtectedPrefix = ",gcm1,";

// The key file's path for the current environment; "" when no config folder can be named.
std::string protection_key_path();

bool is_protected_text(std::string_view stored);

// The stored form of a text. An empty text stays empty. Creates the key file (and its
// folder, mode 0700) when there is none. nullopt when the key cannot be made or read, so a
// caller never has to fall back to storing the plain text.
std::optional<Text> protect_text(std::string_view plain);

// The text back from its stored form. A value without the prefix is a plain value from an
// earlier version and comes back unchanged. nullopt for a value that cannot be unprotected:
// bad Base64, a missing or different key file, any change to the bytes. Never creates a
// key file.
std::optional<Text> unprotect_text(std::string_view stored);
