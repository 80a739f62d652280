// A self-signed certificate made with OpenSSL at test time.
#include "support/self_signed_cert.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace trovela::testing {

namespace {

// Lets unique_ptr release an OpenSSL object with that type's own free function, given as a
// template argument.
template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* pointer) const { Free(pointer); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

int close_file(std::FILE* file)
{
    return std::fclose(file);
}
using File = std::unique_ptr<std::FILE, decltype(&close_file)>;

// Every OpenSSL step goes through check, so the first failing step throws with its name, and the
// objects made so far are freed by their unique_ptrs.
void check(bool ok, const char* what)
{
    if (!ok) {
        throw std::runtime_error(std::string("creating the test certificate failed: ") + what);
    }
}

File open_for_writing(const std::filesystem::path& path)
{
    File file(std::fopen(path.c_str(), "wb"), &close_file);
    check(file != nullptr, "cannot open a PEM file");
    return file;
}

}  // namespace

CertificateFiles write_self_signed_certificate(const std::filesystem::path& folder)
{
    // The same P-256 key becomes the certificate's public key and also signs it.
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    Certificate certificate(X509_new());
    check(certificate != nullptr, "X509_new");
    X509* cert = certificate.get();
    // Version value 2 stands for an X.509 v3 certificate, which the subject alternative name
    // extension needs.
    check(X509_set_version(cert, 2) == 1, "version");
    check(ASN1_INTEGER_set(X509_get_serialNumber(cert), 1) == 1, "serial number");
    // Valid from one minute ago until 24 * 60 * 60 = 86400 seconds (one day) from now, so a
    // verifier whose clock is slightly behind still accepts it.
    check(X509_gmtime_adj(X509_getm_notBefore(cert), -60) != nullptr, "not before");
    check(X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 60 * 60) != nullptr, "not after");
    check(X509_set_pubkey(cert, key.get()) == 1, "public key");
    X509_NAME* name = X509_get_subject_name(cert);
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                                     0) == 1,
          "common name");
    // Using the subject name as the issuer name makes the certificate self-issued.
    check(X509_set_issuer_name(cert, name) == 1, "issuer");
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    Extension alt_name(
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1"));
    check(alt_name != nullptr && X509_add_ext(cert, alt_name.get(), -1) == 1, "subject alt name");
    check(X509_sign(cert, key.get(), EVP_sha256()) > 0, "signature");

    CertificateFiles files{folder / "server.crt", folder / "server.key"};
    {
        // Each file is closed when its block ends, so both are complete before the paths are
        // returned.
        File out = open_for_writing(files.certificate);
        check(PEM_write_X509(out.get(), cert) == 1, "writing the certificate");
    }
    {
        File out = open_for_writing(files.private_key);
        // No cipher and no passphrase are given, so the key is written unencrypted.
        check(
            PEM_write_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
            "writing the key");
    }
    return files;
}

}  // namespace trovela::testing
