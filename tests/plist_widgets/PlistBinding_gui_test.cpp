// Windows and controls stored under property-list nodes and put back, under offscreen Qt.
#include "../plist/PlistTestTools.h"
#include "plist/plist.h"
#include "plist_widgets/ControlName.h"
#include "plist_widgets/PlistColorBinding.h"
#include "plist_widgets/PlistControlBinding.h"
#include "plist_widgets/PlistListBinding.h"
#include "plist_widgets/PlistWindowBinding.h"
#include "support/LogCapture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace PlistTestTools;

namespace {

// Fixture that gives each test a fresh property-list file in its own temporary directory, with
// root pointing at the file's top dictionary and log collecting the log lines written during the
// test.
class PlistBinding : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The directory is new, so the file does not exist yet; the plist is built on the path and
        // is only written to disk by reload.
        path = dir.filePath(QStringLiteral("b.plist"));
        file = std::make_unique<plist>(path);
        // root is a raw pointer into the tree owned by file, so it has to be fetched again every
        // time file is replaced.
        root = file->root.get();
    }
    // Saves and opens the file again, as a later run would.
    void reload() {
        // Save must succeed before the old object is dropped, because the new plist is built by
        // reading that saved file back.
        ASSERT_TRUE(file->Save());
        // Replacing file destroys the previous tree, so child pointers taken before a reload
        // dangle afterwards; the tests fetch children again after reloading.
        file = std::make_unique<plist>(path);
        // A failed parse shows up as error, and errorMessage is streamed into the failure output.
        ASSERT_FALSE(file->error) << file->errorMessage.toStdString();
        root = file->root.get();
    }

    // clear() empties the capture, so bodies() counts only the lines logged after that point.
    LogCapture log;
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<plist> file;
    plistDict* root = nullptr;
};

// The rowsOf overloads flatten a control's rows into strings, so each expectation can compare a
// whole list at once.
QStringList rowsOf(const QListWidget& list) {
    QStringList rows;
    for (int i = 0; i < list.count(); ++i)
        rows << list.item(i)->text();
    return rows;
}

QStringList rowsOf(const QComboBox& menu) {
    QStringList rows;
    for (int i = 0; i < menu.count(); ++i)
        rows << menu.itemText(i);
    return rows;
}

// Rows of a table as "cell|cell|cell".
QStringList rowsOf(const QTableWidget& table) {
    QStringList rows;
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table.columnCount(); ++c)
            cells << (table.item(r, c) ? table.item(r, c)->text() : QString());
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Rebuilds the table with one row per entry, but leaves the column count as it was built, so
// callers size the columns first.
void fill(QTableWidget& table, const QList<QStringList>& rows) {
    table.setRowCount(0);
    for (const QStringList& cells : rows) {
        const int r = table.rowCount();
        table.insertRow(r);
        for (int c = 0; c < cells.size(); ++c)
            table.setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
}

// fault names what the case checks and is shown through SCOPED_TRACE, color is the input, and text
// is the hex string expected to be stored.
struct ColorCase {
    const char* fault;
    QColor color;
    const char* text;
};

} // namespace

// --- Colours ---

TEST_F(PlistBinding, ColoursAreSixHexDigitsAndReadBack) {
    // Every case stores under the same key "C", so each overwrites the last, and only the final
    // HSV green reaches the reload check.
    const std::vector<ColorCase> cases = {
        {"small components keep their leading zero", QColor(1, 2, 3), "010203"},
        {"pure red", QColor(255, 0, 0), "FF0000"},
        {"black", QColor(0, 0, 0), "000000"},
        {"each component in its place", QColor(0x12, 0xAB, 0xEF), "12ABEF"},
        {"a colour given in another model is stored as its red, green and blue",
         QColor::fromHsv(120, 255, 255), "00FF00"},
    };
    for (const ColorCase& c : cases) {
        SCOPED_TRACE(c.fault);
        PlistColorBinding::SetColor(*root, QStringLiteral("C"), c.color);
        EXPECT_EQ(root->GetValue(QStringLiteral("C")), QString::fromLatin1(c.text));
        // rgb() values are compared, so a colour given in HSV matches the RGB colour read back
        // from its text.
        EXPECT_EQ(PlistColorBinding::GetColor(*root, QStringLiteral("C")).rgb(), c.color.toRgb().rgb());
    }
    reload();
    EXPECT_EQ(PlistColorBinding::GetColor(*root, QStringLiteral("C")), QColor(0, 255, 0));
}

TEST_F(PlistBinding, GetColorStoresAMissingDefaultAndRefusesOtherTypes) {
    // A missing key returns the given default and also writes it: 10, 20, 30 become 0A, 14, 1E.
    EXPECT_EQ(PlistColorBinding::GetColor(*root, QStringLiteral("New"), QColor(10, 20, 30)),
              QColor(10, 20, 30));
    EXPECT_EQ(root->GetValue(QStringLiteral("New")), QStringLiteral("0A141E"));

    root->SetInteger(QStringLiteral("Num"), 7);
    // An integer under the key gives black instead of the default and sets errorMessage; the
    // SetColor that follows leaves both the integer and the message unchanged.
    EXPECT_EQ(PlistColorBinding::GetColor(*root, QStringLiteral("Num"), Qt::white), QColor(0, 0, 0));
    EXPECT_EQ(file->errorMessage, QStringLiteral("Type Mismatch: Num is a integer"));
    PlistColorBinding::SetColor(*root, QStringLiteral("Num"), Qt::red);
    EXPECT_EQ(file->errorMessage, QStringLiteral("Type Mismatch: Num is a integer"));
    EXPECT_EQ(root->GetType(QStringLiteral("Num")), QStringLiteral("integer"));

    // Hand-edited texts: lower case reads, a pair that is no number gives 0 with a log line.
    root->SetString(QStringLiteral("Lower"), QStringLiteral("ff8000"));
    EXPECT_EQ(PlistColorBinding::GetColor(*root, QStringLiteral("Lower")), QColor(255, 128, 0));
    log.clear();
    root->SetString(QStringLiteral("Bad"), QStringLiteral("zz8000"));
    // Only the pair that fails to parse falls to 0; 80 still reads as 128 and 00 as 0, and exactly
    // one log line is written.
    EXPECT_EQ(PlistColorBinding::GetColor(*root, QStringLiteral("Bad")), QColor(0, 128, 0));
    ASSERT_EQ(log.bodies().size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("colour Bad is not six hexadecimal digits: zz8000")));
}

TEST_F(PlistBinding, AppendColorAppendsToAnArrayOnly) {
    // root is a dictionary, so the append is refused and reported in errorMessage.
    PlistColorBinding::AppendColor(*root, Qt::blue);
    EXPECT_EQ(file->errorMessage, QStringLiteral("root is not an array"));
    ASSERT_TRUE(root->AddArray(QStringLiteral("Colours")));
    const auto colours = root->child(QStringLiteral("Colours"));
    PlistColorBinding::AppendColor(*colours, Qt::blue);
    PlistColorBinding::AppendColor(*colours, QColor(1, 2, 3));
    // Array entries are keyed by position 0, 1, and so on, and hold the same six-digit text as
    // keyed colours.
    EXPECT_EQ(TreeText(*colours), QStringLiteral("0 (string) = 0000FF\n1 (string) = 010203\n"));
}

// --- Windows ---

TEST_F(PlistBinding, AWindowIsStoredAndRestored) {
    QWidget window;
    window.setWindowTitle(QStringLiteral("Mail"));
    window.setGeometry(40, 50, 300, 200);
    // Stored shape: a dict holding the title under windowName, plus a nested WindowPos dict with
    // the four geometry integers.
    PlistWindowBinding::SetWindow(*root, QStringLiteral("Win"), window);
    EXPECT_EQ(TreeText(*root), QStringLiteral("Win (dict)\n  windowName (string) = Mail\n  WindowPos (dict)\n"
                                              "    left (integer) = 40\n    top (integer) = 50\n"
                                              "    width (integer) = 300\n    height (integer) = 200\n"));
    reload();
    QWidget other;
    // other starts with a different geometry, so the check proves that GetWindow applied the
    // stored values.
    other.setGeometry(1, 1, 10, 10);
    PlistWindowBinding::GetWindow(*root, QStringLiteral("Win"), other);
    EXPECT_EQ(other.windowTitle(), QStringLiteral("Mail"));
    EXPECT_EQ(other.geometry(), QRect(40, 50, 300, 200));

    window.setGeometry(60, 70, 320, 240);
    // A second SetWindow on an existing key rewrites the values instead of adding another entry.
    PlistWindowBinding::SetWindow(*root, QStringLiteral("Win"), window);
    EXPECT_EQ(root->child(QStringLiteral("Win"))
                  ->child(QStringLiteral("WindowPos"))
                  ->GetInteger(QStringLiteral("width")),
              320)
        << "a second store overwrites in place";
}

TEST_F(PlistBinding, GetWindowOnAMissingKeyStoresTheWindowAndLeavesIt) {
    QWidget window;
    window.setWindowTitle(QStringLiteral("As is"));
    window.setGeometry(5, 6, 150, 100);
    // With the key missing, GetWindow writes the window's current title and geometry and leaves
    // the widget as it was.
    PlistWindowBinding::GetWindow(*root, QStringLiteral("Win"), window);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("As is"));
    EXPECT_EQ(window.geometry(), QRect(5, 6, 150, 100));
    EXPECT_EQ(root->child(QStringLiteral("Win"))->GetString(QStringLiteral("windowName")),
              QStringLiteral("As is"));
}

TEST_F(PlistBinding, AMissingInnerValueIsMadeAsZeroAndApplied) {
    QWidget window;
    window.setGeometry(5, 6, 150, 100);
    PlistWindowBinding::SetWindow(*root, QStringLiteral("Win"), window);
    // Only height is removed; the other three values of WindowPos stay.
    root->child(QStringLiteral("Win"))->child(QStringLiteral("WindowPos"))->Remove(QStringLiteral("height"));
    // GetWindow recreates the missing height as 0 and applies it, so the widget's height becomes 0
    // while its width stays 150.
    PlistWindowBinding::GetWindow(*root, QStringLiteral("Win"), window);
    EXPECT_EQ(root->child(QStringLiteral("Win"))
                  ->child(QStringLiteral("WindowPos"))
                  ->GetValue(QStringLiteral("height")),
              QStringLiteral("0"));
    EXPECT_EQ(window.height(), 0);
    EXPECT_EQ(window.width(), 150);
}

TEST_F(PlistBinding, AppendedWindowsKeepTheArrayNumberingAndReadBack) {
    QWidget a, b;
    a.setWindowTitle(QStringLiteral("A"));
    a.setGeometry(1, 2, 30, 40);
    b.setWindowTitle(QStringLiteral("B"));
    b.setGeometry(5, 6, 70, 80);
    // The dictionary root refuses the append, as with colours.
    PlistWindowBinding::AppendWindow(*root, a);
    EXPECT_EQ(file->errorMessage, QStringLiteral("root is not an array"));
    root->AddArray(QStringLiteral("Windows"));
    PlistWindowBinding::AppendWindow(*root->child(QStringLiteral("Windows")), a);
    PlistWindowBinding::AppendWindow(*root->child(QStringLiteral("Windows")), b);
    reload();
    QWidget back;
    // Appended windows are read back with their array position as the key; "1" is the second
    // append, b.
    PlistWindowBinding::GetWindow(*root->child(QStringLiteral("Windows")), QStringLiteral("1"), back);
    EXPECT_EQ(back.windowTitle(), QStringLiteral("B"));
    EXPECT_EQ(back.geometry(), QRect(5, 6, 70, 80));
}

// --- Lists and pop-up menus ---

TEST_F(PlistBinding, AOneColumnListStoresStringsAndASecondStoreReplacesTheRows) {
    QListWidget list;
    list.setObjectName(QStringLiteral("Senders"));
    // SetIndex adds an index to the object name, which makes the key "Senders.2".
    ControlName::SetIndex(list, 2);
    list.addItems({"ann", "bob", "cy"});
    list.setCurrentRow(1);
    PlistListBinding::SetListbox(*root, list);
    list.clear();
    list.addItems({"dee"});
    // The second store replaces elements with the single new row, and default is written as empty
    // text.
    PlistListBinding::SetListbox(*root, list);
    EXPECT_EQ(TreeText(*root), QStringLiteral("Senders.2 (dict)\n  default (string) = \n  elements (array)\n"
                                              "    0 (string) = dee\n"));
}

TEST_F(PlistBinding, AListReadsBackWithTheStoredRowSelectedOrLeftAlone) {
    QListWidget list;
    list.setObjectName(QStringLiteral("L"));
    list.addItems({"x", "same", "y", "same"});
    // Row 3 holds "same", which row 1 also holds; default stores only the text, not the row
    // number.
    list.setCurrentRow(3);
    PlistListBinding::SetListbox(*root, list);
    EXPECT_EQ(root->child(QStringLiteral("L.-1"))->GetString(QStringLiteral("default")),
              QStringLiteral("same"))
        << "a control outside a group has index -1";
    reload();

    QListWidget selected;
    selected.setObjectName(QStringLiteral("L"));
    PlistListBinding::GetListbox(*root, selected, true);
    EXPECT_EQ(rowsOf(selected), (QStringList{"x", "same", "y", "same"}));
    // When selection is asked for, the last row equal to default is chosen, so row 3 and not row
    // 1.
    EXPECT_EQ(selected.currentRow(), 3) << "the last equal row";

    QListWidget unselected;
    unselected.setObjectName(QStringLiteral("L"));
    // With false, the rows are filled but none becomes current.
    PlistListBinding::GetListbox(*root, unselected, false);
    EXPECT_EQ(unselected.count(), 4);
    EXPECT_EQ(unselected.currentRow(), -1);
}

TEST_F(PlistBinding, AListOfColumnsStoresOneArrayPerRowAndFitsItsOwnColumns) {
    QTableWidget wide(0, 3);
    wide.setObjectName(QStringLiteral("T"));
    fill(wide, {{"a1", "a2", "a3"}, {"b1", "b2", "b3"}});
    // The current cell is in row 1, column 2, yet default records b1, the first cell of the
    // current row.
    wide.setCurrentCell(1, 2);
    PlistListBinding::SetListbox(*root, wide);
    EXPECT_EQ(TreeText(*root->child(QStringLiteral("T.-1"))),
              QStringLiteral("default (string) = b1\nelements (array)\n"
                             "  0 (array)\n    0 (string) = a1\n    1 (string) = a2\n    2 (string) = a3\n"
                             "  1 (array)\n    0 (string) = b1\n    1 (string) = b2\n    2 (string) = b3\n"));
    reload();

    QTableWidget narrow(0, 2);
    narrow.setObjectName(QStringLiteral("T"));
    // A two-column table takes only the first two stored cells of each row, and default b1 selects
    // row 1.
    PlistListBinding::GetListbox(*root, narrow, true);
    EXPECT_EQ(rowsOf(narrow), (QStringList{"a1|a2", "b1|b2"}))
        << "cells beyond the list's columns are skipped";
    EXPECT_EQ(narrow.currentRow(), 1);

    QTableWidget wider(0, 4);
    wider.setObjectName(QStringLiteral("T"));
    // Columns beyond the stored cells get no items, which rowsOf shows as empty after the last
    // "|".
    PlistListBinding::GetListbox(*root, wider, false);
    EXPECT_EQ(rowsOf(wider), (QStringList{"a1|a2|a3|", "b1|b2|b3|"}));
}

TEST_F(PlistBinding, ARowStoredAsAPlainValueStaysEmptyInAListOfColumns) {
    QListWidget one;
    one.setObjectName(QStringLiteral("T"));
    one.addItems({"plain"});
    // A one-column list stores each row as a plain string; a table reading the same key finds no
    // per-row array and gets one row of empty cells.
    PlistListBinding::SetListbox(*root, one);
    QTableWidget two(0, 2);
    two.setObjectName(QStringLiteral("T"));
    PlistListBinding::GetListbox(*root, two, true);
    EXPECT_EQ(rowsOf(two), QStringList{"|"});
}

TEST_F(PlistBinding, APopupMenuReadsBackWithoutSelectingItsFirstRowByItself) {
    QComboBox menu;
    menu.setObjectName(QStringLiteral("Sound"));
    // Index 0 gives the key "Sound.0"; the readers set the same index, so they look up the same
    // key.
    ControlName::SetIndex(menu, 0);
    menu.addItems({"Geluid01", "Geluid02", "Geluid03"});
    menu.setCurrentIndex(1);
    PlistListBinding::SetPopup(*root, menu);
    reload();

    QComboBox selected;
    selected.setObjectName(QStringLiteral("Sound"));
    ControlName::SetIndex(selected, 0);
    // The stored default restores current index 1.
    PlistListBinding::GetPopup(*root, selected, true);
    EXPECT_EQ(rowsOf(selected), (QStringList{"Geluid01", "Geluid02", "Geluid03"}));
    EXPECT_EQ(selected.currentIndex(), 1);

    QComboBox unselected;
    unselected.setObjectName(QStringLiteral("Sound"));
    ControlName::SetIndex(unselected, 0);
    // With false, the current index stays -1 even though items were added, so the menu does not
    // fall back to its first item.
    PlistListBinding::GetPopup(*root, unselected, false);
    EXPECT_EQ(unselected.count(), 3);
    EXPECT_EQ(unselected.currentIndex(), -1);
}

TEST_F(PlistBinding, AppendedListsKeepTheArrayNumberingAndReadBackAfterAReload) {
    QListWidget first, second;
    first.setObjectName(QStringLiteral("L"));
    first.addItems({"a", "b"});
    second.setObjectName(QStringLiteral("L"));
    second.addItems({"c"});
    QComboBox menu;
    menu.setObjectName(QStringLiteral("M"));
    menu.addItems({"m1", "m2"});

    // The refused append also adds nothing to root.
    PlistListBinding::AppendListbox(*root, first);
    EXPECT_EQ(file->errorMessage, QStringLiteral("root is not an array"));
    EXPECT_EQ(root->count(), 0);

    root->AddArray(QStringLiteral("Saved"));
    const auto saved = root->child(QStringLiteral("Saved"));
    PlistListBinding::AppendListbox(*saved, first);
    PlistListBinding::AppendListbox(*saved, second);
    PlistListBinding::AppendPopup(*saved, menu);
    saved->AppendString(QStringLiteral("after")); // a later append must not overwrite an entry
    // Entries are numbered 0 to 3 in append order; each list or menu takes one slot, just like the
    // plain string.
    EXPECT_EQ(saved->types.keys(), (QStringList{"0", "1", "2", "3"}));
    const QString before = TreeText(*root);
    reload();
    // The whole tree must come through a save and a reload unchanged.
    EXPECT_EQ(TreeText(*root), before);

    const auto back = root->child(QStringLiteral("Saved"));
    QListWidget l0, l1;
    l0.setObjectName(QStringLiteral("L"));
    l1.setObjectName(QStringLiteral("L"));
    // Each appended entry is passed in as the node to read from, and the control keeps the object
    // name it had when appended.
    PlistListBinding::GetListbox(*back->index(0), l0, false);
    PlistListBinding::GetListbox(*back->index(1), l1, false);
    QComboBox m;
    m.setObjectName(QStringLiteral("M"));
    // menu had m1 current after addItems, so m1 was stored as default, and reading with selection
    // makes index 0 current.
    PlistListBinding::GetPopup(*back->index(2), m, true);
    EXPECT_EQ(rowsOf(l0), (QStringList{"a", "b"}));
    EXPECT_EQ(rowsOf(l1), QStringList{"c"});
    EXPECT_EQ(rowsOf(m), (QStringList{"m1", "m2"}));
    EXPECT_EQ(m.currentIndex(), 0);
}

// --- Simple controls ---

TEST_F(PlistBinding, SimpleControlsAreStoredByNameAndRestored) {
    QLineEdit server;
    server.setObjectName(QStringLiteral("Server"));
    server.setText(QStringLiteral("imap.example.org"));
    QTextEdit note;
    note.setObjectName(QStringLiteral("Note"));
    note.setPlainText(QStringLiteral("two\nlines <b>"));
    QLabel caption(QStringLiteral("Status: ok"));
    caption.setObjectName(QStringLiteral("Caption"));
    QCheckBox sticky;
    sticky.setObjectName(QStringLiteral("Sticky"));
    sticky.setChecked(true);

    // Edit fields, labels and checkboxes are keyed by object name alone; the QTextEdit's plain
    // text, newline and angle brackets included, comes back unchanged.
    PlistControlBinding::SetEditField(*root, server);
    PlistControlBinding::SetEditField(*root, note);
    PlistControlBinding::SetStaticText(*root, caption);
    PlistControlBinding::SetCheckbox(*root, sticky);
    reload();

    QLineEdit server2;
    server2.setObjectName(QStringLiteral("Server"));
    QTextEdit note2;
    note2.setObjectName(QStringLiteral("Note"));
    QLabel caption2;
    caption2.setObjectName(QStringLiteral("Caption"));
    QCheckBox sticky2;
    sticky2.setObjectName(QStringLiteral("Sticky"));
    PlistControlBinding::GetEditField(*root, server2);
    PlistControlBinding::GetEditField(*root, note2);
    PlistControlBinding::GetStaticText(*root, caption2);
    PlistControlBinding::GetCheckbox(*root, sticky2);
    EXPECT_EQ(server2.text(), QStringLiteral("imap.example.org"));
    EXPECT_EQ(note2.toPlainText(), QStringLiteral("two\nlines <b>"));
    EXPECT_EQ(caption2.text(), QStringLiteral("Status: ok"));
    EXPECT_TRUE(sticky2.isChecked());
}

TEST_F(PlistBinding, GettersOnMissingKeysStoreTheControlsStateAndKeepIt) {
    QLineEdit field;
    field.setObjectName(QStringLiteral("Field"));
    field.setText(QStringLiteral("typed"));
    QCheckBox box;
    box.setObjectName(QStringLiteral("Box"));
    box.setChecked(false);
    // Getters on missing keys write the control's current state, with a checkbox stored as a
    // boolean, and leave the control unchanged.
    PlistControlBinding::GetEditField(*root, field);
    PlistControlBinding::GetCheckbox(*root, box);
    EXPECT_EQ(field.text(), QStringLiteral("typed"));
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(TreeText(*root), QStringLiteral("Field (string) = typed\nBox (boolean) = false\n"));
}

TEST_F(PlistBinding, RadioButtonsOfOneGroupShareAKeyAndTheLastStoreWins) {
    QWidget panel;
    // Both buttons share the object name and differ only in index, yet both store under the key
    // "Style", so b's unchecked state overwrites a's true.
    QRadioButton a(&panel), b(&panel);
    for (QRadioButton* r : {&a, &b})
        r->setObjectName(QStringLiteral("Style"));
    ControlName::SetIndex(a, 0);
    ControlName::SetIndex(b, 1);
    a.setChecked(true);
    PlistControlBinding::SetRadio(*root, a);
    PlistControlBinding::SetRadio(*root, b);
    EXPECT_EQ(TreeText(*root), QStringLiteral("Style (boolean) = false\n"));
    // Reading false back into a must not leave both buttons checked; they share a parent, so Qt
    // keeps them exclusive.
    PlistControlBinding::GetRadio(*root, a);
    EXPECT_FALSE(a.isChecked() && b.isChecked());
}

TEST_F(PlistBinding, AControlKeyHoldingAnotherTypeIsLeftAlone) {
    root->SetInteger(QStringLiteral("Field"), 3);
    QLineEdit field;
    field.setObjectName(QStringLiteral("Field"));
    field.setText(QStringLiteral("text"));
    // An integer already under the control's key blocks the store: errorMessage is set and the
    // integer is kept.
    PlistControlBinding::SetEditField(*root, field);
    EXPECT_EQ(file->errorMessage, QStringLiteral("Type Mismatch: Field is a integer"));
    EXPECT_EQ(root->GetInteger(QStringLiteral("Field")), 3);

    root->SetString(QStringLiteral("Win"), QStringLiteral("plain"));
    QWidget window;
    window.setGeometry(1, 2, 30, 40);
    // A string where the window dict would go is not replaced; GetWindow reports it and leaves the
    // widget's geometry as it was.
    PlistWindowBinding::GetWindow(*root, QStringLiteral("Win"), window);
    EXPECT_EQ(file->errorMessage, QStringLiteral("Child exists: Win already exists"));
    EXPECT_EQ(window.geometry(), QRect(1, 2, 30, 40));
}
