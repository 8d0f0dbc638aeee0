#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QString>

#include <vector>

struct x509_store_st;
struct X509_name_st;

// Trust in CAs the user added (for instance by SSL_CERT_FILE), without loading the system's
// whole store: a peer is forgiven only when the ordinary verification's sole complaint is an
// unknown issuer, and the chain the peer sent verifies against the added CAs alone, for a TLS
// server, for the host name asked for, at the current time.
class AddedCaTrust {
public:
    AddedCaTrust();
    ~AddedCaTrust();
    AddedCaTrust(const AddedCaTrust&) = delete;
    AddedCaTrust& operator=(const AddedCaTrust&) = delete;

    // A certificate file is read only when it is a regular file of at most this many bytes;
    // anything else (a FIFO, a device, a folder, a bigger file) is logged and ignored.
    static constexpr qint64 MaxFileSize = 16LL * 1024 * 1024;

    // Adds every certificate of a PEM file; returns how many were read.
    int AddPemFile(const QString& path);
    // Takes a PEM file's bytes now and reads its certificates only when a chain is to be
    // verified, and then only those a chain can use (a whole system bundle costs tens of
    // milliseconds to decode); returns how many certificates the file announces.
    int AddPemFileWhenNeeded(const QString& path);
    bool IsEmpty() const;

    // True when every error says only that the chain's issuer is not known.
    static bool OnlyUnknownIssuer(const QList<QSslError>& errors);
    // Verifies peerChain (leaf first, as the peer sent it) against the added CAs only.
    bool Verifies(const QList<QSslCertificate>& peerChain, const QString& host);

private:
    struct Candidate;

    void IndexPending();
    // Puts into the store every candidate whose subject is one of names, then those naming
    // the issuers of what was put, until nothing new comes.
    void AddIssuersOf(std::vector<const X509_name_st*> names);

    x509_store_st* myStore;
    int myCount = 0;                     // certificates put into the store
    QList<QByteArray> myPending;         // PEM texts not read yet
    std::vector<Candidate> myCandidates; // certificates read from them, ordered by subject
};
