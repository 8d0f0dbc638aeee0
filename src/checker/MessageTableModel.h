#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

// The rows of a mail window's message list: size, sender name, sender address and subject, each
// row tagged with its message's UID. A row keeps the server's texts; the list shows them as
// ShownText makes them. Rows are added whole and shown in batches, so a listing of
// many messages does not redraw the list once per message.
class MessageTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Row {
        QString size;
        QString name;
        QString address;
        QString subject;
        quint32 uid = 0;
        double bytes = 0; // the size text read back, for sorting
    };

    explicit MessageTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    void SetHeadings(const QStringList& headings);
    // Queues a row; queued rows join the list at the next turn of the event loop or at Flush.
    void AddRow(Row row);
    void Flush();
    void DeleteAllRows();
    // Puts these rows in place of all rows at once, in the order of the last sort if any.
    void ReplaceRows(QList<Row> rows);
    // Removes one row and hands it back (for rows taken out by a deletion).
    Row TakeRow(int row);
    // Puts rows back at the end.
    void RestoreRows(const QList<Row>& rows);
    const Row& At(int row) const { return myRows.at(row); }
    // Sorts again by the column and order of the last sort, if any.
    void Resort();
    // Ascending comparison of two rows by a column: column 0 by size, the others by text.
    static int Compare(const Row& a, const Row& b, int column);

private:
    QList<Row> myRows;
    QList<Row> myPending;
    bool myFlushQueued = false;
    QStringList myHeadings;
    int mySortColumn = -1;
    Qt::SortOrder mySortOrder = Qt::AscendingOrder;
};
