#pragma once

#include "plist/PlistLineReader.h"
#include "plist/plistDict.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>
#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// Helpers shared by the property-list tests.
namespace PlistTestTools {

// A readable outline of a tree: one line per key with its type and value, children indented.
inline QString TreeText(const plistDict& node, int level = 0) {
    QString out;
    const QString indent(level * 2, QLatin1Char(' '));
    for (const QString& key : node.types.keys()) {
        const QString type = node.types.value(key);
        out += indent + key + QStringLiteral(" (") + type + QLatin1Char(')');
        if (type == QLatin1String("dict") || type == QLatin1String("array")) {
            out += QLatin1Char('\n');
            for (qsizetype i = 0; i < node.ChildrenNames().size(); ++i) {
                if (node.ChildrenNames().at(i) == key)
                    out += TreeText(*node.Children().at(i), level + 1);
            }
            continue;
        }
        if (!node.values.contains(key)) {
            out += QStringLiteral(" no value\n");
            continue;
        }
        QString value = node.values.value(key);
        value.replace(QLatin1Char('\r'), QLatin1String("\\r"))
            .replace(QLatin1Char('\n'), QLatin1String("\\n"));
        out += QStringLiteral(" = ") + value + QLatin1Char('\n');
    }
    return out;
}

// Reads a body (the lines after the top "<dict>") into a fresh top node.
struct Body {
    std::shared_ptr<plistDict> root = std::make_shared<plistDict>();
    bool complete = false;
    QString text() const { return TreeText(*root); }
};

inline Body ReadBody(const QByteArray& body) {
    Body b;
    PlistLineReader reader(body);
    b.complete = b.root->Load(&reader, QStringLiteral("root"), false, nullptr, nullptr, true);
    return b;
}

inline QByteArray ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

inline QString Fixture(const QString& name) {
    return QStringLiteral(VANTLER_TEST_DATA "/plist/") + name;
}

} // namespace PlistTestTools
