// A new-mail notice for a forged sender and subject, in the fallback notice window: two lines,
// the sender drawn in its own order, nothing hidden.

#include "app/Notifier.h"
#include "app/NotifyWindow.h"
#include "checker/Announcement.h"

#include <QLabel>
#include <QPointer>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

TEST(ForgedNotice, TheNoticeWindowShowsTheFromLineAndTheSubjectLineInOrder) {
    const Announcement::Texts texts{"From", "Ond: ", "Alerts"};
    const QString name = QString(QChar(0x202E)) + "ecilA";
    const QString subject = QString::fromUtf8("Hi\nFrom: boss\0hidden", 20);
    QPointer<NotifyWindow> window =
        Notifier::OpenNoticeWindow("me@example.org", Announcement::Text(texts, name, subject), false);
    ASSERT_TRUE(window);
    const QString shown = window->Description->text();
    const QStringList lines = shown.split('\n');
    ASSERT_EQ(lines.size(), 2) << shown.toStdString();
    EXPECT_TRUE(lines[1].contains("From: boss hidden"));
    EXPECT_FALSE(shown.contains(QChar(0x202E)));
    // The sender reads "ecilA", as sent, not "Alice".
    QTextLayout layout(lines[0], window->Description->font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    EXPECT_LT(line.cursorToX(lines[0].indexOf('e')), line.cursorToX(lines[0].indexOf('A')));
    EXPECT_LT(line.cursorToX(lines[0].indexOf("From")), line.cursorToX(lines[0].indexOf('e')));
    delete window.data();
}

} // namespace
