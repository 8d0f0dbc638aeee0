#include "platform/AddedCaTrust.h"

#include <QFile>
#include <QHostAddress>

#include <memory>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <utility>

namespace {

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct ContextFree {
    void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};
struct StackFree {
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};

std::unique_ptr<X509, X509Free> toX509(const QSslCertificate& certificate) {
    const QByteArray der = certificate.toDer();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
    return std::unique_ptr<X509, X509Free>(d2i_X509(nullptr, &p, der.size()));
}

} // namespace

AddedCaTrust::AddedCaTrust() : myStore(X509_STORE_new()) {}

AddedCaTrust::~AddedCaTrust() {
    X509_STORE_free(myStore);
}

int AddedCaTrust::AddPemFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return AddPem(file.readAll());
}

int AddedCaTrust::AddPemFileWhenNeeded(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray pem = file.readAll();
    const int announced = int(pem.count("-----BEGIN CERTIFICATE-----"));
    if (announced > 0)
        myPending.append(pem);
    return announced;
}

int AddedCaTrust::AddPem(const QByteArray& pem) {
    if (!myStore || pem.isEmpty())
        return 0;
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    int read = 0;
    if (bio) {
        // Blocks other than certificates (keys, text) are skipped by the reader.
        while (X509* x = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
            if (X509_STORE_add_cert(myStore, x) == 1)
                ++read;
            X509_free(x);
        }
    }
    ERR_clear_error(); // the end of the text is reported as an error
    myCount += read;
    return read;
}

bool AddedCaTrust::OnlyUnknownIssuer(const QList<QSslError>& errors) {
    if (errors.isEmpty())
        return false;
    for (const QSslError& e : errors) {
        switch (e.error()) {
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
            break;
        default:
            return false;
        }
    }
    return true;
}

bool AddedCaTrust::Verifies(const QList<QSslCertificate>& peerChain, const QString& host) {
    for (const QByteArray& pem : std::exchange(myPending, {}))
        AddPem(pem);
    if (!myStore || myCount == 0 || peerChain.isEmpty() || host.isEmpty())
        return false;
    std::unique_ptr<STACK_OF(X509), StackFree> untrusted(sk_X509_new_null());
    std::unique_ptr<X509_STORE_CTX, ContextFree> context(X509_STORE_CTX_new());
    const auto leaf = toX509(peerChain.first());
    if (!untrusted || !context || !leaf)
        return false;
    for (qsizetype i = 1; i < peerChain.size(); ++i) {
        auto x = toX509(peerChain.at(i));
        if (!x || !sk_X509_push(untrusted.get(), x.get()))
            return false;
        x.release(); // now owned by the stack
    }
    bool ok = X509_STORE_CTX_init(context.get(), myStore, leaf.get(), untrusted.get()) == 1 &&
              // The peer must be a TLS server, valid now, and named for the host we asked for.
              X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_SSL_SERVER) == 1;
    if (ok) {
        X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
        const QByteArray name = host.toUtf8();
        ok = QHostAddress(host).isNull()
                 ? X509_VERIFY_PARAM_set1_host(param, name.constData(), size_t(name.size())) == 1
                 : X509_VERIFY_PARAM_set1_ip_asc(param, name.constData()) == 1;
    }
    ok = ok && X509_verify_cert(context.get()) == 1;
    ERR_clear_error();
    return ok;
}
