#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// A map from text keys that enumerates its keys in the order they were first inserted.
// Overwriting a key keeps its place, so an array's elements and a dict's keys are written
// back in the order they were read. Keys compare exactly (letter case counts).
template <typename V> class OrderedMap {
public:
    bool contains(const QString& key) const { return myValues.contains(key); }
    V value(const QString& key, const V& fallback = V()) const { return myValues.value(key, fallback); }

    // Adds the key at the end, or replaces the value of an existing key in its place.
    void insert(const QString& key, const V& value) {
        auto it = myValues.find(key);
        if (it != myValues.end()) {
            *it = value;
            return;
        }
        myValues.insert(key, value);
        myKeys.append(key);
    }

    bool remove(const QString& key) {
        if (!myValues.remove(key))
            return false;
        myKeys.removeAt(myKeys.indexOf(key));
        return true;
    }

    void clear() {
        myKeys.clear();
        myValues.clear();
    }

    qsizetype size() const { return myKeys.size(); }
    bool isEmpty() const { return myKeys.isEmpty(); }
    // The key at a position of the insertion order; the caller keeps 0 <= i < size().
    const QString& keyAt(qsizetype i) const { return myKeys.at(i); }
    const QStringList& keys() const { return myKeys; }

    bool operator==(const OrderedMap& other) const {
        return myKeys == other.myKeys && myValues == other.myValues;
    }

private:
    QStringList myKeys;
    QHash<QString, V> myValues;
};
