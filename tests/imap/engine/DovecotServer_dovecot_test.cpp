// The seeding helpers of the test server, checked through the server itself: mail written
// into the maildir is what an IMAP client then sees.

#include "support/DovecotServer.h"

#include <gtest/gtest.h>

TEST(DovecotServer, SeededMailboxesAndMessagesAreServed) {
    DovecotServer& server = DovecotServer::Shared();
    ASSERT_TRUE(server.IsRunning()) << server.ErrorText().toStdString();
    ASSERT_TRUE(server.AddUser("seed", "seed pw"));
    ASSERT_TRUE(server.CreateMailbox("seed", "Archive.2024"));
    ASSERT_FALSE(
        server
            .AddMessage("seed", "INBOX", DovecotServer::MakeMessage("Ann <ann@example.org>", "Hello", "one"))
            .isEmpty());
    ASSERT_FALSE(server
                     .AddMessage("seed", "INBOX",
                                 DovecotServer::MakeMessage("Bo <bo@example.org>", "Seen one", "two"), "SF",
                                 QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC))
                     .isEmpty());
    ASSERT_FALSE(
        server.AddMessage("seed", "Archive.2024", DovecotServer::MakeMessage("c@example.org", "Old", "x"))
            .isEmpty());

    const QByteArray t =
        server.Transcript("seed", "seed pw",
                          {"LIST \"\" \"*\"", "EXAMINE INBOX", "FETCH 1:* (FLAGS INTERNALDATE ENVELOPE)",
                           "STATUS Archive.2024 (MESSAGES)"});
    EXPECT_TRUE(t.contains("t1 OK")) << t.toStdString();
    EXPECT_TRUE(t.contains("\".\" Archive.2024\r\n")) << t.toStdString();
    EXPECT_TRUE(t.contains("* 2 EXISTS")) << t.toStdString();
    EXPECT_TRUE(t.contains("\"Hello\"")) << t.toStdString();
    EXPECT_TRUE(t.contains("FLAGS (\\Flagged \\Seen")) << t.toStdString();
    EXPECT_TRUE(t.contains("02-Jan-2026 03:04:05 +0000")) << t.toStdString();
    EXPECT_TRUE(t.contains("(MESSAGES 1)")) << t.toStdString();

    // Flags the server stores show in the file names.
    server.Transcript("seed", "seed pw", {"SELECT INBOX", "STORE 1 +FLAGS (\\Deleted)"});
    EXPECT_EQ(server.MessageFiles("seed", "INBOX").filter(":2,").filter("T").size(), 1)
        << server.MessageFiles("seed", "INBOX").join(' ').toStdString();
}
