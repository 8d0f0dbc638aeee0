// Senders and subjects that try to forge what the user reads, listed by a scripted server, as
// the mail window's rows, the account submenu and the new-mail notices show them.

#include "CheckScript.h"
#include "CheckerFixture.h"
#include "checker/AlternatingList.h"
#include "settings/Tranlation.h"

#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace {

using namespace CheckScript;

// What is wrong with a shown text of a server: empty when nothing is.
QString Fault(const QString& shown) {
    if (!shown.startsWith(ShownText::FirstStrongIsolate) || !shown.endsWith(ShownText::PopDirectionalIsolate))
        return "not isolated";
    const QString inner = ShownText::Plain(shown);
    for (const QChar c : inner) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029)
            return QString("control character U+%1").arg(u, 4, 16, QChar('0'));
        if ((u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            return QString("bidi control U+%1").arg(u, 4, 16, QChar('0'));
    }
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, inner);
    int count = 0;
    while (clusters.toNextBoundary() > 0)
        ++count;
    return count > ShownText::Limit ? QString("%1 characters").arg(count) : QString();
}

// Whether `first` is drawn to the left of `second` in one line of this text.
bool DrawnBefore(const QString& text, QChar first, QChar second, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    return line.cursorToX(text.indexOf(first)) < line.cursorToX(text.indexOf(second));
}

class ForgedTexts : public CheckerFixture {
protected:
    ScriptedServer server;
};

TEST_F(ForgedTexts, RowsMenuAndNoticesShowEachTextPlainInOrderOnOneLineAndShort) {
    MakeWindow(ScriptedServer::Address(), server.Port());
    win->FirstTime = false; // a later check: every message is announced
    const QByteArray rlo = "\xE2\x80\xAE";
    const QByteArray longName(10240, 'N');
    LogIn(server);
    server.Expect("5 EXAMINE \"INBOX\"\r\n")
        .Send("* 4 EXISTS\r\n5 OK done\r\n")
        .Expect("6 " + Listing)
        .Send(Fetch(1, 1, "\"" + rlo + "ecilA\"", "mallory", "invoice", "<1@x>") +
              Fetch(2, 2, "\"Bob\"", "bob", "=?UTF-8?Q?Hi=0D=0AFrom:_boss@bank.example?=", "<2@x>") +
              Fetch(3, 3, "\"Carol\"", "carol", "=?UTF-8?Q?safe=00hidden?=", "<3@x>") +
              Fetch(4, 4, "\"" + longName + "\"", "dave", "long", "<4@x>") + "6 OK done\r\n")
        .Expect("7 CLOSE\r\n")
        .Send("7 OK done\r\n");
    LogOut(server, 8);
    ASSERT_TRUE(Check());
    EXPECT_TRUE(server.WaitDone());
    EXPECT_EQ(server.Failure(), "");
    win->Rows->Flush();
    ASSERT_EQ(win->Rows->rowCount(), 4);

    // The rows keep the server's texts and show them safely.
    EXPECT_EQ(win->Rows->At(0).name, QString::fromUtf8(rlo + "ecilA"));
    EXPECT_TRUE(win->Rows->At(2).subject.contains(QChar(0)));
    for (int row = 0; row < 4; ++row)
        for (int column = 1; column <= 3; ++column) {
            const QString shown = win->Rows->index(row, column).data().toString();
            EXPECT_EQ(Fault(shown), "") << row << ',' << column << ": " << shown.left(80).toStdString();
        }
    const QFont font = win->MessageList->font();
    const QString forged = win->Rows->index(0, 1).data().toString();
    EXPECT_TRUE(DrawnBefore(forged, 'e', 'A', font)) << "the sender reads as Alice";
    // The isolating marks themselves draw nothing.
    EXPECT_EQ(QFontMetrics(font).horizontalAdvance(ShownText::Of("Ann Lee")),
              QFontMetrics(font).horizontalAdvance("Ann Lee"));
    EXPECT_TRUE(win->Rows->index(2, 3).data().toString().contains("safe hidden"));

    // The submenu's titles, as the menu holds them.
    QMenu* m = win->Submenu->m;
    ASSERT_TRUE(m);
    emit m->aboutToShow();
    int titles = 0;
    for (QAction* sender : m->actions()) {
        if (sender->text() == ShownText::MenuTitle(Tranlation::XBrowse()))
            continue;
        EXPECT_EQ(Fault(sender->text()), "") << sender->text().left(80).toStdString();
        ++titles;
        ASSERT_TRUE(sender->menu());
        emit sender->menu()->aboutToShow();
        for (QAction* subject : sender->menu()->actions()) {
            EXPECT_EQ(Fault(subject->text()), "") << subject->text().toStdString();
            ++titles;
        }
    }
    EXPECT_EQ(titles, 8);

    // Each notice: the From line and the subject line, nothing more, nothing hidden.
    ASSERT_EQ(app.notices.size(), 4);
    for (const Notice& notice : app.notices) {
        const QStringList lines = notice.description.split('\n');
        ASSERT_EQ(lines.size(), 2) << notice.description.toStdString();
        EXPECT_TRUE(lines[0].startsWith(Tranlation::_From() + ": ")) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].startsWith(Tranlation::_Sub())) << lines[1].toStdString();
        EXPECT_EQ(Fault(lines[0].mid(Tranlation::_From().size() + 2)), "");
        EXPECT_EQ(Fault(lines[1].mid(Tranlation::_Sub().size())), "");
        EXPECT_LT(notice.description.size(), 500);
    }
    EXPECT_TRUE(DrawnBefore(app.notices[0].description.split('\n')[0], 'e', 'A', font));
    EXPECT_TRUE(app.notices[2].description.contains("safe hidden"));
}

} // namespace
