/*
 * Tests the preference window end to end through its widgets: layout geometry, default texts, the
 * account and alert lists, how stored values map to form rows and buttons, sound previews, closing
 * with unsaved entries, and the settings file written on close. Each test seeds MyPref::Accounts
 * or MyPref::Alerts before Open builds the window, acts through buttons, keys or the *_Action
 * slots, and then checks both the widgets and the MyPref lists. Sound previews and file dialogs
 * are observed through the fixture's played, dialogs, pendingDialog and AnswerDialog.
 */
#include "PrefWindowFixture.h"

#include "imap/engine/IMAPSocket.h"
#include "plist/plist.h"
#include "plist_widgets/ControlName.h"
#include "prefwindow/MailboxLookup.h"
#include "prefwindow/ProgressWheel.h"
#include "support/QtPrinters.h"
#include "support/RunPython.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

namespace {

// Only the address, server and user are set; every other field keeps Account's defaults, and some
// tests rely on that, e.g. the range test expects port 143 on an account built here.
std::shared_ptr<Account> MakeAccount(const QString& email, const QString& server, const QString& user = {}) {
    auto account = std::make_shared<Account>();
    account->Email = email;
    account->MailServer = server;
    account->Gebruikersnaam = user;
    return account;
}

// row goes into Geluid, and the alert form shows it as the same row of its sound list (3 shows at
// row 3).
std::shared_ptr<Alert> MakeAlert(const QString& email, int row, const QString& file = {}) {
    auto alert = std::make_shared<Alert>();
    alert->Email = email;
    alert->Geluid = row;
    alert->SoundFile = file;
    return alert;
}

// QComboBox::insertSeparator marks a separator with "separator" in AccessibleDescriptionRole, so
// separators list as --- and a whole combo box can be compared as one string list.
QStringList Rows(const QComboBox* box) {
    QStringList rows;
    for (int i = 0; i < box->count(); ++i)
        rows << (box->itemData(i, Qt::AccessibleDescriptionRole).toString() == "separator"
                     ? "---"
                     : box->itemText(i));
    return rows;
}

// Each row reads as column 0 and column 1 joined by a space, i.e. the address then the server,
// e.g. "a@x imap.x".
QStringList AccountRows(const QTableWidget* list) {
    QStringList rows;
    for (int r = 0; r < list->rowCount(); ++r)
        rows << list->item(r, 0)->text() + " " + list->item(r, 1)->text();
    return rows;
}

// sendEvent delivers the key straight to the widget, so it arrives even if the window has no
// keyboard focus.
void KeyClick(QWidget* widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Replays what Qt sees for a real double click: press, release, double-click, release. The release
// events carry no held buttons and the others carry the left button, as a real mouse reports them.
void DoubleClick(QWidget* widget, const QPoint& at) {
    const QPointF global = widget->mapToGlobal(QPointF(at));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

void Select(QTableWidget* list, int row) {
    list->selectRow(row);
}

// The question about unsaved entries that is open now.
QMessageBox* Question(PrefWindow* w) {
    for (QMessageBox* box : w->findChildren<QMessageBox*>("UnsavedQuestion")) {
        if (box->isVisible())
            return box;
    }
    return nullptr;
}

} // namespace

TEST_F(PrefWindowTest, ControlsStandWhereTheLayoutPutsThem) {
    PrefWindow* w = Open();
    // The port field grows to the left until five digits fit; its label and the server field
    // give way by as much.
    const int grow = w->Control("Port", -1)->width() - 35;
    EXPECT_GE(grow, 0);
    EXPECT_EQ(w->windowTitle(), "Vantler Setup");
    EXPECT_EQ(w->size(), QSize(518, 367));
    // Equal minimum and maximum sizes fix the window at 518 by 367, so it cannot be resized.
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    // index is -1 for a control that stands alone, and the array slot for controls that share a
    // name, such as StaticText1 on both tabs. Every rectangle is in window coordinates.
    const struct {
        const char* name;
        int index;
        QRect rect;
    } controls[] = {
        {"TabPanel1", -1, {6, 0, 503, 357}},
        {"PagePanel1", -1, {11, 32, 493, 315}},
        {"GroupBox1", -1, {20, 38, 473, 303}},
        {"StaticText1", 0, {24, 65, 116, 20}},
        {"Email", -1, {144, 63, 338, 22}},
        {"StaticText2", -1, {24, 88, 116, 20}},
        {"MailServer", -1, {144, 87, 258 - grow, 22}},
        {"StaticText7", -1, {407 - grow, 91, 34, 20}},
        {"Port", -1, {447 - grow, 87, 35 + grow, 22}},
        {"StaticText3", -1, {24, 113, 116, 20}},
        {"username", -1, {144, 112, 338, 22}},
        {"StaticText4", -1, {24, 136, 116, 20}},
        {"Password", -1, {144, 135, 338, 22}},
        {"StaticText8", -1, {24, 159, 116, 20}},
        {"Mailbox", -1, {144, 160, 129, 20}},
        {"GetMailboxes", -1, {280, 160, 27, 22}},
        {"ProgressWheel1", -1, {311, 163, 16, 16}},
        {"StaticText5", -1, {24, 183, 116, 20}},
        {"Interval", -1, {144, 184, 129, 20}},
        {"StaticText6", 0, {291, 184, 58, 20}},
        {"Geluid", -1, {353, 184, 129, 20}},
        {"StaticText9", -1, {24, 209, 116, 20}},
        {"GroupBox5", -1, {144, 208, 338, 26}},
        {"NotifyType", 1, {149, 211, 80, 20}},
        {"NotifyType", 2, {232, 211, 80, 20}},
        {"NotifyType", 3, {316, 211, 80, 20}},
        {"NotifyType", 0, {400, 211, 80, 20}},
        {"GroupBox2", -1, {144, 239, 338, 70}},
        {"Unseen", -1, {149, 243, 310, 20}},
        {"Sticky", -1, {149, 264, 310, 20}},
        {"UseMsgCount", -1, {149, 286, 310, 20}},
        {"AccountCancel", -1, {28, 315, 80, 20}},
        {"AccountSave", -1, {402, 315, 80, 20}},
        {"GroupBox3", -1, {16, 35, 486, 306}},
        {"AccountList", -1, {23, 40, 473, 263}},
        {"NewButton", -1, {27, 315, 91, 20}},
        {"DeleteButton", -1, {278, 315, 91, 20}},
        {"EditButton", -1, {151, 315, 91, 20}},
        {"ExitButton", 0, {401, 315, 91, 20}},
        {"AlertList", -1, {15, 34, 483, 222}},
        {"GroupBox4", -1, {15, 268, 391, 75}},
        {"StaticText1", 1, {20, 276, 102, 20}},
        {"Email1", -1, {126, 274, 272, 22}},
        {"StaticText6", 1, {20, 308, 102, 20}},
        {"Geluid1", -1, {126, 307, 109, 20}},
        {"SaveAlert", -1, {318, 307, 80, 20}},
        {"DeleteAlert", -1, {418, 283, 80, 20}},
        {"ExitButton", 1, {418, 323, 80, 20}},
    };
    // SCOPED_TRACE names the control in any failure, because the same name can appear with
    // different indexes.
    for (const auto& c : controls) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.index));
        QWidget* control = w->Control(c.name, c.index);
        ASSERT_NE(control, nullptr);
        // Checks the stored index as well, so a control found by name but registered in the wrong
        // slot still fails.
        EXPECT_EQ(ControlName::Index(*control), c.index);
        // Mapping the control's origin to the window gives its position whatever tabs, pages or
        // group boxes it is nested in.
        EXPECT_EQ(QRect(control->mapTo(w, QPoint(0, 0)), control->size()), c.rect);
    }
}

// The largest port reads whole: moving the cursor from its first digit to its last scrolls
// nothing, so both ends are in view at once.
TEST_F(PrefWindowTest, ThePortFieldShowsFiveDigitsWhole) {
    PrefWindow* w = Open();
    auto* port = qobject_cast<QLineEdit*>(w->Control("Port", -1));
    ASSERT_NE(port, nullptr);
    port->setText("65535");
    port->setCursorPosition(0);
    // A line edit scrolls its text to keep the cursor in view, so two identical grabs with the
    // cursor at each end mean no scrolling was needed.
    const QImage start = port->grab().toImage();
    port->setCursorPosition(5);
    const QImage end = port->grab().toImage();
    EXPECT_EQ(start, end) << "the field scrolls: not every digit is in view";
    // And the check can tell: a field of the old width does scroll.
    QLineEdit narrow("65535");
    // The narrow field copies font and alignment, so width is the only difference from the real
    // field.
    narrow.setFont(port->font());
    narrow.setAlignment(port->alignment());
    narrow.resize(35, port->height());
    narrow.setCursorPosition(0);
    const QImage narrowStart = narrow.grab().toImage();
    narrow.setCursorPosition(5);
    EXPECT_NE(narrowStart, narrow.grab().toImage());
}

TEST_F(PrefWindowTest, OpensOnTheAccountListWithTheLayoutsStatesAndTheDefaultTexts) {
    PrefWindow* w = Open();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->TabPanel1->currentIndex(), 0);
    EXPECT_EQ(w->PagePanel1->currentIndex(), 0);
    EXPECT_TRUE(w->AccountList->isVisible());
    EXPECT_FALSE(w->Email->isVisible());
    EXPECT_FALSE(w->AlertList->isVisible());
    EXPECT_FALSE(w->EditButton->isEnabled());
    EXPECT_FALSE(w->DeleteButton->isEnabled());
    EXPECT_FALSE(w->DeleteAlert->isEnabled());
    EXPECT_TRUE(w->ProgressWheel1->isHidden());
    EXPECT_EQ(w->Password->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(w->AccountSave->isDefault());
    EXPECT_EQ(w->GetMailboxes->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(w->SoundFile, "");
    // The lookup's socket is checked as built: its name, connection type 0, no encryption and an
    // empty certificate password.
    const IMAPSocket* socket = w->Lookup()->Socket();
    EXPECT_EQ(socket->objectName(), "mySocket");
    EXPECT_EQ(socket->ConnectionType(), 0);
    EXPECT_FALSE(socket->Secure());
    EXPECT_EQ(socket->CertificatePassword(), "");

    EXPECT_EQ(w->TabPanel1->tabText(0), "Accounts");
    EXPECT_EQ(w->TabPanel1->tabText(1), "Alerts");
    EXPECT_EQ(w->StaticText1[0]->text(), "Email Address:");
    EXPECT_EQ(w->StaticText1[1]->text(), "Email Address:");
    EXPECT_EQ(w->StaticText6[0]->text(), "Geluid :");
    EXPECT_EQ(w->StaticText6[1]->text(), "Geluid :");
    EXPECT_EQ(w->StaticText3->text(), "Gebruikersnaam:");
    EXPECT_EQ(w->StaticText4->text(), "Wachtwoord:");
    EXPECT_EQ(w->StaticText2->text(), "Mailserver:");
    EXPECT_EQ(w->Sticky->text(), "Sticky-bericht in Growl!");
    EXPECT_EQ(w->Unseen->text(), "Show only unread messages");
    EXPECT_EQ(w->UseMsgCount->text(), "Include in Message count");
    const QStringList captions{"None", "Sound", "Visual", "Both"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(w->NotifyType[i]->text(), captions[i]);
    for (const auto& [button, caption] :
         std::initializer_list<std::pair<QAbstractButton*, const char*>>{{w->AccountCancel, "Afbreken"},
                                                                         {w->AccountSave, "Opslaan"},
                                                                         {w->SaveAlert, "Opslaan"},
                                                                         {w->NewButton, "Nieuw"},
                                                                         {w->EditButton, "Aanpassen"},
                                                                         {w->DeleteButton, "Wissen"},
                                                                         {w->DeleteAlert, "Wissen"},
                                                                         {w->ExitButton[0], "Gereed"},
                                                                         {w->ExitButton[1], "Gereed"},
                                                                         {w->GetMailboxes, "..."}})
        EXPECT_EQ(button->text(), caption);

    EXPECT_EQ(Rows(w->Interval), QStringList({"5 Minuten", "10 Minuten", "15 Minuten", "20 Minuten",
                                              "25 Minuten", "30 Minuten"}));
    // Row 0 is the no-sound row, rows 2 to 13 are the twelve numbered sounds, and row 15 is the
    // personal file; rows 1 and 14 are separators.
    const QStringList sounds{"Geen",      "---",       "Geluid 01", "Geluid 02", "Geluid 03", "Geluid 04",
                             "Geluid 05", "Geluid 06", "Geluid 07", "Geluid 08", "Geluid 09", "Geluid 10",
                             "Geluid 11", "Geluid 12", "---",       "Personal"};
    EXPECT_EQ(Rows(w->Geluid), sounds);
    EXPECT_EQ(Rows(w->Geluid1), sounds);
    EXPECT_EQ(w->Geluid1->currentIndex(), 0);

    // Switching to the second tab swaps which list is visible.
    w->TabPanel1->setCurrentIndex(1);
    EXPECT_TRUE(w->AlertList->isVisible());
    EXPECT_FALSE(w->AccountList->isVisible());
    // Opening the window and filling the sound lists plays no preview.
    EXPECT_TRUE(played.isEmpty());
}

TEST_F(PrefWindowTest, ALocalisedSoundWordChangesLabelsAndRowsTogether) {
    QTemporaryDir tables;
    QFile table(tables.filePath("xx.txt"));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    // The table holds only the sound word and the minutes suffix; the tab caption, which is not in
    // it, keeps its built-in text.
    table.write("PrefWindow._Geluid = \"Klank \"\nPrefWindow._Minuten = \" min\"\n");
    table.close();
    // Both overrides are set before Open, so the window builds its texts from the one-language
    // table.
    TextTable::SetFolderForTests(tables.path());
    TextTable::SetLanguagesForTests({"xx"});
    PrefWindow* w = Open();
    EXPECT_EQ(w->StaticText6[0]->text(), "Klank :");
    EXPECT_EQ(w->StaticText6[1]->text(), "Klank :");
    // The table's word replaces the prefix of every sound row: row 2 becomes "Klank 01" and row 13
    // becomes "Klank 12", and the interval rows take the new suffix.
    EXPECT_EQ(w->Geluid->itemText(2), "Klank 01");
    EXPECT_EQ(w->Geluid1->itemText(13), "Klank 12");
    EXPECT_EQ(w->Interval->itemText(5), "30 min");
    EXPECT_EQ(w->TabPanel1->tabText(0), "Accounts");
}

TEST_F(PrefWindowTest, OneWindowAtATimeThatKeepsItsStateWhenShownAgain) {
    MyPref::Accounts = {MakeAccount("a@x", "imap.x")};
    PrefWindow* w = Open();
    Select(w->AccountList, 0);
    w->EditButton_Action();
    w->Email->setText("typed");
    // Instance hands back the window already open, and Show on it keeps the edit page and the
    // typed text instead of resetting them.
    EXPECT_EQ(PrefWindow::Instance(), w);
    PrefWindow::Instance()->Show();
    EXPECT_EQ(w->PagePanel1->currentIndex(), 1);
    EXPECT_EQ(w->Email->text(), "typed");
}

TEST_F(PrefWindowTest, AccountsAreAddedEditedAndDeletedByTheSelectedRow) {
    // Two accounts with the same texts: the row decides which one is meant.
    MyPref::Accounts = {MakeAccount("a@x", "imap.x", "first"), MakeAccount("a@x", "imap.x", "second"),
                        MakeAccount("b@y", "imap.y", "third")};
    // Kept so later checks can compare by pointer that edits and deletes leave the other rows'
    // objects where they were.
    const auto first = MyPref::Accounts[0];
    PrefWindow* w = Open();
    EXPECT_EQ(AccountRows(w->AccountList), QStringList({"a@x imap.x", "a@x imap.x", "b@y imap.y"}));

    Select(w->AccountList, 1);
    EXPECT_TRUE(w->EditButton->isEnabled());
    EXPECT_TRUE(w->DeleteButton->isEnabled());
    w->EditButton_Action();
    EXPECT_EQ(w->PagePanel1->currentIndex(), 1);
    // ArrayIndex holds the row being edited; -1 further down marks a new account.
    EXPECT_EQ(w->ArrayIndex, 1);
    EXPECT_EQ(w->username->text(), "second");
    w->username->setText("second, edited");
    // Clicking Save goes back to the list page and refills it.
    w->AccountSave->click();
    EXPECT_EQ(w->PagePanel1->currentIndex(), 0);
    ASSERT_EQ(MyPref::Accounts.size(), 3);
    EXPECT_EQ(MyPref::Accounts[0], first);
    EXPECT_EQ(MyPref::Accounts[1]->Gebruikersnaam, "second, edited");
    EXPECT_FALSE(w->EditButton->isEnabled()); // the list was refilled: nothing selected

    // Double-click on a row edits it; Cancel changes nothing.
    const QRect cell = w->AccountList->visualItemRect(w->AccountList->item(2, 0));
    // Double-clicks the centre of the third row's first cell, so the form loads the account with
    // user "third".
    DoubleClick(w->AccountList->viewport(), cell.center());
    EXPECT_EQ(w->username->text(), "third");
    w->AccountCancel_Action();
    EXPECT_EQ(w->PagePanel1->currentIndex(), 0);

    Select(w->AccountList, 1);
    // Deletes row 1, the edited "second"; the first account stays at index 0 and "third" moves up
    // to index 1.
    w->DeleteButton_Action();
    ASSERT_EQ(MyPref::Accounts.size(), 2);
    EXPECT_EQ(MyPref::Accounts[0], first);
    EXPECT_EQ(MyPref::Accounts[1]->Gebruikersnaam, "third");

    // New appends at the end; New then Cancel adds nothing.
    w->NewButton_Action();
    w->AccountCancel_Action();
    EXPECT_EQ(MyPref::Accounts.size(), 2);
    w->NewButton_Action();
    EXPECT_EQ(w->ArrayIndex, -1);
    w->Email->setText("c@z");
    w->MailServer->setText("imap.z");
    w->Port->setText("993");
    w->AccountSave_Action();
    ASSERT_EQ(MyPref::Accounts.size(), 3);
    EXPECT_EQ(MyPref::Accounts[2]->Email, "c@z");
    EXPECT_EQ(MyPref::Accounts[2]->Port, 993);
    EXPECT_EQ(AccountRows(w->AccountList).last(), "c@z imap.z");
}

TEST_F(PrefWindowTest, ListButtonsFollowTheSelectionFromTheKeyboard) {
    MyPref::Accounts = {MakeAccount("a@x", "imap.x"), MakeAccount("b@y", "imap.y")};
    MyPref::Alerts = {MakeAlert("boss@", 3)};
    PrefWindow* w = Open();
    w->activateWindow();
    w->AccountList->setFocus();
    // The first Down selects a row, so the Edit button must follow keyboard selection changes and
    // not only mouse clicks.
    KeyClick(w->AccountList, Qt::Key_Down);
    ASSERT_GE(w->AccountList->selectionModel()->selectedRows().size(), 1);
    EXPECT_TRUE(w->EditButton->isEnabled());
    KeyClick(w->AccountList, Qt::Key_Down);
    EXPECT_TRUE(w->EditButton->isEnabled());
    // After two Downs the second row is current, so editing loads b@y.
    w->EditAccount();
    EXPECT_EQ(w->Email->text(), "b@y");
    w->AccountCancel_Action();

    w->TabPanel1->setCurrentIndex(1);
    w->AlertList->setFocus();
    // Moving onto an alert row by key fills the alert form with its address and with sound row 3.
    KeyClick(w->AlertList, Qt::Key_Down);
    EXPECT_TRUE(w->DeleteAlert->isEnabled());
    EXPECT_EQ(w->Email1->text(), "boss@");
    EXPECT_EQ(w->Geluid1->currentIndex(), 3);
    EXPECT_TRUE(played.isEmpty()); // a row set by code plays nothing
}

TEST_F(PrefWindowTest, ReturnSavesTheAccountFormAndEscapeCancelsIt) {
    PrefWindow* w = Open();
    w->NewButton_Action();
    w->Email->setText("a@x");
    // Escape on the address field cancels the new account: back to the list, nothing added.
    KeyClick(w->Email, Qt::Key_Escape);
    EXPECT_EQ(w->PagePanel1->currentIndex(), 0);
    EXPECT_TRUE(MyPref::Accounts.isEmpty());
    w->NewButton_Action();
    w->Email->setText("b@y");
    // Return on the same field saves through the default button.
    KeyClick(w->Email, Qt::Key_Return);
    EXPECT_EQ(w->PagePanel1->currentIndex(), 0);
    ASSERT_EQ(MyPref::Accounts.size(), 1);
    EXPECT_EQ(MyPref::Accounts[0]->Email, "b@y");
}

// A stored interval that is none of the rows shows as a row of its own, and Return in the
// unchanged form saves it as it was; another account, or a new one, shows the usual rows.
TEST_F(PrefWindowTest, AnIntervalOffTheRowsShowsAsItselfAndAnUnchangedFormKeepsIt) {
    const QStringList usual = {"5 Minuten",  "10 Minuten", "15 Minuten",
                               "20 Minuten", "25 Minuten", "30 Minuten"};
    auto odd = MakeAccount("odd@x", "imap.x");
    odd->Interval = 1;
    auto plain = MakeAccount("plain@x", "imap.x");
    plain->Interval = 15;
    MyPref::Accounts = {odd, plain};
    PrefWindow* w = Open();
    Select(w->AccountList, 0);
    w->EditAccount();
    // The extra row goes in numeric order, so 1 sits before 5 at row 0 and the usual rows move
    // down by one.
    EXPECT_EQ(Rows(w->Interval), QStringList{"1 Minuten"} + usual);
    EXPECT_EQ(w->Interval->currentText(), "1 Minuten");
    // Loading the form counts as no change, even with the extra row added.
    EXPECT_FALSE(w->HasUnsavedEntries());
    KeyClick(w->Email, Qt::Key_Return);
    EXPECT_EQ(w->PagePanel1->currentIndex(), 0);
    EXPECT_EQ(MyPref::Accounts[0]->Interval, 1) << "the unchanged form keeps the stored interval";

    Select(w->AccountList, 1);
    w->EditAccount();
    EXPECT_EQ(Rows(w->Interval), usual);
    EXPECT_EQ(w->Interval->currentText(), "15 Minuten");
    w->AccountCancel_Action();

    Select(w->AccountList, 0);
    w->EditAccount();
    EXPECT_EQ(w->Interval->currentText(), "1 Minuten") << "kept through the first save";
    // Choose acts like a user pick, so the form now has unsaved entries. With the 1-minute row in
    // front, row 2 is 10 minutes.
    Choose(w->Interval, 2);
    EXPECT_TRUE(w->HasUnsavedEntries());
    KeyClick(w->Email, Qt::Key_Return);
    EXPECT_EQ(MyPref::Accounts[0]->Interval, 10) << "the row the user chose";

    // A new account drops the extra row and starts at the first usual row, 5 minutes.
    w->NewButton_Action();
    EXPECT_EQ(Rows(w->Interval), usual);
    EXPECT_EQ(w->Interval->currentText(), "5 Minuten");
}

TEST_F(PrefWindowTest, APortOutsideItsRangeIsRefusedAndNothingIsSaved) {
    MyPref::Accounts = {MakeAccount("a@x", "imap.x")};
    PrefWindow* w = Open();
    QStringList shown;
    QObject::connect(w, &PrefWindow::MessageShown, [&](const QString& t) { shown << t; });
    Select(w->AccountList, 0);
    w->EditAccount();
    // The refused texts are zero, above 65535, empty, and not a number; after each one the page
    // stays on the form.
    for (const char* port : {"0", "70000", "", "14x"}) {
        w->Port->setText(port);
        w->AccountSave_Action();
        EXPECT_EQ(w->PagePanel1->currentIndex(), 1) << port;
    }
    // Each refused save shows its own message, so four attempts give four.
    EXPECT_EQ(shown.size(), 4);
    EXPECT_EQ(shown.value(0), AccountForm::PortError());
    // 143 is the port the account already had, so none of the refused saves wrote anything.
    EXPECT_EQ(MyPref::Accounts[0]->Port, 143);
    const auto box = w->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    // The message box is not modal, so the loop above ran through all four saves without being
    // blocked.
    EXPECT_FALSE(box->isModal());
}

TEST_F(PrefWindowTest, FieldsMapToRowsAndButtonsAndBack) {
    const struct {
        const char* name;
        // The first three numbers are the stored values, the next three what the form shows, and
        // the last three what a save writes back.
        int interval, geluid, notify;
        int intervalRow, soundRow, button;
        int savedInterval, savedGeluid, savedNotify;
    } cases[] = {
        {"ordinary", 15, 3, 2, 2, 4, 2, 15, 3, 2},
        {"file read without keys", 0, -1, 3, -1, 0, 3, 0, -1, 3},
        {"new-account defaults", 5, 0, 0, 0, 1, 0, 5, 0, 0},
        {"own sound file, longest interval", 30, 14, 1, 5, 15, 1, 30, 14, 1},
        // An interval none of the rows shows gets a row of its own, in its place, and is kept.
        {"interval between rows", 22, 12, 0, 4, 13, 0, 22, 12, 0},
        {"interval above the rows", 60, 13, 3, 6, 14, 3, 60, 13, 3},
        {"values without rows or buttons", 2, 77, 9, 0, -1, -1, 2, -2, 0},
        {"negative interval", -5, 3, 2, 0, 4, 2, -5, 3, 2},
        {"largest interval", 2147483647, 3, 2, 6, 4, 2, 2147483647, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto account = MakeAccount("a@x", "imap.x");
        account->Interval = c.interval;
        account->Geluid = c.geluid;
        account->NotifyType = c.notify;
        // Set on every account, so each case also checks that the file path and the check boxes
        // survive a save unchanged.
        account->SoundFile = "/music/ping.wav";
        account->Sticky = true;
        account->UseMsgCount = true;
        MyPref::Accounts = {account};
        PrefWindow* w = Open();
        Select(w->AccountList, 0);
        w->EditAccount();
        EXPECT_EQ(w->Interval->currentIndex(), c.intervalRow);
        EXPECT_EQ(w->Geluid->currentIndex(), c.soundRow);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(w->NotifyType[i]->isChecked(), i == c.button) << i;
        EXPECT_TRUE(w->Sticky->isChecked());
        EXPECT_FALSE(w->Unseen->isChecked());
        EXPECT_TRUE(w->UseMsgCount->isChecked());
        // A freshly loaded form counts as unchanged, even with values that have no row or button.
        EXPECT_FALSE(w->HasUnsavedEntries());
        w->AccountSave_Action();
        const auto& saved = MyPref::Accounts[0];
        EXPECT_NE(saved, account); // a saved account is a new object
        EXPECT_EQ(saved->Interval, c.savedInterval);
        EXPECT_EQ(saved->Geluid, c.savedGeluid);
        EXPECT_EQ(saved->NotifyType, c.savedNotify);
        EXPECT_EQ(saved->SoundFile, "/music/ping.wav");
        EXPECT_TRUE(saved->Sticky);
        EXPECT_TRUE(saved->UseMsgCount);
        EXPECT_TRUE(played.isEmpty());
        EXPECT_EQ(dialogs, 0);
        // Deleted on each pass so that the next Open builds a new window for the next case's
        // account.
        delete w;
    }
    // The radio buttons are one group: one on at a time.
    PrefWindow* w = Open();
    w->NewButton_Action();
    w->NotifyType[2]->click();
    w->NotifyType[3]->click();
    EXPECT_FALSE(w->NotifyType[2]->isChecked());
    w->AccountSave_Action();
    // The last click wins: button 3 saves as notify 3.
    EXPECT_EQ(MyPref::Accounts.last()->NotifyType, 3);
}

TEST_F(PrefWindowTest, ChoosingASoundRowPreviewsItAndTheFormsKeepTheirOwnFiles) {
    PrefWindow* w = Open();
    w->NewButton_Action();
    const struct {
        const char* name;
        int row;
        QStringList played;
        int dialogs;
    } cases[] = {
        {"none", 0, {}, 0},
        {"first separator", 1, {}, 0},
        {"first sound", 2, {"Geluid01.wav"}, 0},
        {"last sound", 13, {"Geluid12.wav"}, 0},
        {"second separator", 14, {}, 0},
        {"personal", 15, {}, 1},
    };
    // Both sound boxes, the account form's and the alert form's, must behave the same.
    for (QComboBox* box : {w->Geluid, w->Geluid1}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " on " + box->objectName().toStdString());
            played.clear();
            dialogs = 0;
            // Choose goes through the user path, so it triggers a preview or a dialog, unlike rows
            // set by code.
            Choose(box, c.row);
            EXPECT_EQ(played, c.played);
            EXPECT_EQ(dialogs, c.dialogs);
            if (c.dialogs)
                AnswerDialog(""); // a cancel goes back to "none", playing nothing
        }
        // The last case cancelled the personal dialog, which put the box back on row 0.
        EXPECT_EQ(box->currentIndex(), 0);
        EXPECT_TRUE(played.isEmpty());
    }
    EXPECT_EQ(w->SoundFile, "");
    EXPECT_EQ(w->AlertSoundFile, "");

    // A chosen file is kept by its own form and played by its path, as it stands.
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath("My Sounds"));
    const QString own = home.filePath("My Sounds/$(bell) 'x'.mp3");
    QFile(own).open(QIODevice::WriteOnly);
    // Picking the personal row in the account form and answering with the file stores it as
    // SoundFile and plays it once.
    Choose(w->Geluid, 15);
    AnswerDialog(own);
    // played records the file name part of the path that was played.
    EXPECT_EQ(played, QStringList({"$(bell) 'x'.mp3"}));
    EXPECT_EQ(w->SoundFile, own);
    EXPECT_EQ(w->Geluid->currentIndex(), 15);
    Choose(w->Geluid1, 15);
    AnswerDialog("/tmp/alert.wav");
    EXPECT_EQ(w->AlertSoundFile, "/tmp/alert.wav");
    // Choosing the alert's file leaves the account form's file alone.
    EXPECT_EQ(w->SoundFile, own);
    w->Email1->setText("boss@");
    w->SaveAlert_Action();
    w->Email->setText("me@x");
    w->AccountSave_Action();
    ASSERT_EQ(MyPref::Accounts.size(), 1);
    // Row 15 saves as 14 for an account but as 15 for an alert, matching the shifted mapping in
    // the table test.
    EXPECT_EQ(MyPref::Accounts[0]->Geluid, 14);
    EXPECT_EQ(MyPref::Accounts[0]->SoundFile, own);
    ASSERT_EQ(MyPref::Alerts.size(), 1);
    EXPECT_EQ(MyPref::Alerts[0]->Geluid, 15);
    EXPECT_EQ(MyPref::Alerts[0]->SoundFile, "/tmp/alert.wav");

    // Rows set by code (loading either form) neither play nor open the dialog, row 15 included.
    played.clear();
    dialogs = 0;
    Select(w->AccountList, 0);
    w->EditAccount();
    EXPECT_EQ(w->Geluid->currentIndex(), 15);
    w->AccountCancel_Action();
    // setCurrentRow loads the alert form from code, which must neither preview nor ask.
    w->AlertList->setCurrentRow(0);
    EXPECT_EQ(w->Geluid1->currentIndex(), 15);
    EXPECT_EQ(w->AlertSoundFile, "/tmp/alert.wav");
    EXPECT_TRUE(played.isEmpty());
    EXPECT_EQ(dialogs, 0);
}

TEST_F(PrefWindowTest, TheRealSoundFileDialogAnswersWithoutBlocking) {
    // An empty chooser makes the dialog go through a real QFileDialog, which the test then finds
    // and drives.
    SoundFileDialog::SetChooserForTests({});
    QTemporaryDir folder;
    const QString file = folder.filePath("chime.wav");
    QFile(file).open(QIODevice::WriteOnly);
    PrefWindow* w = Open();
    w->NewButton_Action();
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accepted" : "cancelled");
        Choose(w->Geluid, 15); // returns at once: the dialog is open, no event loop of its own
        QFileDialog* dialog = nullptr;
        // Only the dialog opened in this pass is visible, because the dialog from the earlier pass
        // was closed.
        for (QFileDialog* d : w->findChildren<QFileDialog*>())
            if (d->isVisible())
                dialog = d;
        ASSERT_NE(dialog, nullptr);
        // The dialog offers only the sound name filter and lets the user pick one existing file.
        EXPECT_EQ(dialog->nameFilters(), QStringList({SoundFileDialog::NameFilter()}));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        if (accept) {
            dialog->setDirectory(folder.path());
            dialog->selectFile(file);
            // Called through QDialog, where accept is public; since it is virtual, the file
            // dialog's own accept still runs.
            static_cast<QDialog*>(dialog)->accept();
        } else {
            dialog->reject();
        }
    }
    // Only the accepted pass leaves a trace: the path is stored, row 15 is kept, and one preview
    // plays.
    EXPECT_EQ(w->SoundFile, file);
    EXPECT_EQ(w->Geluid->currentIndex(), 15);
    EXPECT_EQ(played, QStringList({"chime.wav"}));
}

TEST_F(PrefWindowTest, AFileChosenAfterTheWindowClosedIsIgnored) {
    PrefWindow* w = Open();
    w->NewButton_Action();
    Choose(w->Geluid, 15);
    // pendingDialog confirms that choosing the personal row left a dialog waiting for an answer.
    ASSERT_TRUE(pendingDialog);
    delete w;
    // The answer arrives after the window is gone and must reach nothing, so nothing plays.
    AnswerDialog("/tmp/late.wav");
    EXPECT_TRUE(played.isEmpty());
}

TEST_F(PrefWindowTest, AlertsAreSavedAndDeletedByTheSelectedRow) {
    MyPref::Alerts = {MakeAlert("boss@", 3), MakeAlert("boss@", 4), MakeAlert("news@", 0)};
    const auto second = MyPref::Alerts[1];
    PrefWindow* w = Open();
    w->TabPanel1->setCurrentIndex(1);
    ASSERT_EQ(w->AlertList->count(), 3);

    w->AlertList->setCurrentRow(1);
    EXPECT_TRUE(w->DeleteAlert->isEnabled());
    // Row 1 is the second boss@ alert, whose sound 4 the form now shows.
    EXPECT_EQ(w->Geluid1->currentIndex(), 4);
    Choose(w->Geluid1, 7);
    w->SaveAlert_Action();
    EXPECT_EQ(MyPref::Alerts[0]->Geluid, 3);
    EXPECT_EQ(MyPref::Alerts[1], second); // changed in place
    EXPECT_EQ(second->Geluid, 7);
    // After a save the form is empty and nothing is selected.
    EXPECT_EQ(w->Email1->text(), "");
    EXPECT_EQ(w->Geluid1->currentIndex(), 0);
    EXPECT_FALSE(w->DeleteAlert->isEnabled());

    // An empty address is refused.
    w->SaveAlert_Action();
    EXPECT_EQ(MyPref::Alerts.size(), 3);
    // The refusal is shown as a message.
    EXPECT_FALSE(Messages().isEmpty());

    // A new address appends.
    w->Email1->setText("friend@");
    Choose(w->Geluid1, 2);
    w->SaveAlert_Action();
    ASSERT_EQ(MyPref::Alerts.size(), 4);
    // The new alert appears at the end of the list under its address.
    EXPECT_EQ(w->AlertList->item(3)->text(), "friend@");

    // Delete takes the selected row, whatever the address field says.
    w->AlertList->setCurrentRow(1);
    w->Email1->setText("news@");
    w->DeleteAlert_Action();
    ASSERT_EQ(MyPref::Alerts.size(), 3);
    EXPECT_EQ(MyPref::Alerts[0]->Email, "boss@");
    // Row 1 (the edited second alert) is gone; news@ moved up, even though its address was the one
    // typed.
    EXPECT_EQ(MyPref::Alerts[1]->Email, "news@");
    EXPECT_FALSE(MyPref::Alerts.contains(second));
}

// The user selects alice@, types bob@ and saves: both alerts are in the settings file, as another
// program reads it.
TEST_F(PrefWindowTest, SavingAnotherAddressWhileAnAlertIsSelectedAddsAnAlert) {
    MyPref::Alerts = {MakeAlert("alice@", 3, "/tmp/a.wav")};
    PrefWindow* w = Open();
    w->TabPanel1->setCurrentIndex(1);
    w->AlertList->setCurrentRow(0);
    ASSERT_EQ(w->Email1->text(), "alice@");
    // Typing a different address while alice@ is selected adds a new alert and leaves alice@ in
    // place.
    w->Email1->setText("bob@");
    Choose(w->Geluid1, 5);
    w->SaveAlert_Action();
    ASSERT_EQ(w->AlertList->count(), 2);
    EXPECT_EQ(w->AlertList->item(0)->text(), "alice@");
    EXPECT_EQ(w->AlertList->item(1)->text(), "bob@");

    // The same address, letter case aside, updates the selected alert and adds none.
    w->AlertList->setCurrentRow(0);
    w->Email1->setText("ALICE@");
    Choose(w->Geluid1, 7);
    w->SaveAlert_Action();
    ASSERT_EQ(w->AlertList->count(), 2);

    // Closing through the alert tab's button writes the settings file.
    w->ExitButton[1]->click();
    ASSERT_TRUE(Gone());
    // Python's plistlib reads the file, so the check goes through a separate reader of the plist
    // format rather than this program's plist code.
    const PythonRun python = RunPython("import plistlib, sys\n"
                                       "with open(sys.argv[1], 'rb') as f:\n"
                                       "    alerts = plistlib.load(f)['Alerts']\n"
                                       "for a in alerts:\n"
                                       "    print(a['Email'], a['Geluid'], a['SoundFile'])\n",
                                       {MyPref::SettingsFile()});
    ASSERT_TRUE(python.finished);
    ASSERT_EQ(python.exitCode, 0) << python.err.toStdString();
    // ALICE@ took the typed case and row 7 and kept its file. bob@ got /tmp/a.wav because the
    // alert form still held the file loaded with alice@ when bob@ was saved.
    EXPECT_EQ(python.out, QByteArray("ALICE@ 7 /tmp/a.wav\nbob@ 5 /tmp/a.wav\n"));
}

TEST_F(PrefWindowTest, ClosingWritesTheSettingsAndTheNextWindowStartsAfresh) {
    MyPref::Accounts = {MakeAccount("a@x", "imap.x", "alice")};
    MyPref::Accounts[0]->Wachtwoord = "s3cret";
    MyPref::Alerts = {MakeAlert("boss@", 13, "/tmp/b.wav")};
    PrefWindow* w = Open();
    w->NewButton_Action();
    w->Email->setText("b@y");
    w->MailServer->setText("imap.y");
    w->Port->setText("993");
    w->username->setText("bob");
    w->Password->setText("pw b");
    w->Mailbox->setEditText("Work");
    // Interval row 3 is 20 minutes, as read back below.
    Choose(w->Interval, 3);
    w->NotifyType[1]->setChecked(true);
    w->Unseen->setChecked(true);
    w->AccountSave_Action();
    w->TabPanel1->setCurrentIndex(1);
    w->ExitButton[1]->click();
    ASSERT_TRUE(Gone());
    ASSERT_TRUE(QFile::exists(MyPref::SettingsFile()));

    // The lists are cleared first so every value checked below must come back from the file.
    MyPref::Accounts.clear();
    MyPref::Alerts.clear();
    MyPref::ReadPreferences();
    ASSERT_EQ(MyPref::Accounts.size(), 2);
    // The untouched first account keeps its password through the write and the read.
    EXPECT_EQ(MyPref::Accounts[0]->Wachtwoord, "s3cret");
    const auto& b = *MyPref::Accounts[1];
    EXPECT_EQ(b.Email, "b@y");
    EXPECT_EQ(b.MailServer, "imap.y");
    EXPECT_EQ(b.Port, 993);
    EXPECT_EQ(b.Gebruikersnaam, "bob");
    EXPECT_EQ(b.Wachtwoord, "pw b");
    EXPECT_EQ(b.Boxname, "Work");
    EXPECT_EQ(b.Interval, 20);
    EXPECT_EQ(b.NotifyType, 1);
    EXPECT_TRUE(b.UNSeen);
    EXPECT_FALSE(b.Sticky);
    EXPECT_EQ(b.Geluid, 0);
    ASSERT_EQ(MyPref::Alerts.size(), 1);
    EXPECT_EQ(MyPref::Alerts[0]->Geluid, 13);
    EXPECT_EQ(MyPref::Alerts[0]->SoundFile, "/tmp/b.wav");

    // A window opened after the close starts on the first tab and the list page, with no sound
    // file and nothing selected.
    PrefWindow* again = Open();
    EXPECT_EQ(again->TabPanel1->currentIndex(), 0);
    EXPECT_EQ(again->PagePanel1->currentIndex(), 0);
    EXPECT_EQ(again->AccountList->rowCount(), 2);
    EXPECT_EQ(again->SoundFile, "");
    EXPECT_FALSE(again->EditButton->isEnabled());
}

// A stored password that did not decipher shows as an empty field: saving the account with the
// field left empty keeps the stored text, typing one replaces it.
TEST_F(PrefWindowTest, AnAccountWhosePasswordDidNotDecipherKeepsItUntilOneIsTyped) {
    // The key comes from the environment; changing it between the write and the read leaves the
    // stored texts undecipherable.
    qputenv("VANTLER_PASSWORD_KEY", "First key");
    MyPref::Accounts = {MakeAccount("a@x", "imap.x", "alice"), MakeAccount("b@y", "imap.y", "bob")};
    MyPref::Accounts[0]->Wachtwoord = "alice-pw";
    MyPref::Accounts[1]->Wachtwoord = "bob-pw";
    MyPref::WritePreferences();
    // Reads the Wachtwoord strings straight from the file, so the test compares what is stored
    // rather than what deciphers.
    const auto stored = [] {
        QStringList texts;
        plist file(MyPref::SettingsFile());
        for (qint32 i = 0; i < file.root->child("Accounts")->count(); ++i)
            texts << file.root->child("Accounts")->index(i)->GetString("Wachtwoord");
        return texts;
    };
    const QStringList before = stored();
    qputenv("VANTLER_PASSWORD_KEY", "Second key");
    MyPref::ReadPreferences();
    ASSERT_TRUE(MyPref::Accounts[0]->PasswordUnreadable() && MyPref::Accounts[1]->PasswordUnreadable());

    PrefWindow* w = Open();
    for (int row : {0, 1}) {
        Select(w->AccountList, row);
        w->EditButton_Action();
        EXPECT_EQ(w->Password->text(), "");
        // Row 3 gives each save something to write; it reads back as 20 minutes below.
        Choose(w->Interval, 3);
        if (row == 1)
            w->Password->setText("bob-new");
        w->AccountSave_Action();
    }
    w->ExitButton[0]->click();
    ASSERT_TRUE(Gone());
    EXPECT_EQ(stored()[0], before[0]) << "left empty: the stored text is kept";
    // The typed password replaced the stored text for the second account.
    EXPECT_NE(stored()[1], before[1]);

    MyPref::ReadPreferences();
    EXPECT_TRUE(MyPref::Accounts[0]->PasswordUnreadable());
    EXPECT_EQ(MyPref::Accounts[0]->Interval, 20);
    EXPECT_FALSE(MyPref::Accounts[1]->PasswordUnreadable());
    EXPECT_EQ(MyPref::Accounts[1]->Wachtwoord, "bob-new");
    // Unset so later tests do not inherit the key.
    qunsetenv("VANTLER_PASSWORD_KEY");
}

TEST_F(PrefWindowTest, ClosingWithUnsavedEntriesAsksFirst) {
    MyPref::Accounts = {MakeAccount("a@x", "imap.x")};
    PrefWindow* w = Open();
    // Nothing typed: the window closes at once (the form page shown with what was loaded).
    Select(w->AccountList, 0);
    w->EditAccount();
    EXPECT_FALSE(w->HasUnsavedEntries());

    w->Email->setText("changed@x");
    EXPECT_TRUE(w->HasUnsavedEntries());
    // close() returns false while the question is open; the answer decides what happens next.
    EXPECT_FALSE(w->close());
    QMessageBox* question = Question(w);
    ASSERT_NE(question, nullptr);
    EXPECT_FALSE(question->isModal());
    // A second close while the question is open asks no second question.
    EXPECT_FALSE(w->close());
    EXPECT_EQ(w->findChildren<QMessageBox*>("UnsavedQuestion").size(), 1);

    question->button(QMessageBox::Cancel)->click();
    // Cancel leaves the window alive and shown, with the typed text still in the form.
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Email->text(), "changed@x");

    // Save with a bad port: the form says why and the window stays.
    w->Port->setText("0");
    EXPECT_FALSE(w->close());
    question = Question(w);
    ASSERT_NE(question, nullptr);
    // Save runs the form's own save, which refuses port 0, so the window stays and the stored
    // address is unchanged.
    question->button(QMessageBox::Save)->click();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(MyPref::Accounts[0]->Email, "a@x");

    // Save with a good port saves and closes.
    w->Port->setText("143");
    EXPECT_FALSE(w->close());
    question = Question(w);
    ASSERT_NE(question, nullptr);
    question->button(QMessageBox::Save)->click();
    // With a valid port, Save writes the account and the window closes without a further question.
    ASSERT_TRUE(Gone());
    EXPECT_EQ(MyPref::Accounts[0]->Email, "changed@x");
}

TEST_F(PrefWindowTest, DiscardingUnsavedAlertEntriesClosesWithoutThem) {
    PrefWindow* w = Open();
    w->TabPanel1->setCurrentIndex(1);
    w->Email1->setText("typed@");
    EXPECT_FALSE(w->close());
    QMessageBox* question = Question(w);
    ASSERT_NE(question, nullptr);
    // Discard closes without saving the typed alert, but the settings file is still written on
    // close.
    question->button(QMessageBox::Discard)->click();
    ASSERT_TRUE(Gone());
    EXPECT_TRUE(MyPref::Alerts.isEmpty());
    EXPECT_TRUE(QFile::exists(MyPref::SettingsFile()));
}
