// The certificate store every https request verifies against: the system CA bundle plus
// the address settings' ca_file. Loading the bundle costs tens of milliseconds, so it is
// built once per process (again only if ca_file changes) and shared by every handle.
#pragma once
#include <curl/curl.h>

#include <memory>

// Holds the shared store for one transfer; install() points the handle at it.
class CurlCertStore {
public:
    CurlCertStore();
    ~CurlCertStore();
    CurlCertStore(const CurlCertStore&) = delete;
    CurlCertStore& operator=(const CurlCertStore&) = delete;

    // Peer and host verification on, libcurl's own bundle loading off, our store in its
    // place. False when the store could not be built (the request must not go out).
    bool install(CURL* handle);

private:
    void* store_ = nullptr;  // X509_STORE*, one reference held
};
