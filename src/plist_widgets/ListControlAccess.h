#pragma once

#include <QString>

class QComboBox;
class QListWidget;
class QObject;
class QTableWidget;

// One face for the three kinds of list the store binds: a one-column list (QListWidget), a
// list of columns (QTableWidget) and a pop-up menu (QComboBox). Rows and columns count from 0;
// a row index of -1 means no row is selected.
class ListControlAccess {
public:
    explicit ListControlAccess(QListWidget& list);
    explicit ListControlAccess(QTableWidget& table);
    explicit ListControlAccess(QComboBox& menu);

    const QObject& Control() const;
    // The text of the selected row (its first column); "" when none is selected.
    QString Text() const;
    int ListCount() const;
    int ColumnCount() const;
    QString List(int row) const;
    QString Cell(int row, int column) const;
    void SetCell(int row, int column, const QString& text);
    // Adds a row at the end with text in its first column.
    void AddRow(const QString& text);
    int ListIndex() const;
    void SetListIndex(int row);

private:
    QListWidget* myList = nullptr;
    QTableWidget* myTable = nullptr;
    QComboBox* myMenu = nullptr;
};
