// The test CA behind the fixture server's TLS listener.
#pragma once
#include <openssl/ssl.h>

#include <string>

namespace fixture {

// A server context whose certificate (subjectAltName IP:127.0.0.1, IP:127.0.0.2, DNS:localhost)
// is signed by the test CA. Made once per process; never freed.
SSL_CTX* test_server_ssl_ctx();

const std::string& test_ca_file();

}  // namespace fixture
