// The check behind trusting an added CA, on the certificates the private Dovecot serves: only
// a chain under the added CAs, valid now, for a TLS server and for the host asked for passes.

#include "platform/AddedCaTrust.h"
#include "support/DovecotServer.h"

#include <QSslCertificate>
#include <gtest/gtest.h>

namespace {

QList<QSslCertificate> Read(const QString& name) {
    return QSslCertificate::fromPath(DovecotServer::Shared().Dir() + QLatin1Char('/') + name, QSsl::Pem);
}

} // namespace

TEST(AddedCaTrust, OnlyAChainUnderTheAddedCaForTheRightHostServerAndTimePasses) {
    DovecotServer& server = DovecotServer::Shared();
    if (!server.IsRunning() && !server.Start())
        GTEST_SKIP() << "no test certificates: " << server.ErrorText().toStdString();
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
        for (bool whenNeeded : {false, true}) {
            SCOPED_TRACE(std::string(row.name) +
                         (whenNeeded ? ", decoded when needed" : ", decoded at once"));
            AddedCaTrust trust;
            const QString anchors = server.Dir() + QLatin1Char('/') + row.anchors;
            ASSERT_EQ(whenNeeded ? trust.AddPemFileWhenNeeded(anchors) : trust.AddPemFile(anchors), 1);
            QList<QSslCertificate> chain;
            for (const QString& file : row.chain)
                chain += Read(file);
            ASSERT_EQ(chain.size(), row.chain.size());
            EXPECT_EQ(trust.Verifies(chain, row.host), row.passes);
        }
    }
}

TEST(AddedCaTrust, NothingAddedTrustsNothing) {
    DovecotServer& server = DovecotServer::Shared();
    if (!server.IsRunning() && !server.Start())
        GTEST_SKIP() << "no test certificates: " << server.ErrorText().toStdString();
    AddedCaTrust trust;
    EXPECT_EQ(trust.AddPemFile(server.Dir() + "/dovecot.conf"), 0);
    EXPECT_EQ(trust.AddPemFileWhenNeeded(server.Dir() + "/no-such-file.pem"), 0);
    EXPECT_TRUE(trust.IsEmpty());
    EXPECT_FALSE(trust.Verifies(Read("server.pem"), "127.0.0.1"));
}
