/*
 * Pops a namespace entry's prefix, then its delimiter; a missing element throws inside Guard,
 * stopping there and leaving unread fields empty.
 */
#include "imap/records/NamespaceItem.h"

#include "imap/engine/IMAPModule.h"
#include "imap/records/RecordReader.h"

using IMAPModule::Guard;
using R = RecordReader;

NamespaceItem::NamespaceItem(const IMAPAtomPtr& space) {
    Guard("NamespaceItem.Constructor", [&] {
        myRoot = R::TextOf(R::Take(space));
        myDelimiter = R::TextOf(R::Take(space));
        // Extension data after the delimiter is not read.
    });
}

NamespaceItem::~NamespaceItem() = default;
