// TLS for every transfer: verified against the system CA bundle plus the address settings'
// ca_file. Loading the bundle costs tens of milliseconds, so the store is built once per
// process (again only if ca_file changes) and shared by every handle. TLS sessions are kept
// in one process-wide cache, so a later https request to the same host resumes its session
// instead of a full handshake; connections are never kept. The cache goes with the store: a
// change of ca_file starts an empty one, so every session in use was verified against the
// store in force.
#pragma once
#include <curl/curl.h>

// Holds the shared store and session cache for one transfer; it must live as long as the
// transfer runs.
class CurlCertStore {
public:
    CurlCertStore();
    ~CurlCertStore();
    CurlCertStore(const CurlCertStore&) = delete;
    CurlCertStore& operator=(const CurlCertStore&) = delete;

    // Peer and host verification on, libcurl's own bundle loading off, our store in its
    // place. For an https transfer the store and the session cache are taken at once; for
    // another the store is taken only if a redirect leads to TLS. False when the store could
    // not be built (the request must not go out).
    bool install(CURL* handle, bool https = true);

    struct Shared;

private:
    bool acquire();
    static CURLcode on_ssl_context(CURL*, void* ssl_ctx, void* self);

    Shared* shared_ = nullptr;
};
