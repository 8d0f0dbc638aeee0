// Opening a fetched message, without a window: the file written and handed to the program for
// mail messages, the notices when there is no such program or the file cannot be kept.

#include "checker/AppServices.h"
#include "checker/MessageFiles.h"
#include "checker/MessageOpening.h"
#include "settings/Tranlation.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RecordedNotices : public AppServices {
public:
    void GrowlNotify(const QString& name, const QString& title, const QString& description,
                     bool sticky) override {
        lines << QStringList{name, title, description, sticky ? "sticky" : ""}.join('|');
    }
    void DisplMsgCount() override {}
    void MenuItemChosen(MyCocoaMenuItemMBS*) override {}
    QStringList lines;
};

class Opening : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        MessageFiles::SetFolderForTests(root.filePath("messages"));
        services.app = &app;
        services.openFile = [this](const QString& path) {
            opened << path;
            return canOpen;
        };
    }
    void TearDown() override { MessageFiles::SetFolderForTests({}); }
    static QByteArray Read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    QTemporaryDir root;
    RecordedNotices app;
    CheckServices services;
    QStringList opened;
    bool canOpen = true;
};

const QByteArray Raw = "Subject: caf\xc3\xa9\r\n\r\nbody\r\n";

TEST_F(Opening, TheServersBytesAreWrittenToTheAccountsPlaceAndOpened) {
    MessageOpening opening(services);
    opening.Open("place-a", "alice@example.org", 7, Raw);
    opening.Open("place-b", "bob@example.org", 7, "other");
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], MessageFiles::Folder() + "/place-a/Message_7.eml");
    EXPECT_EQ(Read(opened[0]), Raw);
    EXPECT_EQ(Read(opened[1]), "other");
    EXPECT_TRUE(app.lines.isEmpty());
}

TEST_F(Opening, WithoutAProgramTheNoticeSaysWhereTheMessageWasKept) {
    canOpen = false;
    MessageOpening opening(services);
    opening.Open("place-a", "alice@example.org", 7, Raw);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(app.lines, QStringList{Tranlation::_Algemeen() + "|alice@example.org|" +
                                     Tranlation::_NoMailProgram().arg(opened[0]) + "|"});
    EXPECT_EQ(Read(opened[0]), Raw);
}

TEST_F(Opening, AFileThatCannotBeKeptIsToldOnceACheck) {
    QDir().mkpath(root.filePath("elsewhere"));
    ASSERT_TRUE(QFile::link(root.filePath("elsewhere"), root.filePath("messages")));
    MessageOpening opening(services);
    opening.Open("place-a", "alice@example.org", 7, Raw);
    opening.Open("place-a", "alice@example.org", 8, Raw);
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(app.lines.size(), 1);
    const QStringList fields = app.lines[0].split('|');
    ASSERT_EQ(fields.size(), 4);
    EXPECT_EQ(fields[0], Tranlation::_Alerts());
    EXPECT_EQ(fields[1], Tranlation::_CannotOpen());
    EXPECT_TRUE(fields[2].startsWith(root.filePath("messages"))) << fields[2].toStdString();
    EXPECT_TRUE(fields[2].endsWith("alice@example.org"));
    EXPECT_EQ(fields[3], "sticky");
    // The next check tells it again; nothing was written through the link.
    opening.CheckEnded();
    opening.Open("place-a", "alice@example.org", 9, Raw);
    EXPECT_EQ(app.lines.size(), 2);
    EXPECT_TRUE(QDir(root.filePath("elsewhere")).isEmpty());
}

} // namespace
