// The check behind trusting an added CA, on the certificates the private Dovecot serves: only
// a chain under the added CAs, valid now, for a TLS server and for the host asked for passes.

#include "platform/AddedCaTrust.h"
#include "support/DovecotServer.h"

#include <QFile>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Loads every PEM certificate of one file in the server's folder. The rows then check the count,
// so a missing file shows up as a size mismatch.
QList<QSslCertificate> Read(const QString& name) {
    return QSslCertificate::fromPath(DovecotServer::Shared().Dir() + QLatin1Char('/') + name, QSsl::Pem);
}

} // namespace

TEST(AddedCaTrust, OnlyAChainUnderTheAddedCaForTheRightHostServerAndTimePasses) {
    DovecotServer& server = DovecotServer::Shared();
    // The certificates are in the shared server's folder, so the server is started on demand, and
    // the test is skipped when it cannot start.
    if (!server.IsRunning() && !server.Start())
        GTEST_SKIP() << "no test certificates: " << server.ErrorText().toStdString();
    // Each row gives one anchors file, the chain in order with the leaf first, the host asked for
    // and the expected result.
    const struct {
        const char* name;
        const char* anchors;
        QStringList chain;
        QString host;
        bool passes;
    } rows[] = {
        {"leaf from the CA, its address", "ca.pem", {"server.pem"}, "127.0.0.1", true},
        {"leaf from the CA, its host name", "ca.pem", {"server.pem"}, "localhost", true},
        {"leaf and CA sent together", "ca.pem", {"server.pem", "ca.pem"}, "127.0.0.1", true},
        {"leaf from the CA, another host name", "ca.pem", {"server.pem"}, "other.example", false},
        {"leaf from the CA, another address", "ca.pem", {"server.pem"}, "127.0.0.2", false},
        {"host name under a wildcard-free name", "ca.pem", {"wrong.pem"}, "sub.wrong.example", false},
        {"expired leaf from the CA", "ca.pem", {"expired.pem"}, "127.0.0.5", false},
        {"leaf from the CA for TLS clients only", "ca.pem", {"clientonly.pem"}, "127.0.0.6", false},
        {"self-signed leaf, another CA added", "ca.pem", {"untrusted.pem"}, "127.0.0.4", false},
        {"self-signed leaf sending the CA too", "ca.pem", {"untrusted.pem", "ca.pem"}, "127.0.0.4", false},
        {"self-signed leaf added itself", "untrusted.pem", {"untrusted.pem"}, "127.0.0.4", true},
        {"leaf from the CA, only a self-signed leaf added",
         "untrusted.pem",
         {"server.pem"},
         "127.0.0.1",
         false},
        {"nothing sent", "ca.pem", {}, "127.0.0.1", false},
        {"no host name", "ca.pem", {"server.pem"}, "", false},
    };
    for (const auto& row : rows) {
        // Each row runs with both ways of adding the file, and both must give the same answer.
        for (bool whenNeeded : {false, true}) {
            SCOPED_TRACE(std::string(row.name) +
                         (whenNeeded ? ", decoded when needed" : ", decoded at once"));
            AddedCaTrust trust;
            const QString anchors = server.Dir() + QLatin1Char('/') + row.anchors;
            // The count of certificates added from these one-certificate files must be 1 either
            // way.
            ASSERT_EQ(whenNeeded ? trust.AddPemFileWhenNeeded(anchors) : trust.AddPemFile(anchors), 1);
            QList<QSslCertificate> chain;
            for (const QString& file : row.chain)
                chain += Read(file);
            // Stops the row if a file read gave an unexpected number of certificates.
            ASSERT_EQ(chain.size(), row.chain.size());
            // The failing rows cover another host, an expired leaf, a leaf only for TLS clients, a
            // self-signed leaf that was not added, an empty chain and an empty host. A CA sent
            // with the chain does not count as an anchor.
            EXPECT_EQ(trust.Verifies(chain, row.host), row.passes);
        }
    }
}

TEST(AddedCaTrust, NothingAddedTrustsNothing) {
    DovecotServer& server = DovecotServer::Shared();
    if (!server.IsRunning() && !server.Start())
        GTEST_SKIP() << "no test certificates: " << server.ErrorText().toStdString();
    AddedCaTrust trust;
    // A file with no PEM certificate and a file that does not exist both add nothing.
    EXPECT_EQ(trust.AddPemFile(server.Dir() + "/dovecot.conf"), 0);
    EXPECT_EQ(trust.AddPemFileWhenNeeded(server.Dir() + "/no-such-file.pem"), 0);
    EXPECT_TRUE(trust.IsEmpty());
    // With no anchors even a valid chain is rejected.
    EXPECT_FALSE(trust.Verifies(Read("server.pem"), "127.0.0.1"));
}

namespace {

// The system CA bundle file.
const char* const kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

// An unreadable or missing file gives an empty array.
QByteArray FileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One piece of an anchors file: "bundle" (the system's), a file of the test folder, a file
// of it rewritten ("crlf:ca.pem"), or a block that is no certificate.
QByteArray Piece(const QString& token) {
    // PEM-framed blocks that hold no usable certificate, looked up by name.
    const struct {
        const char* name;
        QByteArray text;
    } junk[] = {
        {"not base64", "-----BEGIN CERTIFICATE-----\n*** not base64 ***\n-----END CERTIFICATE-----\n"},
        {"zeros", "-----BEGIN CERTIFICATE-----\nAAAAAAAA\n-----END CERTIFICATE-----\n"},
        {"length past the end", "-----BEGIN CERTIFICATE-----\n" +
                                    QByteArray("\x30\x84\xff\xff\xff\xff\x30\x00", 8).toBase64() +
                                    "\n-----END CERTIFICATE-----\n"},
        {"no end line", "-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIU\n"},
    };
    // Junk names are matched first, then "bundle", and otherwise the token is read as an optional
    // "how:" prefix and a file name.
    for (const auto& j : junk)
        if (token == QLatin1String(j.name))
            return j.text;
    if (token == QLatin1String("bundle"))
        return FileText(QString::fromLatin1(kSystemBundle));
    // Without a colon, colon is -1, so mid(0) keeps the whole token and how stays empty.
    // "crlf:ca.pem" splits into "crlf" and "ca.pem".
    const qsizetype colon = token.indexOf(QLatin1Char(':'));
    const QString how = colon < 0 ? QString() : token.left(colon);
    QByteArray text = FileText(DovecotServer::Shared().Dir() + QLatin1Char('/') + token.mid(colon + 1));
    if (how == QLatin1String("crlf")) {
        text.replace("\n", "\r\n");
    } else if (how == QLatin1String("x509")) {
        // Both the BEGIN and the END label end in "CERTIFICATE-----", so both are relabelled.
        text.replace("CERTIFICATE-----", "X509 CERTIFICATE-----");
    } else if (how == QLatin1String("trusted")) {
        text.replace("CERTIFICATE-----", "TRUSTED CERTIFICATE-----");
    } else if (how == QLatin1String("cut")) { // the first two lines of the body only
        QList<QByteArray> lines = text.split('\n');
        // Keeps the BEGIN line and the next two lines and adds an END line, which leaves the
        // certificate truncated.
        text = lines.at(0) + '\n' + lines.at(1) + '\n' + lines.at(2) + "\n-----END CERTIFICATE-----\n";
    }
    return text;
}

} // namespace

// Only the added certificates a chain can use are taken into the store; the answer must be the
// one every certificate of the file would give.
TEST(AddedCaTrust, FromABigFileTheCertificatesAChainNeedsAreFoundAndNothingElseIsForgiven) {
    DovecotServer& server = DovecotServer::Shared();
    if (!server.IsRunning() && !server.Start())
        GTEST_SKIP() << "no test certificates: " << server.ErrorText().toStdString();
    // Rows that need the bundle fail openly when it is missing, because leaving the bundle out
    // would change what they test.
    const bool haveBundle = QFile::exists(QString::fromLatin1(kSystemBundle));
    const struct {
        const char* name;
        QStringList anchors; // pieces of the file, in order
        QStringList chain;
        QString host;
        bool passes;
    } rows[] = {
        {"private CA behind the whole system bundle",
         {"bundle", "ca.pem"},
         {"server.pem"},
         "127.0.0.1",
         true},
        {"private CA ahead of the whole system bundle",
         {"ca.pem", "bundle"},
         {"server.pem"},
         "localhost",
         true},
        {"whole system bundle alone", {"bundle"}, {"server.pem"}, "127.0.0.1", false},
        {"behind the bundle, another host name",
         {"bundle", "ca.pem"},
         {"server.pem"},
         "other.example",
         false},
        {"behind the bundle, expired leaf", {"bundle", "ca.pem"}, {"expired.pem"}, "127.0.0.5", false},
        {"behind the bundle, leaf for TLS clients only",
         {"bundle", "ca.pem"},
         {"clientonly.pem"},
         "127.0.0.6",
         false},
        {"behind the bundle, self-signed leaf not added",
         {"bundle", "ca.pem"},
         {"untrusted.pem", "ca.pem"},
         "127.0.0.4",
         false},
        {"chain needing an intermediate that only the file holds",
         {"intermediate.pem", "bundle", "ca.pem"},
         {"viaintermediate.pem"},
         "127.0.0.1",
         true},
        {"intermediate sent by the peer, its CA in the file",
         {"bundle", "ca.pem"},
         {"viaintermediate.pem", "intermediate.pem"},
         "localhost",
         true},
        {"intermediate in the file, its CA nowhere",
         {"bundle", "intermediate.pem"},
         {"viaintermediate.pem"},
         "127.0.0.1",
         false},
        {"intermediate in the file, another host name",
         {"intermediate.pem", "ca.pem"},
         {"viaintermediate.pem"},
         "other.example",
         false},
        {"leaf itself in the file is no anchor", {"server.pem"}, {"server.pem"}, "127.0.0.1", false},
        {"CA listed twice", {"ca.pem", "bundle", "ca.pem"}, {"server.pem"}, "127.0.0.1", true},
        {"blocks that are not certificates are skipped",
         {"not base64", "zeros", "length past the end", "cut:ca.pem", "server.key", "no end line", "ca.pem"},
         {"server.pem"},
         "127.0.0.1",
         true},
        {"only blocks that are not certificates",
         {"not base64", "zeros", "length past the end", "cut:ca.pem", "server.key"},
         {"server.pem"},
         "127.0.0.1",
         false},
        {"CRLF line endings",
         {"crlf:intermediate.pem", "crlf:ca.pem"},
         {"viaintermediate.pem"},
         "127.0.0.1",
         true},
        {"X509 CERTIFICATE label", {"x509:ca.pem"}, {"server.pem"}, "127.0.0.1", true},
        {"CA only as a TRUSTED CERTIFICATE is not read",
         {"trusted:ca.pem"},
         {"server.pem"},
         "127.0.0.1",
         false},
    };
    // The folder is removed when the test ends; anchors.pem is rewritten for each row.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& row : rows) {
        if (!haveBundle && row.anchors.contains(QStringLiteral("bundle"))) {
            ADD_FAILURE() << row.name << ": " << kSystemBundle << " is missing";
            continue;
        }
        QByteArray text;
        for (const QString& piece : row.anchors)
            text += Piece(piece);
        const QString anchors = dir.filePath(QStringLiteral("anchors.pem"));
        QFile file(anchors);
        // The whole text must be written, or the row would test a shorter file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size());
        file.close();
        QList<QSslCertificate> chain;
        for (const QString& name : row.chain)
            chain += Read(name);
        ASSERT_EQ(chain.size(), row.chain.size()) << row.name;
        for (bool whenNeeded : {false, true}) {
            SCOPED_TRACE(std::string(row.name) +
                         (whenNeeded ? ", decoded when needed" : ", decoded at once"));
            AddedCaTrust trust;
            // The count is ignored because these files mix junk with certificates; only the
            // verification result is checked.
            whenNeeded ? trust.AddPemFileWhenNeeded(anchors) : trust.AddPemFile(anchors);
            // Sample outcomes: an intermediate from the file or from the peer passes only when its
            // CA is also in the file. A leaf placed in the file is not an anchor. Junk blocks are
            // skipped without blocking the later CA. The "X509 CERTIFICATE" label is read, while
            // "TRUSTED CERTIFICATE" is not.
            EXPECT_EQ(trust.Verifies(chain, row.host), row.passes);
        }
    }
}

// A process verifies the chains of several connections with one trust: what the first chain
// took into the store must not stand in for what a later one needs, nor be lost.
TEST(AddedCaTrust, OneTrustVerifiesSeveralChainsInTurn) {
    DovecotServer& server = DovecotServer::Shared();
    if (!server.IsRunning() && !server.Start())
        GTEST_SKIP() << "no test certificates: " << server.ErrorText().toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString anchors = dir.filePath(QStringLiteral("anchors.pem"));
    QFile file(anchors);
    // The bundle, then the intermediate, then the CA, so the needed certificates come after many
    // unrelated ones.
    const QByteArray text = Piece("bundle") + Piece("intermediate.pem") + Piece("ca.pem");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    file.close();
    const struct {
        const char* name;
        const char* leaf;
        QString host;
        bool passes;
    } steps[] = {
        {"self-signed leaf before anything was taken", "untrusted.pem", "127.0.0.4", false},
        {"leaf from the CA", "server.pem", "127.0.0.1", true},
        {"leaf under the intermediate, after the CA was taken", "viaintermediate.pem", "127.0.0.1", true},
        {"leaf from the CA again", "server.pem", "localhost", true},
        {"expired leaf once the CA is taken", "expired.pem", "127.0.0.5", false},
        {"another host name once the CA is taken", "viaintermediate.pem", "other.example", false},
        {"self-signed leaf after all", "untrusted.pem", "127.0.0.4", false},
    };
    AddedCaTrust trust;
    // More than the two private certificates are found, because the bundle adds its own.
    ASSERT_GT(trust.AddPemFileWhenNeeded(anchors), 2);
    // The order matters: the first step runs before anything has been taken into the store, and
    // the later failing steps check that a CA taken earlier does not let them pass.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Only the leaf is sent each time, so the intermediate has to come from the anchors.
        EXPECT_EQ(trust.Verifies(Read(step.leaf), step.host), step.passes);
    }
}
