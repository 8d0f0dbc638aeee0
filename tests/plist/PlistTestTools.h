#pragma once

#include "plist/PlistLineReader.h"
#include "plist/plistDict.h"
#include "support/RunPython.h"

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

// Python's plistlib as an independent reader: the file's tree in TreeText's outline, or
// "plistlib: <error>" when plistlib refuses the file.
inline QString PlistlibTree(const QString& path) {
    static const char* const script = R"(
import base64, datetime, plistlib, sys
def esc(s): return s.replace('\r', '\\r').replace('\n', '\\n')
def out(node, level):
    ind = '  ' * level
    for k, v in (node.items() if isinstance(node, dict) else enumerate(node)):
        if isinstance(v, dict): print(f'{ind}{k} (dict)'); out(v, level + 1)
        elif isinstance(v, list): print(f'{ind}{k} (array)'); out(v, level + 1)
        elif isinstance(v, bool): print(f'{ind}{k} (boolean) = ' + ('true' if v else 'false'))
        elif isinstance(v, int): print(f'{ind}{k} (integer) = {v}')
        elif isinstance(v, float): print(f'{ind}{k} (real) = {v!r}')
        elif isinstance(v, bytes): print(f'{ind}{k} (data) = ' + base64.b64encode(v).decode())
        elif isinstance(v, datetime.datetime): print(f'{ind}{k} (date) = ' + v.strftime('%Y-%m-%dT%H:%M:%SZ'))
        else: print(f'{ind}{k} (string) = ' + esc(v))
sys.stdout.reconfigure(encoding='utf-8')
try:
    with open(sys.argv[1], 'rb') as f: tree = plistlib.load(f)
except Exception as e:
    print('plistlib: ' + type(e).__name__); sys.exit(0)
out(tree, 0)
)";
    const PythonRun run = RunPython(script, {path});
    if (!run.Ok())
        return QStringLiteral("plistlib did not run: ") + QString::fromUtf8(run.err);
    return QString::fromUtf8(run.out);
}

// Python's plistlib as an independent writer: a dict of strings (key, value) as a binary
// (binary true) or XML property list. True when the file was written.
inline bool PlistlibWrite(const QString& path, const QList<std::pair<QString, QString>>& strings,
                          bool binary) {
    static const char* const script = R"(
import plistlib, sys
args = sys.argv[3:]
tree = dict(zip(args[0::2], args[1::2]))
with open(sys.argv[1], 'wb') as f:
    plistlib.dump(tree, f, fmt=plistlib.FMT_BINARY if sys.argv[2] == 'bin' else plistlib.FMT_XML)
)";
    QStringList args{path, binary ? QStringLiteral("bin") : QStringLiteral("xml")};
    for (const auto& [key, value] : strings)
        args << key << value;
    return RunPython(script, args).Ok();
}

inline QString Fixture(const QString& name) {
    return QStringLiteral(VANTLER_TEST_DATA "/plist/") + name;
}

} // namespace PlistTestTools
