#pragma once

#include "imap/engine/IMAPAtom.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// Small reading steps shared by the records: taking elements that must be there, IMAP names
// compared without regard to case, and numbers read into fields of a fixed width.
class RecordReader {
public:
    // The next child of the element; a missing parent or child throws, so the caller's
    // guard logs it and reading stops there.
    static IMAPAtomPtr Take(const IMAPAtomPtr& from);
    static IMAPAtomPtr Take(IMAPAtom& from);
    // The text of an element that must be there.
    static QByteArray TextOf(const IMAPAtomPtr& atom);
    // The same without a copy, valid while the element lives: for texts only looked at.
    static QByteArrayView ViewOf(const IMAPAtomPtr& atom);

    // IMAP names (flags, attributes, items, keys, codes) ignore letter case.
    static bool SameName(QByteArrayView a, QByteArrayView b);

    // The leading decimal number of a text; 0 when it starts with no digit. A number that
    // does not fit the field is logged under `where` and read as 0.
    static quint32 UInt32(QByteArrayView text, const char* where);
    static qint32 Int32(QByteArrayView text, const char* where);
    // The leading decimal number as a double (message sizes); past 2^53, where a double is no
    // longer exact, it is logged under `where` and read as 0.
    static double Double(QByteArrayView text, const char* where);
    // The same without the log line: nothing when the number does not fit.
    static std::optional<quint32> UInt32(QByteArrayView text);
    static std::optional<double> Double(QByteArrayView text);

    // The last place of `what` in `text` (a mailbox path's delimiter), searched within the view
    // only; -1 when it is not there.
    static qsizetype LastPlace(QByteArrayView text, QByteArrayView what);
};
