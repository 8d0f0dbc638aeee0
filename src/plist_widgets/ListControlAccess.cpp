/*
 * Wraps exactly one of three Qt list controls, chosen by the constructor used, and leaves the
 * other two pointers null. Each method tests the list pointer, then the table pointer, and
 * otherwise uses the combo box. Rows or cells without an item read back as empty text instead of
 * failing.
 */
#include "plist_widgets/ListControlAccess.h"

#include <QComboBox>
#include <QListWidget>
#include <QTableWidget>

ListControlAccess::ListControlAccess(QListWidget& list) : myList(&list) {}
ListControlAccess::ListControlAccess(QTableWidget& table) : myTable(&table) {}
ListControlAccess::ListControlAccess(QComboBox& menu) : myMenu(&menu) {}

const QObject& ListControlAccess::Control() const {
    if (myList)
        return *myList;
    if (myTable)
        return *myTable;
    return *myMenu;
}

QString ListControlAccess::Text() const {
    if (myMenu)
        return myMenu->currentText();
    // For a list or table, the selected text is column 0 of the current row, and currentRow is -1
    // when nothing is selected.
    const int row = ListIndex();
    return row < 0 ? QString() : List(row);
}

int ListControlAccess::ListCount() const {
    if (myList)
        return myList->count();
    if (myTable)
        return myTable->rowCount();
    return myMenu->count();
}

int ListControlAccess::ColumnCount() const {
    return myTable ? myTable->columnCount() : 1;
}

QString ListControlAccess::List(int row) const {
    return Cell(row, 0);
}

QString ListControlAccess::Cell(int row, int column) const {
    if (myTable) {
        const QTableWidgetItem* item = myTable->item(row, column);
        return item ? item->text() : QString();
    }
    // A list or menu has a single column, so any other column reads as empty and is never written.
    if (column != 0)
        return QString();
    if (myList) {
        const QListWidgetItem* item = myList->item(row);
        return item ? item->text() : QString();
    }
    return myMenu->itemText(row);
}

void ListControlAccess::SetCell(int row, int column, const QString& text) {
    if (myTable) {
        // A table cell with no item yet gets a new one, but only inside the current row and column
        // counts; the table takes ownership of that item.
        if (QTableWidgetItem* item = myTable->item(row, column))
            item->setText(text);
        else if (row >= 0 && row < myTable->rowCount() && column >= 0 && column < myTable->columnCount())
            myTable->setItem(row, column, new QTableWidgetItem(text));
        return;
    }
    if (column != 0)
        return;
    if (myList) {
        if (QListWidgetItem* item = myList->item(row))
            item->setText(text);
        // A list row out of range is ignored, because item() returns null for it.
        return;
    }
    if (row >= 0 && row < myMenu->count())
        myMenu->setItemText(row, text);
}

void ListControlAccess::AddRow(const QString& text) {
    if (myList) {
        myList->addItem(text);
    } else if (myTable) {
        const int row = myTable->rowCount();
        myTable->insertRow(row);
        // A table with no columns still gets the new empty row, just without text.
        if (myTable->columnCount() > 0)
            myTable->setItem(row, 0, new QTableWidgetItem(text));
    } else {
        myMenu->addItem(text);
    }
}

int ListControlAccess::ListIndex() const {
    if (myList)
        return myList->currentRow();
    if (myTable)
        return myTable->currentRow();
    return myMenu->currentIndex();
}

void ListControlAccess::SetListIndex(int row) {
    if (myList)
        myList->setCurrentRow(row);
    else if (myTable)
        myTable->setCurrentCell(row, 0);
    else
        myMenu->setCurrentIndex(row);
}
