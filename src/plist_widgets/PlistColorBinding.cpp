/*
 * Converts colours to and from six uppercase hex digits kept as a string value. Reading splits the
 * text into three pairs, and each bad pair is logged and read as 0.
 */
#include "plist_widgets/PlistColorBinding.h"

#include "platform/SystemLog.h"
#include "plist/plistDict.h"

namespace {
const QString kString = QStringLiteral("string");

// One colour component from two hexadecimal digits; 0 (with a log line) when they are not.
int component(const QString& digits, const QString& key, const QString& text) {
    bool ok = false;
    const int value = digits.toInt(&ok, 16);
    if (ok && digits.size() == 2 && value >= 0)
        return value;
    SystemLog::Write(SystemLog::LongTime() + QStringLiteral(" plist error: colour ") + key +
                     QStringLiteral(" is not six hexadecimal digits: ") + text.left(40));
    return 0;
}
} // namespace

QString PlistColorBinding::ColorText(const QColor& color) {
    const QColor rgb = color.toRgb();
    // Each channel is padded to two digits, so (10, 255, 0) becomes "0AFF00".
    auto pair = [](int v) { return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper(); };
    return pair(rgb.red()) + pair(rgb.green()) + pair(rgb.blue());
}

void PlistColorBinding::SetColor(plistDict& node, const QString& key, const QColor& color) {
    // Checked before the store, because SetString leaves a key of another type untouched; only an
    // accepted write resets indexOf to -1.
    const bool accepted = !node.Exists(key) || node.GetType(key) == kString;
    node.SetString(key, ColorText(color)); // refuses, with the mismatch error, a key of another type
    if (accepted)
        node.indexOf = -1;
}

QColor PlistColorBinding::GetColor(plistDict& node, const QString& key, const QColor& defaultColor) {
    // A missing key is stored with the default first, so the parse below reads that default back.
    if (!node.Exists(key))
        SetColor(node, key, defaultColor);
    const QString type = node.GetType(key);
    if (type != kString) {
        node.SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a ") + type);
        return QColor(0, 0, 0);
    }
    const QString t = node.GetValue(key);
    const int red = component(t.mid(0, 2), key, t);
    const int green = component(t.mid(2, 2), key, t);
    const int blue = component(t.right(2), key, t);
    return QColor(red, green, blue);
}

QColor PlistColorBinding::GetColor(plistDict& node, const QString& key) {
    return GetColor(node, key, QColor(0, 0, 0));
}

void PlistColorBinding::AppendColor(plistDict& node, const QColor& color) {
    node.AppendString(ColorText(color)); // refuses on a dict node
}
