#pragma once

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include <QMenu>
class DbusMenuLabels;
class QSystemTrayIcon;

// The program's item in the desktop's tray (StatusNotifierItem or XEmbed, whichever the
// desktop offers): a picture, a short title drawn onto the picture (a tray icon has no text
// of its own) and repeated in the tool tip, and a menu that opens on either mouse button.
class StatusItem : public QObject {
    Q_OBJECT
public:
    explicit StatusItem(QObject* parent = nullptr);
    ~StatusItem() override;

    // Whether a tray host is there now; asked anew on every call, since hosts start late.
    static bool Available();
    // Tests answer the question themselves; an empty function asks the desktop again.
    static void SetAvailabilityForTests(std::function<bool()> answer);

    // A null image gives a drawn envelope, so the item never goes missing.
    void SetImage(const QImage& image);
    void SetTitle(const QString& title);
    QString Title() const { return myTitle; }
    QString ToolTip() const;
    // Not owned; the menu must outlive the item or be cleared first.
    void SetMenu(QMenu* menu);
    QMenu* Menu() const { return myMenu; }
    // Whether the menu goes to the tray host over dbusmenu (a status-notifier host) rather than
    // showing as a Qt menu (an XEmbed tray); its texts are then adapted (DbusMenuLabels).
    bool MenuExported() const;
    // The picture as the tray shows it, title included.
    QImage Rendered() const { return myRendered; }
    // The icon the tray is given: Rendered at whatever size the tray asks for.
    QIcon Icon() const;
    void Show();
    bool IsVisible() const;

    // The drawn stand-in for a missing picture.
    static QImage FallbackImage();
    // The picture with the title's badge (TrayBadge) drawn onto its lower right corner, every
    // character inside the picture (an empty title leaves it as it is).
    static QImage Compose(const QImage& picture, const QString& title);
    // The font the badge text is drawn in: bold, as large as fits.
    static QFont BadgeFont(const QString& text);

private:
    void Refresh();
    void Activated(int reason);

    QSystemTrayIcon* myIcon;
    QImage myImage;
    QImage myRendered;
    QString myTitle;
    QPointer<QMenu> myMenu;
    QPointer<DbusMenuLabels> myLabels;
};
