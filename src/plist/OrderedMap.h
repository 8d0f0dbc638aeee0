#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// A map from text keys that enumerates its keys in the order they were first inserted.
// Overwriting a key keeps its place, so an array's elements and a dict's keys are written
// back in the order they were read. Keys compare exactly (letter case counts). Keys and values
// stand in lists in their order, with a table from key to place: a lookup hashes the key once,
// and walking in order hashes nothing. Removing a key costs time linear in the size.
template <typename V> class OrderedMap {
public:
    bool contains(const QString& key) const { return myPlaces.contains(key); }
    V value(const QString& key, const V& fallback = V()) const {
        const auto it = myPlaces.constFind(key);
        return it == myPlaces.cend() ? fallback : myValues.at(*it);
    }
    // The value under key, or null when there is none.
    const V* find(const QString& key) const {
        const auto it = myPlaces.constFind(key);
        return it == myPlaces.cend() ? nullptr : &myValues.at(*it);
    }

    // Adds the key at the end, or replaces the value of an existing key in its place.
    void insert(const QString& key, const V& value) {
        const qsizetype before = myPlaces.size();
        qsizetype& place = myPlaces[key];
        if (myPlaces.size() == before) {
            myValues[place] = value;
            return;
        }
        place = myKeys.size();
        myKeys.append(key);
        myValues.append(value);
    }

    bool remove(const QString& key) {
        const auto it = myPlaces.constFind(key);
        if (it == myPlaces.cend())
            return false;
        const qsizetype place = *it;
        myPlaces.erase(it);
        myKeys.removeAt(place);
        myValues.removeAt(place);
        for (qsizetype i = place; i < myKeys.size(); ++i)
            myPlaces[myKeys.at(i)] = i;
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
    QStringList myKeys;
    QList<V> myValues;
    QHash<QString, qsizetype> myPlaces;
};
