/*
 * Sends clipboard text to the system clipboard when the application object is a QGuiApplication.
 * Otherwise the text goes to a process-wide string that Text() returns.
 */
#include "platform/Clipboard.h"

#include "platform/SystemLog.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

namespace {
QString& keptText() {
    static QString text;
    return text;
}
} // namespace

bool Clipboard::IsSystemClipboard() {
    // A plain QCoreApplication, or no application object at all, fails the cast and selects the
    // kept string.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

void Clipboard::SetText(const QString& text) {
    if (IsSystemClipboard()) {
        QGuiApplication::clipboard()->setText(text);
        return;
    }
    keptText() = text;
    SystemLog::Write(SystemLog::LongTime() + QStringLiteral(" Clipboard: no graphical session, ") +
                     QString::number(text.size()) + QStringLiteral(" characters kept in the process"));
}

QString Clipboard::Text() {
    if (IsSystemClipboard())
        return QGuiApplication::clipboard()->text();
    return keptText();
}
