#pragma once

// A settings or property-list file as Python's plistlib reads it: an independent reader.

#include <QByteArray>
#include <QString>

// The file as JSON text with sorted keys (data as its Base64), or "unreadable: <error>" when
// plistlib refuses it.
QByteArray PlistlibView(const QString& path);
