/*
 * Makes a self-signed RSA certificate for "localhost" and writes it, with its private key, as two
 * PEM files for the TLS tests. The steps go in one order: key, certificate fields, extensions,
 * signature, files. A failed step that goes through require ends in a std::runtime_error naming
 * it, and the OpenSSL objects are freed by their unique_ptr owners.
 */
#include "TestCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

namespace quenza::test {

namespace {

void require(bool ok, const char *what) {
    if (!ok)
        throw std::runtime_error(std::string("Cannot make the test certificate: ") + what);
}

// The certificate is passed as both issuer and subject of the context, as fits a self-signed one.
// X509_add_ext stores a copy, so the extension made here is still freed here.
void addExtension(X509 *certificate, int nid, const char *value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)> extension(
        X509V3_EXT_conf_nid(nullptr, &context, nid, value), X509_EXTENSION_free);
    require(extension && X509_add_ext(certificate, extension.get(), -1) == 1, "extension");
}

// A file that cannot be opened fails the check before write is called, so the callback gets an
// open FILE.
void writePem(const QString &path, const std::function<int(FILE *)> &write) {
    std::unique_ptr<FILE, decltype(&fclose)> file(fopen(path.toLocal8Bit().constData(), "w"), fclose);
    require(file && write(file.get()) == 1, "PEM file");
}

} // namespace

TestCertificate makeTestCertificate(const QString &folder) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
    require(key != nullptr, "key");
    std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
    X509 *cert = certificate.get();
    // X.509 versions count from zero: 2 means version 3, which extensions need.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Validity begins an hour in the past, so a small clock difference does not make the
    // certificate not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key.get());
    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("localhost"), -1, -1,
                               0);
    X509_set_issuer_name(cert, name);
    addExtension(cert, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, NID_subject_alt_name, "DNS:localhost");
    // Signing comes after every field and extension is set, since the signature covers them.
    // X509_sign returns the signature's length, or 0 on failure.
    require(X509_sign(cert, key.get(), EVP_sha256()) > 0, "signature");

    const TestCertificate files{folder + QStringLiteral("/server.crt"), folder + QStringLiteral("/server.key")};
    writePem(files.certificateFile, [&](FILE *file) { return PEM_write_X509(file, cert); });
    writePem(files.privateKeyFile,
             [&](FILE *file) { return PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
    return files;
}

} // namespace quenza::test
