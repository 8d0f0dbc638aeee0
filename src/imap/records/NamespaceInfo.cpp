/*
 * Builds the three namespace lists of a NAMESPACE answer by popping, in order, the personal, other
 * users' and shared lists, each holding entries or NIL. Indexed access checks the range and
 * throws, so the Guard around each call logs a bad index and yields its failure value.
 */
#include "imap/records/NamespaceInfo.h"

#include "imap/engine/IMAPErrors.h"
#include "imap/engine/IMAPModule.h"
#include "imap/records/RecordReader.h"

using IMAPModule::Guard;
using R = RecordReader;

namespace {

void ReadList(const IMAPAtomPtr& response, QList<NamespaceItemPtr>& into) {
    const IMAPAtomPtr list = R::Take(response);
    while (list->Count() != 0) // NIL has no children: the list stays empty
        into.append(std::make_shared<NamespaceItem>(R::Take(list)));
}

NamespaceItemPtr At(const QList<NamespaceItemPtr>& items, int index) {
    if (index < 0 || index >= items.size())
        throw OutOfBoundsException();
    return items.at(index);
}

} // namespace

NamespaceInfo::NamespaceInfo(const IMAPAtomPtr& response) {
    // A missing list throws here, so reading stops and the lists after it stay empty.
    Guard("NamespaceInfo.Constructor", [&] {
        ReadList(response, myPersonal);
        ReadList(response, myUser);
        ReadList(response, myGlobal);
    });
}

NamespaceInfo::~NamespaceInfo() = default;

NamespaceItemPtr NamespaceInfo::Personal(int index) const {
    return Guard("NamespaceInfo.Personal", [&] { return At(myPersonal, index); });
}

NamespaceItemPtr NamespaceInfo::User(int index) const {
    return Guard("NamespaceInfo.User", [&] { return At(myUser, index); });
}

NamespaceItemPtr NamespaceInfo::Server(int index) const {
    return Guard("NamespaceInfo.Server", [&] { return At(myGlobal, index); });
}
