#pragma once

#include "imap/engine/IMAPAtom.h"
#include "imap/records/NamespaceItem.h"

#include <QList>
#include <memory>

class NamespaceInfo;
using NamespaceInfoPtr = std::shared_ptr<NamespaceInfo>;

// The answer to NAMESPACE: personal, other users' and shared namespaces, each in the order sent.
class NamespaceInfo {
public:
    // The response with its key word taken off.
    explicit NamespaceInfo(const IMAPAtomPtr& response);
    ~NamespaceInfo();
    NamespaceInfo(const NamespaceInfo&) = delete;
    NamespaceInfo& operator=(const NamespaceInfo&) = delete;

    const QList<NamespaceItemPtr>& Personal() const { return myPersonal; }
    const QList<NamespaceItemPtr>& User() const { return myUser; }
    const QList<NamespaceItemPtr>& Server() const { return myGlobal; }
    // nullptr and a log line outside the range.
    NamespaceItemPtr Personal(int index) const;
    NamespaceItemPtr User(int index) const;
    NamespaceItemPtr Server(int index) const;

private:
    QList<NamespaceItemPtr> myGlobal;
    QList<NamespaceItemPtr> myUser;
    QList<NamespaceItemPtr> myPersonal;
};
