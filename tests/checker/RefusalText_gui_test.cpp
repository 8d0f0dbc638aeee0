// A server's refusal as the mail window's message box shows it: whole, whatever brackets,
// parentheses or control characters its words hold, controls blanked.

#include "CheckScript.h"
#include "CheckerFixture.h"
#include "support/QtPrinters.h"
#include "support/ScriptedServer.h"

#include <QApplication>
#include <QMessageBox>

namespace {

using namespace CheckScript;

class RefusalText : public CheckerFixture {
protected:
    void TearDown() override {
        for (QMessageBox* box : Boxes())
            delete box;
        CheckerFixture::TearDown();
    }
    static QList<QMessageBox*> Boxes() {
        QList<QMessageBox*> boxes;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                boxes << box;
        return boxes;
    }
};

TEST_F(RefusalText, TheBoxShowsTheServersWordsWholeWithControlsBlanked) {
    const struct {
        const char* name;
        bool atLogin;
        QByteArray words; // as the server writes them after the tag and NO
        QString shown;    // what the box shows, without the isolating marks
    } rows[] = {
        {"escape sequence", false, "plain \x1b[31m after", "plain  [31m after"},
        {"bracket after the code", false, "[X] see [RFC 3501] after", "see [RFC 3501] after"},
        {"parenthesis at login", true, "[AUTHENTICATIONFAILED] denied (try later) after",
         "denied (try later) after"},
        {"quote at login", true, "say \"no\x07 after", "say \"no  after"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedServer server;
        MakeWindow(ScriptedServer::Address(), server.Port());
        if (row.atLogin) {
            server.Send(Greeting)
                .Expect("1 LOGIN \"alice\" \"secret\"\r\n")
                .Send("1 NO " + row.words + "\r\n")
                .Expect("2 LOGOUT\r\n")
                .Send("2 OK done\r\n")
                .Close();
        } else {
            LogIn(server);
            server.Expect("5 EXAMINE \"INBOX\"\r\n").Send("5 NO " + row.words + "\r\n");
            LogOut(server, 6);
        }
        ASSERT_TRUE(Check());
        EXPECT_TRUE(server.WaitDone());
        EXPECT_EQ(server.Failure(), "");
        const QList<QMessageBox*> boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(ShownText::Plain(boxes[0]->text()), row.shown);
        EXPECT_EQ(boxes[0]->textFormat(), Qt::PlainText);
        for (QMessageBox* box : boxes)
            delete box;
    }
}

} // namespace
