#include "imap/records/MailboxStatus.h"

#include "imap/engine/IMAPModule.h"
#include "imap/records/RecordReader.h"

using IMAPModule::Guard;
using R = RecordReader;

MailboxStatus::MailboxStatus(const IMAPAtomPtr& response, const QByteArray& delimiter) {
    static constexpr const char* where = "MailboxStatus.Constructor";
    Guard(where, [&] {
        myPath = R::TextOf(R::Take(response));
        myName = IMAPModule::NameFromPath(myPath, delimiter);
        const IMAPAtomPtr items = R::Take(response);
        // Name and value pairs; an element that names no item here is passed over alone, and
        // its value after it, since neither a number nor a list reads as one of the names.
        while (items->Count() != 0) {
            const QByteArray name = R::TextOf(R::Take(items));
            if (R::SameName(name, "MESSAGES"))
                myCount = R::Int32(R::TextOf(R::Take(items)), where);
            else if (R::SameName(name, "RECENT"))
                myRecent = R::Int32(R::TextOf(R::Take(items)), where);
            else if (R::SameName(name, "UIDNEXT"))
                myUIDNext = R::UInt32(R::TextOf(R::Take(items)), where);
            else if (R::SameName(name, "UIDVALIDITY"))
                myUIDValidity = R::UInt32(R::TextOf(R::Take(items)), where);
            else if (R::SameName(name, "UNSEEN"))
                myUnseen = R::Int32(R::TextOf(R::Take(items)), where);
        }
    });
}

MailboxStatus::~MailboxStatus() = default;
