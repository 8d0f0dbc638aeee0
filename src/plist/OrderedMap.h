#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// A map from text keys that enumerates its keys in the order they were first inserted.
// Overwriting a key keeps its place, so an array's elements and a dict's keys are written
// back in the order they were read. Keys compare exactly (letter case counts).
//
// Keys and values stand in lists in their order; walking them in order looks nothing up. A
// small map (most dicts of a settings file) finds a key by comparing the few there are; a
// larger one keeps a table from key to place, so a long list reads and writes in linear
// time. Removing a key costs time linear in the size.
template <typename V> class OrderedMap {
public:
    bool contains(const QString& key) const { return place(key) >= 0; }
    V value(const QString& key, const V& fallback = V()) const {
        const qsizetype at = place(key);
        return at < 0 ? fallback : myValues.at(at);
    }
    // The value under key, or null when there is none (valid until the map changes).
    const V* find(const QString& key) const {
        const qsizetype at = place(key);
        return at < 0 ? nullptr : &myValues.at(at);
    }

    // Adds the key at the end, or replaces the value of an existing key in its place.
    void insert(const QString& key, const V& value) {
        const qsizetype at = place(key);
        if (at >= 0) {
            myValues[at] = value;
            return;
        }
        myKeys.append(key);
        myValues.append(value);
        if (!myPlaces.isEmpty())
            myPlaces.insert(key, myKeys.size() - 1);
        else if (myKeys.size() > kSmall)
            reindex(0);
    }

    bool remove(const QString& key) {
        const qsizetype at = place(key);
        if (at < 0)
            return false;
        myKeys.removeAt(at);
        myValues.removeAt(at);
        if (myKeys.size() <= kSmall) {
            myPlaces.clear();
        } else {
            myPlaces.remove(key);
            reindex(at);
        }
        return true;
    }

    void clear() {
        myKeys.clear();
        myValues.clear();
        myPlaces.clear();
    }

    qsizetype size() const { return myKeys.size(); }
    bool isEmpty() const { return myKeys.isEmpty(); }
    // The key and the value at a position of the insertion order; the caller keeps 0 <= i < size().
    const QString& keyAt(qsizetype i) const { return myKeys.at(i); }
    const V& valueAt(qsizetype i) const { return myValues.at(i); }
    const QStringList& keys() const { return myKeys; }

    bool operator==(const OrderedMap& other) const {
        return myKeys == other.myKeys && myValues == other.myValues;
    }

private:
    static constexpr qsizetype kSmall = 16;

    // The place of key, or -1.
    qsizetype place(const QString& key) const {
        if (myPlaces.isEmpty()) {
            for (qsizetype i = 0; i < myKeys.size(); ++i) {
                if (myKeys.at(i) == key)
                    return i;
            }
            return -1;
        }
        const auto it = myPlaces.constFind(key);
        return it == myPlaces.cend() ? -1 : *it;
    }
    void reindex(qsizetype from) {
        for (qsizetype i = from; i < myKeys.size(); ++i)
            myPlaces.insert(myKeys.at(i), i);
    }

    QStringList myKeys;
    QList<V> myValues;
    QHash<QString, qsizetype> myPlaces; // empty while the map is small
};
