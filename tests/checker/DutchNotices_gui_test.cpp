// With the Dutch table in force, a mail window's notices about chosen messages are in Dutch: the
// message that is no longer on the server, and the message that cannot be kept for opening.

#include "CheckerFixture.h"
#include "settings/Tranlation.h"
#include "support/ShippedDutch.h"

namespace {

class DutchNotices : public CheckerFixture {
protected:
    void SetUp() override {
        CheckerFixture::SetUp();
        MakeWindow("127.0.0.1", 1);
    }
    ShippedDutch dutch;
};

TEST_F(DutchNotices, MessagesNoLongerOnTheServer) {
    win->MessagesGone({5});
    win->MessagesGone({6, 7, 8});
    ASSERT_EQ(app.notices.size(), 2);
    EXPECT_EQ(app.notices[0].title, "alice@example.org");
    EXPECT_EQ(app.notices[0].description, "Het bericht staat niet meer op de server.");
    EXPECT_EQ(app.notices[1].description, "3 berichten staan niet meer op de server.");
}

TEST_F(DutchNotices, AMessageThatCannotBeKeptForOpening) {
    QDir().mkpath(root.filePath("elsewhere"));
    ASSERT_TRUE(QFile::link(root.filePath("elsewhere"), root.filePath("messages")));
    win->MessageFetched(5, "Subject: x\r\n\r\nx\r\n");
    const QList<Notice> told = NoticesNamed(Tranlation::_Alerts());
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].title, "Het bericht kan niet worden geopend");
    EXPECT_TRUE(told[0].description.startsWith(root.filePath("messages") + " is een koppeling, geen map"))
        << told[0].description.toStdString();
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace
