// With the Dutch table in force, the texts the checks make come from it: the remainder item of a
// long submenu, a port the check refuses, and why a message could not be kept for opening.

#include "checker/AccountMenuModel.h"
#include "checker/CheckEvents.h"
#include "checker/FailureNotices.h"
#include "checker/MessageFiles.h"
#include "platform/SecureSocket.h"
#include "platform/ShownText.h"
#include "support/QtPrinters.h"
#include "support/ShippedDutch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// InDutch is reused unchanged, so each test runs with the Dutch table in force.
class DutchCheckTexts : public InDutch {};

// Ann arrives as a 204th sender whose UIDs (1000 on) are newest, so listing 200 senders leaves 4
// out; her 205 subjects, capped at 200, leave 5, shown indented.
TEST_F(DutchCheckTexts, TheRemainderItemsOfALongSubmenu) {
    AccountMenuModel menu;
    for (int i = 0; i < 203; ++i)
        menu.Add(QString("Sender %1").arg(i), QString("s%1@x.org").arg(i), "Hello",
                 static_cast<quint32>(i + 1));
    for (int i = 0; i < 205; ++i)
        menu.Add("Ann", "ann@x.org", QString("m%1").arg(i), static_cast<quint32>(1000 + i));
    const QStringList lines = menu.Lines("Bladeren");
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(ShownText::Plain(lines.last()), "... nog 4");
    EXPECT_TRUE(lines.contains("  ... nog 5")) << lines.join('\n').toStdString();
    EXPECT_EQ(AccountMenuModel::MoreText(99800), "... nog 99800");
}

TEST_F(DutchCheckTexts, APortOutsideTheRange) {
    CheckFailure failure;
    failure.kind = CheckFailure::ConnectionLost;
    // A lost connection with the invalid-port code produces the range text.
    failure.code = SecureSocket::InvalidPort;
    EXPECT_EQ(FailureNotices::FirstLine(failure),
              "De poort ligt niet tussen 1 en 65535; de account wordt niet "
              "gecontroleerd tot dat bij Voorkeuren is hersteld.");
}

// When the messages folder is a symbolic link, Write returns an empty path and explains why. The
// folder is reset before the comparison, so a failure there cannot leave it set for later tests.
TEST_F(DutchCheckTexts, AMessageFolderThatIsALink) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir().mkpath(root.filePath("elsewhere")));
    ASSERT_TRUE(QFile::link(root.filePath("elsewhere"), root.filePath("messages")));
    MessageFiles::SetFolderForTests(root.filePath("messages"));
    QString why;
    EXPECT_TRUE(MessageFiles::Write("place", 7, "abc", &why).isEmpty());
    MessageFiles::SetFolderForTests(QString());
    EXPECT_EQ(why, root.filePath("messages") + " is een koppeling, geen map: die wordt niet gebruikt.");
}

} // namespace
