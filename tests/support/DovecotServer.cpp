#include "support/DovecotServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Mail users run as nobody: Dovecot refuses uid 0 for them.
bool chownToNobody(const QString& path) {
    // Uses the same nobody and nogroup that the userdb block in dovecot.conf names; it fails when
    // either is missing from the system database.
    const passwd* pw = getpwnam("nobody");
    const group* gr = getgrnam("nogroup");
    if (!pw || !gr)
        return false;
    return ::chown(QFile::encodeName(path).constData(), pw->pw_uid, gr->gr_gid) == 0;
}

// The walk goes on after a failure so that as many entries as possible change owner. Calling
// chownToNobody before testing ok keeps every entry visited, and the result is false if any entry
// failed.
bool chownTreeToNobody(const QString& root) {
    bool ok = chownToNobody(root);
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ok = chownToNobody(it.next()) && ok;
    return ok;
}

// True only when every byte was written and flushed. Empty bytes give an empty file, which is how
// the maildirfolder marker is made.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size() && f.flush();
}

// Two distinct ports free on every loopback address at this moment.
bool pickPorts(quint16& a, quint16& b) {
    // Both listeners stay open until return, so the kernel hands out two different ports;
    // listening on AnyIPv4 checks every loopback address at once. The ports are freed on return,
    // and Start's retry on "Address already in use" covers the time before dovecot binds them.
    QTcpServer first;
    QTcpServer second;
    if (!first.listen(QHostAddress::AnyIPv4, 0) || !second.listen(QHostAddress::AnyIPv4, 0))
        return false;
    a = first.serverPort();
    b = second.serverPort();
    return true;
}

DovecotServer*& sharedServer() {
    // The reference is returned so that Shared() and the environment's TearDown can set the one
    // pointer.
    static DovecotServer* server = nullptr;
    return server;
}

// Stops the shared server after the last test, while the Qt application still exists.
class SharedServerEnvironment : public testing::Environment {
public:
    void TearDown() override {
        // Deleting runs the destructor, which stops dovecot while Qt is still usable; resetting
        // the pointer lets a later Shared() build a fresh server.
        delete sharedServer();
        sharedServer() = nullptr;
    }
};

// Registered only in programs that link this file, that is programs that use the server.
[[maybe_unused]] testing::Environment* const sharedEnvironment =
    testing::AddGlobalTestEnvironment(new SharedServerEnvironment);

} // namespace

DovecotServer& DovecotServer::Shared() {
    // The result of Start is not checked here, so the returned server may not be running;
    // IsRunning shows whether it is.
    DovecotServer*& server = sharedServer();
    if (!server) {
        server = new DovecotServer;
        server->Start();
    }
    return *server;
}

DovecotServer::DovecotServer() {
    // A default user, so that Prepare's WriteUsers writes at least one passwd file.
    myUsers.append(qMakePair(QByteArray("alice"), QByteArray("secret")));
}

DovecotServer::~DovecotServer() {
    // Stop is a no-op when the server was never launched.
    Stop();
}

QString DovecotServer::Dir() const {
    // Empty until Prepare has made the folder; after that it stays the same for the life of the
    // object.
    return myDir ? myDir->path() : QString();
}
QString DovecotServer::CaFile() const {
    return Dir() + QStringLiteral("/ca.pem");
}

bool DovecotServer::IsRunning() const {
    // False before Launch, after a failed launch, after Stop and once dovecot has exited by
    // itself.
    return myProcess && myProcess->state() == QProcess::Running;
}

QString DovecotServer::Log() const {
    // The whole log is read on every call, and it is empty when the file does not exist yet.
    QFile f(Dir() + QStringLiteral("/dovecot.log"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Prepare runs once per object, so later starts reuse the folder, certificates and users. There
// are up to three attempts; each picks new ports and writes a new config.
bool DovecotServer::Start() {
    if (IsRunning())
        return true;
    if (!myDir && !Prepare())
        return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!pickPorts(myPlainPort, myTlsPort)) {
            myError = QStringLiteral("no free loopback port");
            return false;
        }
        if (!WriteConfig() || !Launch())
            return false;
        if (WaitUntilAnswering())
            return true;
        // Only a bind failure in the log is worth another try with new ports; any other failure
        // ends Start at once.
        const bool portTaken = Log().contains(QStringLiteral("Address already in use"));
        Stop();
        if (!portTaken)
            return false;
    }
    return false;
}

// With VANTLER_DOVECOT_LOG set, the log goes to stderr first. The server gets SIGTERM and 10
// seconds to exit, then its group and the process itself get SIGKILL.
void DovecotServer::Stop() {
    if (!myProcess)
        return;
    if (qEnvironmentVariableIsSet("VANTLER_DOVECOT_LOG"))
        fprintf(stderr, "%s\n", qPrintable(Log()));
    // The pid is read first because it stays usable for the group kill even after the process has
    // ended.
    const qint64 pid = myProcess->processId();
    if (myProcess->state() != QProcess::NotRunning && pid > 0) {
        ::kill(pid_t(pid), SIGTERM);
        if (!myProcess->waitForFinished(10000)) {
            ::kill(-pid_t(pid), SIGKILL); // its own process group, made at launch
            ::kill(pid_t(pid), SIGKILL);
            myProcess->waitForFinished(5000);
        }
    }
    // The negative pid addresses the process group, which setsid in Launch made equal to dovecot's
    // pid, so helpers die even after a clean master exit.
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL); // any helper left behind in the group
    myProcess.reset();
}

bool DovecotServer::Prepare() {
    // QTemporaryDir replaces XXXXXX with a unique suffix and by default removes the folder when
    // myDir is destroyed.
    myDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vantler-dovecot-XXXXXX"));
    if (!myDir->isValid()) {
        myError = QStringLiteral("cannot make a temporary folder");
        return false;
    }
    // The mail processes run as nobody and must reach the homes below.
    QFile::setPermissions(Dir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                     QFileDevice::ExeGroup | QFileDevice::ExeOther);
    QDir dir(Dir());
    // Only home is given to nobody, so the mail processes can create user homes there; base and
    // state stay with the test process.
    if (!dir.mkpath(QStringLiteral("home")) || !dir.mkpath(QStringLiteral("base")) ||
        !dir.mkpath(QStringLiteral("state")) || !chownToNobody(Dir() + QStringLiteral("/home"))) {
        myError = QStringLiteral("cannot prepare ") + Dir();
        return false;
    }
    return MakeCertificates() && WriteUsers();
}

bool DovecotServer::RunOpenssl(const QStringList& arguments) {
    // It runs inside Dir(), so the bare file names in the arguments refer to that folder. Merged
    // channels put openssl's error text into myError, and the 60-second limit leaves room for key
    // generation.
    QProcess p;
    p.setWorkingDirectory(Dir());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        myError = QStringLiteral("openssl ") + arguments.join(QLatin1Char(' ')) +
                  QStringLiteral(" failed: ") + QString::fromUtf8(p.readAll());
        return false;
    }
    return true;
}

bool DovecotServer::MakeCertificates() {
    // Each certificate gets a new unencrypted P-256 key; -nodes keeps the key file unencrypted, so
    // dovecot can read it without a passphrase.
    const QStringList key = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                             QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // days -1: expired since yesterday.
    auto server = [&](const QString& name, const QString& cn, const QString& san,
                      const QString& purpose = QStringLiteral("serverAuth"),
                      const QString& days = QStringLiteral("3650"),
                      const QString& issuer = QStringLiteral("ca")) {
        // Step one writes a key and a signing request; -subj sets the name so openssl never stops
        // to prompt.
        if (!RunOpenssl(QStringList{QStringLiteral("req")} + key +
                        QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                                    QStringLiteral("-out"), name + QStringLiteral(".csr"),
                                    QStringLiteral("-subj"), QStringLiteral("/CN=") + cn}))
            return false;
        // An empty san gives CA extensions. For example, san "DNS:wrong.example" with purpose
        // serverAuth gives three lines: that subjectAltName, CA:FALSE and
        // extendedKeyUsage=serverAuth.
        const QString extensions =
            san.isEmpty()
                ? QStringLiteral("basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n")
                : QStringLiteral("subjectAltName=%1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=%2\n")
                      .arg(san, purpose);
        if (!writeFile(Dir() + QLatin1Char('/') + name + QStringLiteral(".ext"), extensions.toUtf8()))
            return false;
        // The issuer signs the request. -CAcreateserial makes the issuer's serial file when it is
        // missing, so the first signing by a new CA also works.
        return RunOpenssl(
            {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
             name + QStringLiteral(".csr"), QStringLiteral("-CA"), issuer + QStringLiteral(".pem"),
             QStringLiteral("-CAkey"), issuer + QStringLiteral(".key"), QStringLiteral("-CAcreateserial"),
             QStringLiteral("-days"), days, QStringLiteral("-out"), name + QStringLiteral(".pem"),
             QStringLiteral("-extfile"), name + QStringLiteral(".ext")});
    };
    // The order matters: the self-signed CA comes first, and intermediate must exist before
    // viaintermediate, which it signs. untrusted is self-signed, so it is not under the test CA at
    // all.
    return RunOpenssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + key +
                      QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                  QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("3650"),
                                  QStringLiteral("-subj"), QStringLiteral("/CN=Vantler Test CA"),
                                  QStringLiteral("-addext"),
                                  QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                  QStringLiteral("-addext"),
                                  QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")}) &&
           server(QStringLiteral("server"), QStringLiteral("localhost"),
                  QStringLiteral("DNS:localhost,IP:127.0.0.1")) &&
           server(QStringLiteral("wrong"), QStringLiteral("wrong.example"),
                  QStringLiteral("DNS:wrong.example")) &&
           server(QStringLiteral("expired"), QStringLiteral("127.0.0.5"), QStringLiteral("IP:127.0.0.5"),
                  QStringLiteral("serverAuth"), QStringLiteral("-1")) &&
           server(QStringLiteral("clientonly"), QStringLiteral("127.0.0.6"), QStringLiteral("IP:127.0.0.6"),
                  QStringLiteral("clientAuth")) &&
           // No subject alternative name makes a CA: one under the test CA, and a leaf like
           // server.pem that only it signed.
           server(QStringLiteral("intermediate"), QStringLiteral("Vantler Test Intermediate CA"),
                  QString()) &&
           server(QStringLiteral("viaintermediate"), QStringLiteral("localhost"),
                  QStringLiteral("DNS:localhost,IP:127.0.0.1"), QStringLiteral("serverAuth"),
                  QStringLiteral("3650"), QStringLiteral("intermediate")) &&
           RunOpenssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + key +
                      QStringList{QStringLiteral("-keyout"), QStringLiteral("untrusted.key"),
                                  QStringLiteral("-out"), QStringLiteral("untrusted.pem"),
                                  QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-subj"),
                                  QStringLiteral("/CN=127.0.0.4"), QStringLiteral("-addext"),
                                  QStringLiteral("subjectAltName=IP:127.0.0.4")});
}

bool DovecotServer::WriteConfig() {
    const QString d = Dir();
    const QString config = QStringLiteral(R"(base_dir = %1/base
state_dir = %1/state
listen = 127.0.0.1, 127.0.0.2, 127.0.0.3, 127.0.0.4, 127.0.0.5, 127.0.0.6
protocols = imap
log_path = /dev/stderr
default_internal_user = root
default_internal_group = root
default_login_user = nobody
passdb {
  driver = passwd-file
  args = %1/users/%u
}
userdb {
  driver = static
  args = uid=nobody gid=nogroup home=%1/home/%u
}
mail_location = maildir:~/Maildir
disable_plaintext_auth = no
auth_mechanisms = plain login
auth_failure_delay = 0
mail_max_userip_connections = 1000
ssl = yes
ssl_cert = <%1/server.pem
ssl_key = <%1/server.key
local 127.0.0.2 {
  ssl_cert = <%1/wrong.pem
  ssl_key = <%1/wrong.key
}
local 127.0.0.3 {
  ssl = no
}
local 127.0.0.4 {
  ssl_cert = <%1/untrusted.pem
  ssl_key = <%1/untrusted.key
}
local 127.0.0.5 {
  ssl_cert = <%1/expired.pem
  ssl_key = <%1/expired.key
}
local 127.0.0.6 {
  ssl_cert = <%1/clientonly.pem
  ssl_key = <%1/clientonly.key
}
# No growing delay for logins after the wrong-password tests (the auth penalty is off).
service anvil {
  unix_listener anvil-auth-penalty {
    mode = 0
  }
}
service imap-login {
  inet_listener imap {
    port = %2
  }
  inet_listener imaps {
    port = %3
    ssl = yes
  }
}
)")
                               .arg(d)
                               .arg(myPlainPort)
                               .arg(myTlsPort);
    // This runs again on every attempt, so the file always carries the ports that were just
    // picked.
    if (!writeFile(d + QStringLiteral("/dovecot.conf"), config.toUtf8())) {
        myError = QStringLiteral("cannot write dovecot.conf");
        return false;
    }
    return true;
}

// One passwd file per user: Dovecot looks at a passwd file at most once a second, but reads a
// file it has never seen at once, so a user added just now can log in just now.
bool DovecotServer::WriteUser(const QByteArray& name, const QByteArray& password) {
    // For example, user "user1" with password "pw" gives the line "user1:{PLAIN}pw" in
    // users/user1.
    const QString path = Dir() + QStringLiteral("/users/") + QString::fromUtf8(name);
    // Written aside and renamed, so the server never reads half a file.
    if (!QDir().mkpath(Dir() + QStringLiteral("/users")) ||
        !writeFile(path + QStringLiteral(".new"), name + ":{PLAIN}" + password + '\n') ||
        ::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(),
                 QFile::encodeName(path).constData()) != 0) {
        myError = QStringLiteral("cannot write the passwd file of ") + QString::fromUtf8(name);
        return false;
    }
    return true;
}

bool DovecotServer::WriteUsers() {
    // Stops at the first user whose file cannot be written.
    for (const auto& [name, password] : myUsers)
        if (!WriteUser(name, password))
            return false;
    return true;
}

bool DovecotServer::AddUser(const QByteArray& name, const QByteArray& password) {
    // A colon or a line break would split or end the passwd-file line, so either one makes AddUser
    // refuse the field.
    for (const QByteArray* field : {&name, &password})
        if (field->contains(':') || field->contains('\n') || field->contains('\r'))
            return false;
    // An empty name, a slash or a leading dot would make the file name point outside users/ or
    // hide it there, so such names are refused.
    if (name.isEmpty() || name.contains('/') || name.startsWith('.'))
        return false;
    bool changed = false;
    bool found = false;
    // A name appears at most once in myUsers, because it is appended only when it was not found.
    for (auto& user : myUsers)
        if (user.first == name) {
            changed = user.second != password;
            user.second = password;
            found = true;
        }
    if (!found)
        myUsers.append(qMakePair(name, password));
    // Before Prepare, the user is only remembered, and WriteUsers writes it later; an unchanged
    // password needs no write.
    if (!myDir || (found && !changed))
        return true;
    if (!found)
        return WriteUser(name, password);
    // A changed password: Dovecot may have looked at the file this very second; write in the next
    // one and return only once it has begun, so the next look sees the new time stamp.
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    while (QDateTime::currentSecsSinceEpoch() == second)
        QThread::msleep(20);
    if (!WriteUser(name, password))
        return false;
    const qint64 written = QDateTime::currentSecsSinceEpoch();
    while (QDateTime::currentSecsSinceEpoch() == written)
        QThread::msleep(20);
    return true;
}

bool DovecotServer::Launch() {
    // The search tries PATH first, then /usr/sbin, where the program may live outside PATH.
    QString program = QStandardPaths::findExecutable(QStringLiteral("dovecot"));
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("dovecot"), {QStringLiteral("/usr/sbin")});
    if (program.isEmpty()) {
        myError = QStringLiteral("dovecot is not installed (tools/install-deps.sh installs it)");
        return false;
    }
    myProcess = std::make_unique<QProcess>();
    const QString log = Dir() + QStringLiteral("/dovecot.log");
    myProcess->setStandardOutputFile(log, QIODevice::Append);
    myProcess->setStandardErrorFile(log, QIODevice::Append);
    // The modifier runs in the child after fork and before exec, so setsid and the death signal
    // apply to dovecot itself.
    myProcess->setChildProcessModifier([] {
        // A group of its own to sweep up helpers, and SIGTERM should the test program die.
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    // -F keeps dovecot in the foreground, so QProcess follows the master process itself.
    myProcess->start(program,
                     {QStringLiteral("-F"), QStringLiteral("-c"), Dir() + QStringLiteral("/dovecot.conf")});
    if (!myProcess->waitForStarted(10000)) {
        myError = QStringLiteral("dovecot did not start: ") + myProcess->errorString();
        // The reset keeps IsRunning false and turns a later Stop into a no-op.
        myProcess.reset();
        return false;
    }
    return true;
}

bool DovecotServer::WaitUntilAnswering() {
    QElapsedTimer clock;
    clock.start();
    // Each try allows 1 second to connect and 2 seconds for the greeting, which starts with "*
    // OK", within 15 seconds overall. If the process exits, the wait ends at once and the log goes
    // into the error.
    while (clock.elapsed() < 15000) {
        if (!IsRunning()) {
            myError = QStringLiteral("dovecot exited: ") + Log();
            return false;
        }
        QTcpSocket probe;
        probe.connectToHost(Address(), myPlainPort);
        if (probe.waitForConnected(1000) && probe.waitForReadyRead(2000) &&
            probe.readAll().startsWith("* OK")) {
            probe.abort();
            return true;
        }
        probe.abort();
        QThread::msleep(50);
    }
    myError = QStringLiteral("dovecot did not answer: ") + Log();
    return false;
}

QString DovecotServer::MaildirOf(const QByteArray& user, const QByteArray& mailbox) const {
    QString path = Dir() + QStringLiteral("/home/") + QString::fromUtf8(user) + QStringLiteral("/Maildir");
    // INBOX, in any case, is the Maildir itself; any other mailbox is a dot-folder, so "Sent"
    // becomes Maildir/.Sent.
    if (mailbox.toUpper() != "INBOX")
        path += QStringLiteral("/.") + QString::fromUtf8(mailbox);
    return path;
}

bool DovecotServer::CreateMailbox(const QByteArray& user, const QByteArray& mailbox) {
    const QString inbox = MaildirOf(user, "INBOX");
    const QString box = MaildirOf(user, mailbox);
    // INBOX is always made, because the Maildir root must itself be a maildir before its
    // subfolders are.
    for (const QString& base : {inbox, box})
        for (const char* sub : {"cur", "new", "tmp"})
            if (!QDir().mkpath(base + QLatin1Char('/') + QLatin1String(sub)))
                return false;
    if (box != inbox && !writeFile(box + QStringLiteral("/maildirfolder"), {}))
        return false;
    // The whole home is given to nobody on every call, because the folders were just made by the
    // test process.
    return chownTreeToNobody(Dir() + QStringLiteral("/home/") + QString::fromUtf8(user));
}

QString DovecotServer::AddMessage(const QByteArray& user, const QByteArray& mailbox,
                                  const QByteArray& message, const QByteArray& flags,
                                  const QDateTime& internalDate) {
    if (!CreateMailbox(user, mailbox))
        return {};
    const QString box = MaildirOf(user, mailbox);
    // Maildir wants the flag letters in order, so "SF" becomes ":2,FS" under cur/; a message
    // without flags goes to new/.
    QByteArray sorted = flags;
    std::sort(sorted.begin(), sorted.end());
    // With current second T, serial 3 and pid 4242, the name is "T.M3P4242.vantler"; mySerial
    // keeps names apart within one second.
    const QString base = QStringLiteral("%1.M%2P%3.vantler")
                             .arg(QDateTime::currentSecsSinceEpoch())
                             .arg(++mySerial)
                             .arg(QCoreApplication::applicationPid());
    const QString temp = box + QStringLiteral("/tmp/") + base;
    const QString final = sorted.isEmpty() ? box + QStringLiteral("/new/") + base
                                           : box + QStringLiteral("/cur/") + base + QStringLiteral(":2,") +
                                                 QString::fromLatin1(sorted);
    // The message is written in tmp/ and then renamed, so the server never sees half a message.
    if (!writeFile(temp, message))
        return {};
    // A valid internalDate becomes the file's modification time; an invalid one leaves the time of
    // the write.
    if (internalDate.isValid()) {
        QFile f(temp);
        if (f.open(QIODevice::ReadWrite))
            f.setFileTime(internalDate, QFileDevice::FileModificationTime);
    }
    if (!chownToNobody(temp) || !QFile::rename(temp, final))
        return {};
    // Returns the final path, or an empty string on any failure.
    return final;
}

bool DovecotServer::AddMessages(const QByteArray& user, const QByteArray& mailbox,
                                const QList<QByteArray>& messages, const QList<QByteArray>& flags) {
    // flags must pair one to one with messages.
    if (!CreateMailbox(user, mailbox) || flags.size() != messages.size())
        return false;
    // Straight into new/ and cur/, each file given to the mail user on its own: the whole tree
    // is not walked again for every message.
    const QString box = MaildirOf(user, mailbox);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 pid = QCoreApplication::applicationPid();
    for (qsizetype i = 0; i < messages.size(); ++i) {
        QByteArray sorted = flags.at(i);
        std::sort(sorted.begin(), sorted.end());
        // All messages share one second, and the serial alone keeps their names distinct.
        const QString base = QStringLiteral("%1.M%2P%3.vantler").arg(now).arg(++mySerial).arg(pid);
        const QString path = sorted.isEmpty() ? box + QStringLiteral("/new/") + base
                                              : box + QStringLiteral("/cur/") + base + QStringLiteral(":2,") +
                                                    QString::fromLatin1(sorted);
        // There is no tmp/ step; on the first failure AddMessages returns false, and files already
        // written stay where they are.
        if (!writeFile(path, messages.at(i)) || !chownToNobody(path))
            return false;
    }
    return true;
}

QStringList DovecotServer::MessageFiles(const QByteArray& user, const QByteArray& mailbox) const {
    QStringList names;
    // Only bare file names are returned, from new/ then cur/, merged into one sorted list; a
    // missing folder adds nothing.
    for (const char* sub : {"new", "cur"})
        names +=
            QDir(MaildirOf(user, mailbox) + QLatin1Char('/') + QLatin1String(sub)).entryList(QDir::Files);
    names.sort();
    return names;
}

QByteArray DovecotServer::MakeMessage(const QByteArray& from, const QByteArray& subject,
                                      const QByteArray& body, const QByteArray& messageId) {
    // The default id is made from the first 32 hex digits of the subject, that is its first 16
    // bytes, so subjects that share those bytes get the same id; "Hi" gives "4869".
    const QByteArray id = messageId.isEmpty() ? "<" + subject.toHex().left(32) + "@vantler.test>" : messageId;
    return "From: " + from + "\r\nTo: alice@example.org\r\nSubject: " + subject +
           "\r\nDate: Sat, 12 Dec 2026 09:08:07 +0000\r\nMessage-ID: " + id +
           "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body + "\r\n";
}

QByteArray DovecotServer::Transcript(const QByteArray& user, const QByteArray& password,
                                     const QList<QByteArray>& commands) {
    QTcpSocket socket;
    // Returns an empty result when the connection fails; otherwise it returns everything the
    // server sent, cut short on a timeout or a missing reply.
    socket.connectToHost(PlainOnlyAddress(), myPlainPort);
    if (!socket.waitForConnected(5000))
        return {};
    QByteArray out;
    auto readUntil = [&](const QByteArray& marker) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            // The marker must begin a line, either at the very start or right after a "\n", and
            // that line must be complete, ending in CRLF. The trailing space in a tag marker keeps
            // "t1 " from matching "t11 ".
            const qsizetype at = out.startsWith(marker) ? 0 : out.indexOf("\n" + marker);
            if (at >= 0 && out.indexOf("\r\n", at + 1) >= 0)
                return true;
            // Each wait lasts 500 ms, up to 10 seconds in all, and the loop gives up early once
            // the socket is no longer connected.
            if (!socket.waitForReadyRead(500) && socket.state() != QAbstractSocket::ConnectedState)
                return false;
            out += socket.readAll();
        }
        return false;
    };
    // Backslashes are escaped before quotes, so the backslashes added for quotes are not doubled
    // again; a"b becomes "a\"b".
    auto quote = [](QByteArray s) { return '"' + s.replace("\\", "\\\\").replace("\"", "\\\"") + '"'; };
    if (!readUntil("* OK"))
        return out;
    QList<QByteArray> all = {"LOGIN " + quote(user) + ' ' + quote(password)};
    all += commands;
    all += QByteArray("LOGOUT");
    for (int i = 0; i < all.size(); ++i) {
        // LOGIN is tagged t1, the commands t2 onward, and LOGOUT last.
        const QByteArray tag = 't' + QByteArray::number(i + 1);
        socket.write(tag + ' ' + all.at(i) + "\r\n");
        socket.flush();
        // Without a tagged reply the loop stops, and the remaining commands, LOGOUT included, are
        // never sent.
        if (!readUntil(tag + ' '))
            break;
    }
    return out;
}
