// One HTTP/1.1 request over libcurl, set up so that the wire carries our own header block:
// no header of libcurl's own beyond Host (and Content-Length, its User-Agent only when asked),
// no cookie engine, no proxy from the environment, no signals, TLS always verified against
// the system CA bundle plus the address settings' ca_file. Each call owns one easy handle,
// cleaned up before it returns; nothing lasts from one call to the next except the loaded
// certificate store, which is built once per process.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct CurlRequest {
    bool https = false;
    std::string host;    // a name, an IPv4 address or a bracketed IPv6 literal
    int port = 80;
    std::string target;  // path and query; bytes outside 0x21-0x7E are percent-encoded here
    std::string verb = "GET";

    // Lines sent verbatim after Host, in order ("Cookie:a=1" keeps its missing blank). A line
    // with nothing but blanks after its colon goes out as an empty header "Name:". A line
    // holding CR or LF, or without a colon, fails the request at the header step.
    std::vector<std::string> headers;
    // Names of headers libcurl would add on its own ("Accept", "Content-Type", "Expect",
    // "User-Agent") that must not go out.
    std::vector<std::string> suppressed;
    // Sent only when headers carry no User-Agent line; empty sends none.
    std::string user_agent;

    bool has_body = false;  // HEAD never sends one
    std::string body;

    // At most 10, never from https to http; a POST (or any request with a body) is never
    // redirected to a host other than host: that is a refused redirect (kRedirectFailed), and
    // its body and cookies go nowhere else.
    bool follow_redirects = true;
    std::string proxy;             // "host:port"; empty goes direct
    std::string server_user, server_password;  // Basic, used when both are set
    std::string proxy_user, proxy_password;    // Basic, used when both are set

    long connect_timeout_ms = 30000;  // name resolution, connect and TLS handshake together
    long idle_timeout_s = 30;         // abort when no byte moves for this long, on any hop
    // The whole request, redirects included (0 for none). Past it the request has failed as a
    // connect failure has: kNotSent, no headers and no body.
    long deadline_ms = 0;
    // Abort once the bodies of every hop together (followed redirects included) grow past
    // this (0 for no limit): the reply is then kReadFailed with body_over_limit set and an
    // empty body.
    std::size_t max_body_bytes = 0;
};

enum class CurlOutcome {
    kComplete,        // the whole final reply arrived
    kReadFailed,      // the final reply's body broke off, or a followed redirect's body did
                      // (no header block then: the final reply never came)
    kRedirectFailed,  // too many redirects, or one to a scheme not allowed
    kNoReply,         // the request went out (or some reply bytes came) but no final reply
    kNotSent,         // nothing reached the server: connect, TLS or name resolution failed
    kSetupFailed,     // the request could not be set up (see failed_step)
};

// The set-up step that failed, in the order they run.
enum class CurlSetupStep { kNone, kSession, kRequest, kTimeouts, kServerCredentials, kProxyCredentials,
                           kRedirects, kHeaders };

struct CurlReply {
    CurlOutcome outcome = CurlOutcome::kNotSent;
    CurlSetupStep failed_step = CurlSetupStep::kNone;
    // The final reply's status line, header lines and closing empty line, each ended by CR LF
    // (a bare LF is turned into CR LF). Interim 1xx blocks, redirect hops and trailers are left
    // out. Empty when no final block arrived (a transfer that ends while a redirect is followed
    // has none); header lines past 1 MiB in all end the transfer.
    std::string header_block;
    bool headers_complete = false;
    std::string body;  // as received: no content decoding, chunked framing removed
    bool body_over_limit = false;  // the body passed max_body_bytes; body is empty
    bool deadline_passed = false;  // deadline_ms ran out (outcome kNotSent)
    // The final reply came from the request's own host (redirects may have led elsewhere): only
    // then may its cookies join the caller's session.
    bool from_named_host = false;
    int curl_code = 0;
};

CurlReply curl_perform(const CurlRequest& request);

// Percent-encodes bytes outside 0x21-0x7E as %XX (upper-case hex).
std::string encode_request_target(const std::string& target);

