/*
 * Collects what SELECT or EXAMINE announces into one record. Parse tells a tagged reply from
 * untagged ones and branches on the key word, taking elements off the response with
 * RecordReader::Take.
 */
#include "imap/records/MailboxInfo.h"

#include "imap/engine/IMAPErrors.h"
#include "imap/engine/IMAPModule.h"
#include "imap/records/RecordReader.h"

using IMAPModule::Guard;
using R = RecordReader;

MailboxInfo::MailboxInfo(const QByteArray& path, const QByteArray& delimiter) : myPath(path) {
    // The leaf name is computed once, here.
    Guard("MailboxInfo.Constructor", [&] { myName = IMAPModule::NameFromPath(path, delimiter); });
}

MailboxInfo::~MailboxInfo() = default;

void MailboxInfo::Parse(const IMAPResponsePtr& response) {
    static constexpr const char* where = "MailboxInfo.Parse";
    Guard(where, [&] {
        if (!response)
            throw NilObjectException(QStringLiteral("no response"));
        if (response->IsTagged()) {
            // Only the tagged reply settles read-only; its bracketed code follows the status word.
            const IMAPAtomPtr code = R::Take(response);
            // The code's first element is its name. Any name other than READ-ONLY sets the flag to
            // false.
            myOnly = R::SameName(R::TextOf(R::Take(code)), "READ-ONLY");
            return;
        }
        const QByteArray key = response->Key();
        if (R::SameName(key, "FLAGS")) {
            myAvailable = std::make_shared<MessageFlags>(R::Take(response)->Fields());
        } else if (R::SameName(key, "EXISTS")) {
            myExists = response->Number();
        } else if (R::SameName(key, "RECENT")) {
            myRecent = response->Number();
        } else if (R::SameName(key, "OK")) {
            const IMAPAtomPtr code = R::Take(response);
            // For an OK, the bracketed code holds a name followed by its value, taken in that
            // order.
            const QByteArray name = R::TextOf(R::Take(code));
            if (R::SameName(name, "UNSEEN"))
                myUnseen = R::Int32(R::TextOf(R::Take(code)), where);
            else if (R::SameName(name, "UIDVALIDITY"))
                myValid = R::UInt32(R::TextOf(R::Take(code)), where);
            else if (R::SameName(name, "UIDNEXT"))
                myNext = R::UInt32(R::TextOf(R::Take(code)), where);
            else if (R::SameName(name, "PERMANENTFLAGS"))
                myPermanent = std::make_shared<MessageFlags>(R::Take(code)->Fields());
        }
    });
}

bool MailboxInfo::NewFlagsAllowed() const {
    // Before any PERMANENTFLAGS response, myPermanent is null and the answer is false.
    return Guard("MailboxInfo.NewFlagsAllowed", [&] { return myPermanent && myPermanent->Contain("\\*"); });
}
