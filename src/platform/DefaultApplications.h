#pragma once

#include <QString>
#include <QStringList>

// The desktop's choice of applications for a MIME type (mimeapps.list in the XDG config and
// data folders, then the installed applications' mimeinfo.cache), as desktop-entry files.
class DefaultApplications {
public:
    // Candidate desktop-entry files for the types (a type, then its parents), best first: defaults, then
    // added associations, then the installed applications that declare it; removed associations and entries
    // that are not installed are left out.
    static QStringList For(const QStringList& mimeTypes);
    // The desktop file of a desktop id ("org.example.Mail.desktop", "kde-mail.desktop" for
    // kde/mail.desktop) in the applications folders; empty when none.
    static QString FindEntry(const QString& desktopId);
};
