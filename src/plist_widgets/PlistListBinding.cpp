/*
 * Saves a list, table or pop-up menu as a child dict under name.index, holding the selected text
 * under "default" and the rows in an "elements" array, and rebuilds controls from that dict. A
 * table with more than one column stores each row as an inner array of cell strings. append adds
 * one such dict per call to an array node.
 */
#include "plist_widgets/PlistListBinding.h"

#include "plist/plistDict.h"
#include "plist_widgets/ControlName.h"
#include "plist_widgets/ListControlAccess.h"

namespace {
const QString kDefault = QStringLiteral("default");
const QString kElements = QStringLiteral("elements");
} // namespace

void PlistListBinding::SetListbox(plistDict& node, QListWidget& list) {
    store(node, ListControlAccess(list));
}
void PlistListBinding::SetListbox(plistDict& node, QTableWidget& list) {
    store(node, ListControlAccess(list));
}
void PlistListBinding::SetPopup(plistDict& node, QComboBox& menu) {
    store(node, ListControlAccess(menu));
}

void PlistListBinding::GetListbox(plistDict& node, QListWidget& list, bool select) {
    ListControlAccess access(list);
    restore(node, access, select);
}
void PlistListBinding::GetListbox(plistDict& node, QTableWidget& list, bool select) {
    ListControlAccess access(list);
    restore(node, access, select);
}
void PlistListBinding::GetPopup(plistDict& node, QComboBox& menu, bool select) {
    ListControlAccess access(menu);
    restore(node, access, select);
}

void PlistListBinding::AppendListbox(plistDict& node, QListWidget& list) {
    append(node, ListControlAccess(list));
}
void PlistListBinding::AppendListbox(plistDict& node, QTableWidget& list) {
    append(node, ListControlAccess(list));
}
void PlistListBinding::AppendPopup(plistDict& node, QComboBox& menu) {
    append(node, ListControlAccess(menu));
}

void PlistListBinding::store(plistDict& node, const ListControlAccess& list) {
    const QString key = ControlName::ListKey(list.Control());
    // The old entry is removed first, so each store replaces the saved rows instead of merging
    // with them.
    if (node.Exists(key))
        node.Remove(key);
    node.AddChild(key);
    node.searched.insert(key, false);
    const auto entry = node.child(key);
    if (!entry)
        return;
    entry->SetString(kDefault, list.Text());
    if (!entry->AddArray(kElements))
        return;
    const auto elements = entry->child(kElements);
    if (!elements)
        return;
    const int columns = list.ColumnCount();
    for (int row = 0; row < list.ListCount(); ++row) {
        // With more than one column, row r becomes element r holding one string per column; a
        // one-column control stores plain strings, e.g. ["a", "b"].
        if (columns > 1) {
            elements->AppendArray();
            // index(row) finds the array just appended, because elements starts empty and gains
            // one element per row.
            const auto cells = elements->index(row);
            if (!cells)
                continue;
            for (int column = 0; column < columns; ++column)
                cells->AppendString(list.Cell(row, column));
        } else {
            elements->AppendString(list.List(row));
        }
    }
}

void PlistListBinding::restore(plistDict& node, ListControlAccess& list, bool select) {
    const QString key = ControlName::ListKey(list.Control());
    // A control with no saved entry is stored first, so the reading below always has an entry to
    // work from.
    if (!node.Exists(key))
        store(node, list);
    const auto entry = node.child(key);
    if (!entry)
        return;
    const QString wanted = entry->GetString(kDefault);
    const auto elements = entry->child(kElements);
    if (!elements)
        return;

    // A pop-up menu selects its first row by itself; the selection is set once at the end.
    const int before = list.ListIndex();
    int chosen = -1;
    const int columns = list.ColumnCount();
    const qint32 n = elements->count();
    for (qint32 i = 0; i < n; ++i) {
        // Rows go after what the control holds, so cells are set on the row just added.
        if (columns < 2) {
            // Plain elements are read by their decimal key, so element 2 is GetString("2").
            const QString text = elements->GetString(QString::number(i));
            list.AddRow(text);
            if (select && text == wanted)
                chosen = list.ListCount() - 1;
            continue;
        }
        // Each table row starts empty and is filled up to the smaller of the stored and shown
        // column counts: extra stored cells are dropped and missing ones stay blank.
        list.AddRow(QString());
        const int row = list.ListCount() - 1;
        const auto cells = elements->index(i);
        if (!cells)
            continue; // a row stored as a plain value stays empty
        const qint32 stored = cells->count();
        for (qint32 column = 0; column < stored && column < columns; ++column)
            list.SetCell(row, column, cells->GetString(QString::number(column)));
        // Matching compares column 0 with the saved default, as Text() does; when rows repeat, the
        // last match wins.
        if (select && list.List(row) == wanted)
            chosen = row;
    }
    // With no match, or with select false, the earlier index is put back, e.g. an empty menu
    // (index -1) that selected its first added row returns to -1.
    const int now = chosen >= 0 ? chosen : before;
    if (list.ListIndex() != now)
        list.SetListIndex(now);
}

void PlistListBinding::append(plistDict& node, const ListControlAccess& list) {
    if (!node.CheckArray())
        return;
    node.AppendDict();
    // The dict just appended is the last element, count() - 1, and store fills it with the
    // control's entry.
    const auto element = node.index(node.count() - 1);
    if (element)
        store(*element, list);
}
