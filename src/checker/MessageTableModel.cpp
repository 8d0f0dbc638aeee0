/*
 * Backs the message list as a flat four-column table whose rows also carry a uid under
 * Qt::UserRole. Added rows wait in myPending and join the table in one insertion on the next
 * event-loop turn, or at once before sorting or restoring. The sort column and order are
 * remembered so ReplaceRows re-sorts, and persistent indexes move with their rows.
 */
#include "checker/MessageTableModel.h"

#include "platform/ShownText.h"

#include <QTimer>
#include <algorithm>

MessageTableModel::MessageTableModel(QObject* parent) : QAbstractTableModel(parent) {}

int MessageTableModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children: only the invisible root reports rows and columns.
    return parent.isValid() ? 0 : static_cast<int>(myRows.size());
}

int MessageTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 4;
}

QVariant MessageTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= myRows.size())
        return {};
    const Row& row = myRows.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case 0:
            return row.size;
        case 1:
            return ShownText::Of(row.name);
        case 2:
            return ShownText::Of(row.address);
        case 3:
            return ShownText::Of(row.subject);
        default:
            return {};
        }
    }
    if (role == Qt::UserRole)
        return row.uid;
    if (role == Qt::TextAlignmentRole && index.column() == 0)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant MessageTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return myHeadings.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

int MessageTableModel::Compare(const Row& a, const Row& b, int column) {
    // The size column orders by the byte count, not by its shown text.
    if (column == 0)
        return a.bytes > b.bytes ? 1 : (a.bytes < b.bytes ? -1 : 0);
    const QString& x = column == 1 ? a.name : (column == 2 ? a.address : a.subject);
    const QString& y = column == 1 ? b.name : (column == 2 ? b.address : b.subject);
    return x.compare(y, Qt::CaseInsensitive);
}

void MessageTableModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column > 3)
        return;
    // Rows still pending are flushed first, so they are sorted with the rest and inserted before
    // the layout change is announced.
    Flush();
    mySortColumn = column;
    mySortOrder = order;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QList<int> order_(myRows.size());
    for (int i = 0; i < order_.size(); ++i)
        order_[i] = i;
    // Stable, so rows that compare equal keep their present order; descending reverses the
    // comparison rather than the result.
    std::stable_sort(order_.begin(), order_.end(), [this, column, order](int a, int b) {
        const int c = Compare(myRows.at(a), myRows.at(b), column);
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    QList<Row> sorted;
    sorted.reserve(myRows.size());
    // newPlace maps an old row to its new one: if sorting gives order_ {2, 0, 1}, old row 2 goes
    // to 0, row 0 to 1 and row 1 to 2.
    QList<int> newPlace(myRows.size());
    for (int i = 0; i < order_.size(); ++i) {
        newPlace[order_[i]] = i;
        sorted.append(std::move(myRows[order_[i]]));
    }
    myRows = std::move(sorted);
    // Selections follow their rows.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after.append(index.isValid() ? this->index(newPlace.value(index.row()), index.column())
                                     : QModelIndex());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void MessageTableModel::Resort() {
    if (mySortColumn >= 0)
        sort(mySortColumn, mySortOrder);
}

void MessageTableModel::SetHeadings(const QStringList& headings) {
    myHeadings = headings;
    emit headerDataChanged(Qt::Horizontal, 0, 3);
}

void MessageTableModel::AddRow(Row row) {
    myPending.append(std::move(row));
    // Many rows added in one turn share one queued Flush and so arrive in one insertion.
    if (!myFlushQueued) {
        myFlushQueued = true;
        QTimer::singleShot(0, this, &MessageTableModel::Flush);
    }
}

void MessageTableModel::Flush() {
    myFlushQueued = false;
    if (myPending.isEmpty())
        return;
    const int first = static_cast<int>(myRows.size());
    beginInsertRows({}, first, first + static_cast<int>(myPending.size()) - 1);
    myRows.append(std::move(myPending));
    myPending = {};
    endInsertRows();
}

void MessageTableModel::DeleteAllRows() {
    beginResetModel();
    myRows.clear();
    // Pending rows are dropped too, else a queued Flush would bring old messages back.
    myPending.clear();
    endResetModel();
}

void MessageTableModel::ReplaceRows(QList<Row> rows) {
    beginResetModel();
    myRows = std::move(rows);
    myPending.clear();
    endResetModel();
    // A reset loses the order, so the rows are sorted again when a sort column is remembered.
    Resort();
}

MessageTableModel::Row MessageTableModel::TakeRow(int row) {
    beginRemoveRows({}, row, row);
    Row taken = myRows.takeAt(row);
    endRemoveRows();
    return taken;
}

void MessageTableModel::RestoreRows(const QList<Row>& rows) {
    for (const Row& row : rows)
        AddRow(row);
    // Flushed at once, so the restored rows are in the table when this returns.
    Flush();
}
