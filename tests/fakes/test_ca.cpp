/*
 * Builds, once per process, a self-signed P-256 test CA and a server certificate it signs. It
 * writes only the CA certificate to a temporary PEM file and loads the server certificate and key
 * into a TLS server context. Both exported getters go through pki(), so whichever is called first
 * does all the work, and the file is removed at exit. Any OpenSSL failure throws
 * std::runtime_error naming the step.
 */
#include "fakes/test_ca.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace fixture {
namespace {

struct TestPki {
    std::string ca_file;
    SSL_CTX* server_ctx = nullptr;
};

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test CA: ") + what);
}

// Each certificate gets its own fresh P-256 key, which the caller frees.
EVP_PKEY* new_key() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    check(key != nullptr, "key");
    return key;
}

// Naming issuer and subject in the context lets extensions that refer to them be built.
// X509_add_ext stores a copy, hence the free right after.
void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

X509* new_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, long serial) {
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // The certificate is valid from an hour ago, to allow for clock differences, until 30 days
    // from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 30);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    // With no issuer the certificate is self-signed: its issuer name is its own subject and it is
    // signed with its own key. The CA is made this way with serial 1, the server certificate under
    // it with serial 2.
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : cert;
    if (issuer) {
        add_ext(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        add_ext(cert, signer, NID_subject_alt_name, "IP:127.0.0.1,IP:127.0.0.2,DNS:localhost");
        add_ext(cert, signer, NID_ext_key_usage, "serverAuth");
    } else {
        add_ext(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        add_ext(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        add_ext(cert, signer, NID_subject_key_identifier, "hash");
    }
    check(X509_sign(cert, issuer_key ? issuer_key : key, EVP_sha256()) > 0, "sign");
    return cert;
}

TestPki make_pki() {
    TestPki pki;
    EVP_PKEY* ca_key = new_key();
    X509* ca = new_cert(ca_key, "lanzhou test CA", nullptr, nullptr, 1);
    EVP_PKEY* server_key = new_key();
    X509* server = new_cert(server_key, "127.0.0.1", ca, ca_key, 2);

    // mkstemp replaces the X's with a unique suffix and opens the file.
    char path[] = "/tmp/lanzhou-test-ca-XXXXXX";
    int fd = mkstemp(path);
    check(fd >= 0, "temp file");
    FILE* f = fdopen(fd, "w");
    check(f && PEM_write_X509(f, ca) == 1, "write CA");
    std::fclose(f);
    pki.ca_file = path;

    pki.server_ctx = SSL_CTX_new(TLS_server_method());
    check(pki.server_ctx != nullptr, "context");
    check(SSL_CTX_use_certificate(pki.server_ctx, server) == 1, "certificate");
    check(SSL_CTX_use_PrivateKey(pki.server_ctx, server_key) == 1, "private key");
    // The context holds its own references to the certificate and key, so the local ones can go.
    X509_free(server);
    X509_free(ca);
    EVP_PKEY_free(server_key);
    EVP_PKEY_free(ca_key);
    return pki;
}

TestPki& pki() {
    // This is built on first call and never deleted, so the context stays valid for the whole
    // process. Static initialisation makes concurrent first calls wait for a single build.
    static TestPki* instance = [] {
        auto* p = new TestPki(make_pki());
        std::atexit([] { ::unlink(pki().ca_file.c_str()); });
        return p;
    }();
    return *instance;
}

}  // namespace

SSL_CTX* test_server_ssl_ctx() { return pki().server_ctx; }
const std::string& test_ca_file() { return pki().ca_file; }

}  // namespace fixture
