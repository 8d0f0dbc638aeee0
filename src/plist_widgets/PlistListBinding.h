#pragma once

class plistDict;
class QComboBox;
class QListWidget;
class QTableWidget;
class ListControlAccess;

// Keeps the rows of a list or pop-up menu under a node and puts them back. The entry is keyed
// by the control's name, a full stop and its index, and is a dict: "default" holds the text of
// the selected row when stored, "elements" the rows in order (strings for one column, an array
// of cells per row for more).
class PlistListBinding {
public:
    // Replaces the control's entry with its current rows.
    static void SetListbox(plistDict& node, QListWidget& list);
    static void SetListbox(plistDict& node, QTableWidget& list);
    static void SetPopup(plistDict& node, QComboBox& menu);

    // Adds the stored rows to the control (meant to be empty); a missing entry is first stored
    // from the control. With select, the last row whose text equals the stored "default" is
    // selected; without, the selection stays as it was.
    static void GetListbox(plistDict& node, QListWidget& list, bool select);
    static void GetListbox(plistDict& node, QTableWidget& list, bool select);
    static void GetPopup(plistDict& node, QComboBox& menu, bool select);

    // On an array node: appends one dict element holding the control's entry, so the array
    // keeps its numbering; GetListbox or GetPopup on that element reads it back.
    static void AppendListbox(plistDict& node, QListWidget& list);
    static void AppendListbox(plistDict& node, QTableWidget& list);
    static void AppendPopup(plistDict& node, QComboBox& menu);

private:
    static void store(plistDict& node, const ListControlAccess& list);
    static void restore(plistDict& node, ListControlAccess& list, bool select);
    static void append(plistDict& node, const ListControlAccess& list);
};
