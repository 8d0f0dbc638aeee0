#pragma once

#include <QDateTime>
#include <QStringList>

// Collects the system log's lines for the lifetime of the object, with the clock fixed
// at 2026-12-12 09:08:07 local time so lines can be compared exactly.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& lines() const { return myLines; }
    void clear() { myLines.clear(); }
    // The long time text that every captured line starts with.
    static QString fixedTime();
    // Lines with that time prefix taken off.
    QStringList bodies() const;
    bool contains(const QString& fragment) const;

private:
    QStringList myLines;
};
