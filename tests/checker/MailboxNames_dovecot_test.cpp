// A check of a mailbox whose name is not plain ASCII, against a private Dovecot with mailboxes
// made by Python's imaplib: the server lists such names in modified UTF-7, the user types them
// as they read.

#include "CheckerFixture.h"
#include "support/DovecotServer.h"
#include "support/ImaplibMailboxes.h"

#include <QApplication>
#include <QMessageBox>

namespace {

DovecotServer* server = nullptr;

class MailboxNames : public CheckerFixture {
public:
    static void SetUpTestSuite() {
        server = &DovecotServer::Shared();
        ASSERT_TRUE(server->IsRunning()) << server->ErrorText().toStdString();
    }

protected:
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w))
                delete w;
        CheckerFixture::TearDown();
    }
};

} // namespace

TEST_F(MailboxNames, ACheckFindsAMailboxByItsNameAsTypedOrAsTheServerListsIt) {
    ASSERT_TRUE(server->AddUser("names", "pw"));
    ASSERT_EQ(ImaplibCreateMailboxes(DovecotServer::PlainOnlyAddress(), server->PlainPort(), "names", "pw",
                                     {"Entw&APw-rfe", "A&-B", "&ZeVnLIqe-"}),
              "");
    const struct {
        QString boxname;
        QString subject;
    } rows[] = {
        {QString::fromUtf8("Entwürfe"), "in Entw&APw-rfe"},
        {"A&B", "in A&-B"},
        {QString::fromUtf8("日本語"), "in &ZeVnLIqe-"},
        // Stored as an earlier version offered it: still the same mailbox.
        {"Entw&APw-rfe", "in Entw&APw-rfe"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.boxname.toStdString());
        MakeWindow(DovecotServer::PlainOnlyAddress(), server->PlainPort(), "names", "pw");
        account->Boxname = row.boxname;
        ASSERT_TRUE(Check());
        for (const Notice& notice : app.notices)
            EXPECT_FALSE(notice.sticky) << notice.description.toStdString(); // no error notice
        EXPECT_EQ(account->MsgCount, 1);
        win->Rows->Flush();
        ASSERT_EQ(win->Rows->rowCount(), 1);
        EXPECT_EQ(win->Rows->At(0).subject, row.subject);
        app.notices.clear();
    }
}
