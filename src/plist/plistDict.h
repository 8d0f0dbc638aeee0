#pragma once

#include "plist/OrderedMap.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <memory>

class plist;
class PlistLineReader;

// One dict or array of a property list. Leaf values are kept as text with a type name
// ("string", "integer", "real", "boolean", "date", "data"); nested dicts and arrays are child
// nodes, listed under the key they stand under. Array elements are keyed "0", "1", ... in order.
//
// No operation throws or fails loudly: a failure sets the error flag and message of the file
// object that owns the tree (when there is one), and many successful operations clear them.
// Nodes are shared: a caller that keeps a node keeps it alive after it is removed from its
// tree; a removed node no longer reaches its old parent or file.
class plistDict {
    friend class plist;

public:
    plistDict();
    ~plistDict();
    plistDict(const plistDict&) = delete;
    plistDict& operator=(const plistDict&) = delete;

    // --- Node tree ---
    // The child node under name; an empty dict child is added when the key is new. Null (with
    // the error "Child exists: ...") when name is already a leaf key.
    std::shared_ptr<plistDict> child(const QString& name);
    // The child node under the decimal text of i (array element i when it is a dict or array).
    std::shared_ptr<plistDict> index(qint32 i) const;
    void AddChild(const QString& name);
    QString GetType(const QString& key) const;
    qint32 count() const;
    bool Exists(const QString& key) const;
    void SetError(bool isError, const QString& message);
    // The file object that owns this node's tree, or null.
    plist* RootClass() const { return rootClass; }
    // The child nodes in the order they were added, and the key of each (same length).
    const QList<std::shared_ptr<plistDict>>& Children() const { return children; }
    const QStringList& ChildrenNames() const { return childrenNames; }

    // --- Reader and writer ---
    // Fills this node from the reader's fields up to the node's end tag. Returns false when the
    // text ends (or nests too deep) before the node's end tag: the node then holds what was read.
    bool Load(PlistLineReader* stream, const QString& name, bool isArray, plistDict* parent, plist* rootClass,
              bool fromFile);
    void Write(QTextStream& stream, qint32 level) const;
    // XML escaping of key and value text: "&", "<", ">", CR and LF become references, so every
    // value stays on one line and reads back exactly (a raw line end inside a value reads as
    // LF, as in every XML reader; only a reference keeps a CR).
    static QString BracketsToCode(const QString& text);
    // Decodes the five XML entities and numeric character references, in one pass.
    static QString CodeToBrackets(const QString& text);

    // --- Typed values ---
    QString GetValue(const QString& key, const QString& defaultValue);
    QString GetValue(const QString& key);
    QString GetString(const QString& key, const QString& defaultValue);
    QString GetString(const QString& key);
    QString GetData(const QString& key, const QString& defaultValue);
    QString GetData(const QString& key);
    qint32 GetInteger(const QString& key, qint32 defaultValue);
    qint32 GetInteger(const QString& key);
    double GetDouble(const QString& key, double defaultValue);
    double GetDouble(const QString& key);
    double GetReal(const QString& key, double defaultValue);
    double GetReal(const QString& key);
    bool GetBoolean(const QString& key, bool defaultValue);
    bool GetBoolean(const QString& key);
    // Dates are held in UTC; an invalid QDateTime stands for "no date".
    QDateTime GetDate(const QString& key, const QDateTime& defaultValue);
    QDateTime GetDate(const QString& key);

    // Setters (and the operations that add keys or strings) refuse what no XML reader could
    // read back: keys and texts holding control characters other than tab, LF and CR, data that
    // is not Base64, and integers outside the signed 64-bit range. The refusal is reported and
    // nothing changes.
    void SetString(const QString& key, const QString& value);
    void SetInteger(const QString& key, double value);
    void SetDouble(const QString& key, double value);
    void SetReal(const QString& key, double value);
    void SetBoolean(const QString& key, bool value);
    void SetDate(const QString& key, const QDateTime& value);
    void SetData(const QString& key, const QString& value);

    // --- Array and dictionary editing ---
    bool AddArray(const QString& name);
    bool CheckArray();
    void AppendString(const QString& value);
    void AppendData(const QString& value);
    void AppendInteger(qint32 value);
    void AppendDouble(double value);
    void AppendBoolean(bool value);
    void AppendDate(const QDateTime& value);
    void AppendDict();
    void AppendArray();
    // On an array, a key of decimal digits removes that element and renumbers the rest; any
    // other key, and any key of a dict, removes that key with its child node.
    void Remove(const QString& key);
    // Removes element i of an array and renumbers the rest.
    void Remove(qint32 i);
    void MoveFirst();
    void MoveNext();
    void MoveLast();
    QString CurrentKey();

    // --- Lists of strings ---
    // Stores strings[first..last] (clamped to the list; first beyond the end starts at 0) as an
    // array of strings under key, replacing what the key held.
    void SetList(const QString& key, const QStringList& strings, qint32 first, qint32 last);
    // Replaces strings with the array of strings under key; with a base other than 0 the list
    // starts with one empty string, so the stored ones count from 1.
    void GetList(const QString& key, QStringList& strings, qint32 base);
    // On an array: appends strings[first..last] as one new array element.
    void AppendList(const QStringList& strings, qint32 first, qint32 last);

    // --- Dump ---
    // This node's lines as property-list text indented by level tabs, with a search mark line
    // ("<search/>" or "<nosearch/>") under every dict key and carriage-return line ends.
    QString DumpText(qint32 level) const;
    // Appends DumpText(level) to the clipboard text.
    void Dump(qint32 level) const;

    // --- Paths, moves and copies ---
    // The node's place in its tree, e.g. ":root:Accounts:0".
    QString AbsolutePath();
    // Copies the entry key of this node into target under newName ("" keeps the key); an
    // array target gets it appended. With move, the entry is then removed here, but only when
    // all of it reached the target. Moving an entry onto itself and copying a dict or array
    // into its own subtree are refused.
    void Move(const QString& key, plistDict* target, bool move, const QString& newName);
    void Move(const QString& key, plistDict* target);
    void Copy(const QString& key, plistDict* target);
    void Rename(const QString& oldKey, const QString& newKey);

    // The text forms of the scalar types.
    static QString IntegerText(double value);
    static QString RealText(double value);
    static QString DateText(const QDateTime& value);
    // A value text read as a number the way numbers are read everywhere here: its leading
    // number, 0 when it starts with none.
    static double ToDouble(const QString& text);
    // A double as a 32-bit integer: truncated, held within range, 0 for not-a-number.
    static qint32 ToInt32(double value);
    // Whether text holds a character that XML 1.0 cannot carry (U+0000-U+0008, U+000B, U+000C,
    // U+000E-U+001F, U+FFFE, U+FFFF, or half of a surrogate pair on its own).
    static bool HasControlCharacter(const QString& text);
    // Whether text, less its blanks and line breaks, is Base64 with its padding.
    static bool IsBase64(const QString& text);

    // Public state.
    OrderedMap<QString> values;
    OrderedMap<QString> types;
    QString name;
    qint32 indexOf = -1;
    bool isArray = false;
    plistDict* parent = nullptr;
    qint32 currentIndex = 0;
    bool eof = false;
    OrderedMap<bool> searched;

protected:
    qint32 CheckType(const QString& key, const QString& type);
    bool TypeOK(const QString& key);
    static QString MakeTwo(qint32 n);

    QList<std::shared_ptr<plistDict>> children;
    QStringList childrenNames;
    // The child under each name (one per name): lookups by key stay constant time, so a long
    // list reads, edits and writes in linear time.
    QHash<QString, std::shared_ptr<plistDict>> childByName;
    plist* rootClass = nullptr;

private:
    // Each false after reporting why: a key with a control character, a text with one.
    bool acceptKey(const QString& key);
    bool acceptText(const QString& key, const QString& text);
    bool acceptTexts(const QString& key, const QStringList& texts);
    bool load(PlistLineReader* stream, int depth);
    // The writer's lines for this node; with marks, a search mark line under every dict key.
    void render(QString& out, qint32 level, bool marks, QChar eol) const;
    void BuildPath(const plistDict* node);
    // The copy step of Move; false (with the reason reported) when the content did not all
    // reach the target.
    bool moveEntry(const QString& key, plistDict* target, bool move, const QString& newName, QString& why);
    bool copyEntry(const QString& key, plistDict* target, const QString& name, QString& why);
    bool copyChildren(plistDict& source, plistDict& target, QString& why);
    std::shared_ptr<plistDict> addNode(const QString& key, bool array);
    void appendLeaf(const QString& type, const QString& value);
    void removeKey(const QString& key);
    void removeElement(qint64 i);
    void removeChildNamed(const QString& key);
    // Cuts the node (and its subtree) loose from its file object.
    void detachFromFile();

    QString path;
};
