// Untagged responses and continuations: each goes, by its key and the operation key, to a
// field of the connection, a record, or an event.

#include "imap/engine/IMAPModule.h"
#include "imap/engine/IMAPSocket.h"

using IMAPModule::Guard;

namespace {

// The text of the next element, taken off; a missing element fails the caller's step.
QByteArray popText(IMAPAtom& atom) {
    const IMAPAtomPtr next = atom.Pop();
    if (!next)
        throw NilObjectException();
    return next->Text();
}

} // namespace

void IMAPSocket::HandleUntagged(const IMAPResponsePtr& response) {
    Guard("IMAPSocket.HandleUntagged", [&] {
        const QByteArray key = response->Key().toUpper();

        // Step 1: by the response's key.
        if (key == "OK") {
            if (myStatus.isEmpty())
                LoginStart(response);
        } else if (key == "PREAUTH") {
            if (myStatus.isEmpty())
                PreauthStart(response);
        } else if (key == "CAPABILITY") {
            myCapabilities.clear();
            LearnCapabilities(*response, -1);
            myCapabilitiesKnown = true;
        } else if (key == "LIST") {
            if (myStatus == "LOGIN") {
                response->Skip(); // the attribute list
                myDelimiter = popText(*response);
                myRoot = popText(*response);
            }
        } else if (key == "NAMESPACE") {
            mySpaces = std::make_shared<NamespaceInfo>(response);
        }

        // Step 2: by the operation key, with what step 1 left of the response.
        if (myStatus == "LOGIN" && response->IsContinuation())
            ProcessLogin(response);
    });
}

// Reads capability names into myCapabilities. from < 0: the response's remaining elements are
// the names (an untagged CAPABILITY); otherwise the element at that index, when it is a
// bracketed CAPABILITY code, holds them (a greeting). Nothing is taken off the response.
void IMAPSocket::LearnCapabilities(IMAPAtom& atom, int from) {
    const QList<IMAPAtomPtr>* names = &atom.Children();
    qsizetype first = 0;
    if (from >= 0) {
        if (from >= atom.Children().size())
            return;
        const IMAPAtomPtr code = atom.Children().at(from);
        if (!code || code->kind() != IMAPAtom::Kind::Section || code->Children().isEmpty() ||
            code->Children().first()->Text().toUpper() != "CAPABILITY")
            return;
        names = &code->Children();
        first = 1;
        myCapabilities.clear();
        myCapabilitiesKnown = true;
    }
    for (qsizetype i = first; i < names->size(); ++i) {
        const QByteArray name = names->at(i) ? names->at(i)->Text().toUpper() : QByteArray();
        if (!name.isEmpty() && !myCapabilities.contains(name))
            myCapabilities.append(name);
    }
}

bool IMAPSocket::HasCapability(const QByteArray& name) const {
    return myCapabilities.contains(name);
}
