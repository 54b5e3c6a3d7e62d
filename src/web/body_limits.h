// Ceilings on the reply bodies the program reads. A reply over its ceiling ends the transfer
// and counts as a failed request.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr std::size_t kSiteReplyMaxBytes = 32u << 20;  // any site reply (the default)
constexpr std::size_t kMakerTextMaxBytes = 1u << 20;   // the maker's small text files
constexpr std::size_t kSignatureMaxBytes = 512;        // an update's signature file
constexpr std::int64_t kUpdateDownloadMaxBytes = std::int64_t{256} << 20;  // a downloaded program

constexpr std::size_t body_ceiling(std::size_t asked) { return asked ? asked : kSiteReplyMaxBytes; }
