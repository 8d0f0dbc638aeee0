#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QString>

struct x509_store_st;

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

    // Adds every certificate of a PEM file; returns how many were read.
    int AddPemFile(const QString& path);
    // Takes a PEM file's bytes now and decodes its certificates only when a chain is to be
    // verified (a whole system bundle costs about 0.1 s to decode); returns how many
    // certificates the file announces.
    int AddPemFileWhenNeeded(const QString& path);
    bool IsEmpty() const { return myCount == 0 && myPending.isEmpty(); }

    // True when every error says only that the chain's issuer is not known.
    static bool OnlyUnknownIssuer(const QList<QSslError>& errors);
    // Verifies peerChain (leaf first, as the peer sent it) against the added CAs only.
    bool Verifies(const QList<QSslCertificate>& peerChain, const QString& host);

private:
    int AddPem(const QByteArray& pem);

    x509_store_st* myStore;
    int myCount = 0;
    QList<QByteArray> myPending; // PEM texts not decoded yet
};
