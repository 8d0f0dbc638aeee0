#include "platform/AddedCaTrust.h"

#include "platform/PosixFile.h"
#include "platform/SystemLog.h"

#include <QByteArrayView>
#include <QFile>
#include <QHostAddress>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct NameFree {
    void operator()(X509_NAME* n) const { X509_NAME_free(n); }
};
struct ContextFree {
    void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};
struct StackFree {
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
// Decoding failures leave entries in OpenSSL's error queue; none may reach the next TLS call.
struct ErrorQueueCleared {
    ~ErrorQueueCleared() { ERR_clear_error(); }
};

using X509Ptr = std::unique_ptr<X509, X509Free>;
using NamePtr = std::unique_ptr<X509_NAME, NameFree>;

void logLine(const QString& text) {
    SystemLog::Write(SystemLog::LongTime() + QStringLiteral(" Quorvane AddedCaTrust: ") + text);
}

// The bytes of a certificate file; false (and a log line saying why) for anything but a regular
// file of at most MaxFileSize bytes. The file is opened without waiting (a FIFO with no writer
// would block for ever) and then judged by what was opened, not by its name, so nothing
// changed in between can be read instead.
bool readRegularFile(const QString& path, QByteArray& bytes) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        logLine(
            QStringLiteral("%1 could not be opened (%2); ignored").arg(path, PosixFile::ErrorText(errno)));
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok) {
        logLine(QStringLiteral("%1 could not be examined; ignored").arg(path));
    } else if (!S_ISREG(info.st_mode)) {
        logLine(QStringLiteral("%1 is not a regular file; ignored").arg(path));
        ok = false;
    } else if (info.st_size > AddedCaTrust::MaxFileSize) {
        logLine(
            QStringLiteral("%1 is larger than %2 bytes; ignored").arg(path).arg(AddedCaTrust::MaxFileSize));
        ok = false;
    }
    if (ok) {
        // Read no more than the limit allows, even if the file grows meanwhile.
        bytes.resize(qsizetype(info.st_size) + 1);
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            got += n;
        }
        if (!ok || got > AddedCaTrust::MaxFileSize) {
            logLine(QStringLiteral("%1 could not be read whole; ignored").arg(path));
            ok = false;
            bytes.clear();
        } else {
            bytes.truncate(got);
        }
    }
    ::close(fd);
    return ok;
}

X509Ptr toX509(const QByteArray& der) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
    return X509Ptr(d2i_X509(nullptr, &p, long(der.size())));
}

// The labels under which OpenSSL's PEM reader takes a plain certificate. A "TRUSTED
// CERTIFICATE" carries trust settings of its own and is not read as one.
bool isCertificateLabel(QByteArrayView label) {
    return label == QByteArrayView("CERTIFICATE") || label == QByteArrayView("X509 CERTIFICATE");
}

QByteArrayView rightTrimmed(QByteArrayView line) {
    while (!line.isEmpty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.chop(1);
    return line;
}

// The DER bytes of every certificate block of a PEM text, in order, in one pass. A block whose
// body is not base64, or that another "-----" line cuts short, is skipped; other blocks (keys,
// parameters) and the text around blocks are passed over.
QList<QByteArray> certificateDers(const QByteArray& pem) {
    const QByteArrayView begin("-----BEGIN ");
    const QByteArrayView end("-----END ");
    const QByteArrayView dashes("-----");
    auto labelOf = [&](QByteArrayView line, QByteArrayView opening) {
        if (line.size() < opening.size() + dashes.size() || !line.startsWith(opening) ||
            !line.endsWith(dashes))
            return QByteArrayView();
        return line.sliced(opening.size(), line.size() - opening.size() - dashes.size());
    };
    QList<QByteArray> ders;
    QByteArrayView label; // of the certificate block being read; empty outside one
    QByteArray body;
    qsizetype pos = 0;
    while (pos < pem.size()) {
        qsizetype next = pem.indexOf('\n', pos);
        if (next < 0)
            next = pem.size();
        const QByteArrayView line = rightTrimmed(QByteArrayView(pem.constData() + pos, next - pos));
        pos = next + 1;
        if (!label.isEmpty()) {
            if (!line.startsWith(dashes)) {
                if (!line.contains(' ') && !line.contains('\t'))
                    body.append(line);
                else
                    for (char c : line)
                        if (c != ' ' && c != '\t')
                            body += c;
                continue;
            }
            if (labelOf(line, end) == label) {
                auto der = QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors);
                if (der && !der.decoded.isEmpty())
                    ders.append(std::move(der.decoded));
            }
            label = {};
            // Not this block's end: the line may begin the next block.
        }
        const QByteArrayView name = labelOf(line, begin);
        if (isCertificateLabel(name)) {
            label = name;
            body.clear();
        }
    }
    return ders;
}

// One DER element: where it starts, and where its contents start and end.
struct Element {
    unsigned char tag = 0;
    const unsigned char* start = nullptr;
    const unsigned char* contents = nullptr;
    const unsigned char* end = nullptr;
};

// Reads the element at p; false unless it is one definite-length element inside [p, limit).
bool readElement(const unsigned char* p, const unsigned char* limit, Element& e) {
    if (limit - p < 2)
        return false;
    e.start = p;
    e.tag = *p++;
    if ((e.tag & 0x1f) == 0x1f) // a long tag number: none comes before a certificate's subject
        return false;
    size_t length = *p++;
    if (length & 0x80) {
        const int bytes = int(length & 0x7f);
        if (bytes == 0 || bytes > 4 || limit - p < bytes)
            return false;
        length = 0;
        for (int i = 0; i < bytes; ++i)
            length = (length << 8) | *p++;
    }
    if (size_t(limit - p) < length)
        return false;
    e.contents = p;
    e.end = p + length;
    return true;
}

// A certificate's subject, read without decoding the rest of it (keys, extensions): the
// subject follows the optional version, the serial number, the signature algorithm, the
// issuer and the validity. A certificate laid out otherwise is decoded whole.
NamePtr subjectOf(const QByteArray& der) {
    const auto* data = reinterpret_cast<const unsigned char*>(der.constData());
    Element certificate, tbs, e;
    if (readElement(data, data + der.size(), certificate) && certificate.tag == 0x30 &&
        readElement(certificate.contents, certificate.end, tbs) && tbs.tag == 0x30 &&
        readElement(tbs.contents, tbs.end, e)) {
        bool laidOut = true;
        if (e.tag == 0xa0) // [0] version
            laidOut = readElement(e.end, tbs.end, e);
        const unsigned char before[] = {0x02, 0x30, 0x30, 0x30}; // serial, algorithm, issuer, validity
        for (const unsigned char tag : before)
            laidOut = laidOut && e.tag == tag && readElement(e.end, tbs.end, e);
        if (laidOut && e.tag == 0x30) {
            const unsigned char* p = e.start;
            if (NamePtr name{d2i_X509_NAME(nullptr, &p, long(e.end - e.start))})
                return name;
        }
    }
    const X509Ptr whole = toX509(der);
    return NamePtr(whole ? X509_NAME_dup(X509_get_subject_name(whole.get())) : nullptr);
}

} // namespace

// A certificate from an added file, not yet in the store: put there when a chain names its
// subject as an issuer.
struct AddedCaTrust::Candidate {
    QByteArray der; // emptied once tried
    NamePtr subject;
    bool tried = false;

    // Orders by subject as the store matches issuers: X509_NAME_cmp.
    struct BySubject {
        bool operator()(const Candidate& a, const Candidate& b) const {
            return X509_NAME_cmp(a.subject.get(), b.subject.get()) < 0;
        }
        bool operator()(const Candidate& a, const X509_NAME* name) const {
            return X509_NAME_cmp(a.subject.get(), name) < 0;
        }
        bool operator()(const X509_NAME* name, const Candidate& b) const {
            return X509_NAME_cmp(name, b.subject.get()) < 0;
        }
    };
};

AddedCaTrust::AddedCaTrust() : myStore(X509_STORE_new()) {}

AddedCaTrust::~AddedCaTrust() {
    X509_STORE_free(myStore);
}

bool AddedCaTrust::IsEmpty() const {
    return myCount == 0 && myPending.isEmpty() && myCandidates.empty();
}

int AddedCaTrust::AddPemFile(const QString& path) {
    QByteArray pem;
    if (!myStore || !readRegularFile(path, pem))
        return 0;
    const ErrorQueueCleared cleared;
    int read = 0;
    for (const QByteArray& der : certificateDers(pem)) {
        const X509Ptr x = toX509(der);
        if (x && X509_STORE_add_cert(myStore, x.get()) == 1)
            ++read;
    }
    myCount += read;
    return read;
}

int AddedCaTrust::AddPemFileWhenNeeded(const QString& path) {
    QByteArray pem;
    if (!readRegularFile(path, pem))
        return 0;
    const int announced =
        int(pem.count("-----BEGIN CERTIFICATE-----") + pem.count("-----BEGIN X509 CERTIFICATE-----"));
    if (announced > 0)
        myPending.append(pem);
    return announced;
}

void AddedCaTrust::IndexPending() {
    if (myPending.isEmpty())
        return;
    // Each text is read once; only the subjects are decoded here.
    for (const QByteArray& pem : std::exchange(myPending, {})) {
        for (QByteArray& der : certificateDers(pem)) {
            if (NamePtr subject = subjectOf(der))
                myCandidates.push_back(Candidate{std::move(der), std::move(subject)});
        }
    }
    std::sort(myCandidates.begin(), myCandidates.end(), Candidate::BySubject());
}

void AddedCaTrust::AddIssuersOf(std::vector<const X509_NAME*> names) {
    std::vector<X509Ptr> added; // keeps the issuer names taken from them alive
    while (!names.empty()) {
        const X509_NAME* name = names.back();
        names.pop_back();
        const auto [first, last] =
            std::equal_range(myCandidates.begin(), myCandidates.end(), name, Candidate::BySubject());
        for (auto it = first; it != last; ++it) {
            if (it->tried)
                continue;
            it->tried = true;
            X509Ptr x = toX509(std::exchange(it->der, {}));
            if (!x || X509_STORE_add_cert(myStore, x.get()) != 1)
                continue;
            ++myCount;
            names.push_back(X509_get_issuer_name(x.get()));
            added.push_back(std::move(x));
        }
    }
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
    if (!myStore || peerChain.isEmpty() || host.isEmpty())
        return false;
    const ErrorQueueCleared cleared;
    std::unique_ptr<STACK_OF(X509), StackFree> untrusted(sk_X509_new_null());
    std::unique_ptr<X509_STORE_CTX, ContextFree> context(X509_STORE_CTX_new());
    const X509Ptr leaf = toX509(peerChain.first().toDer());
    if (!untrusted || !context || !leaf)
        return false;
    std::vector<const X509_NAME*> issuers{X509_get_issuer_name(leaf.get())};
    for (qsizetype i = 1; i < peerChain.size(); ++i) {
        X509Ptr x = toX509(peerChain.at(i).toDer());
        if (!x || !sk_X509_push(untrusted.get(), x.get()))
            return false;
        issuers.push_back(X509_get_issuer_name(x.release())); // now owned by the stack
    }
    // The store is only ever asked for the issuer of a certificate in the chain it builds, by
    // name: so the added certificates a chain can use are those named, transitively, as the
    // issuer of a certificate the peer sent or of one added for it.
    IndexPending();
    AddIssuersOf(std::move(issuers));
    if (myCount == 0)
        return false;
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
    return ok && X509_verify_cert(context.get()) == 1;
}
