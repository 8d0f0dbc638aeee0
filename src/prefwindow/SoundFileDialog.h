#pragma once

#include <QString>
#include <functional>

class QWidget;

// The open-file dialog for a sound file of the user's own. It never blocks: the answer comes
// later through done, with the chosen file's path, or an empty text when the user cancelled.
// done is not called when parent goes away first.
class SoundFileDialog {
public:
    using Done = std::function<void(const QString& path)>;
    using Chooser = std::function<void(QWidget* parent, Done done)>;

    static void Open(QWidget* parent, Done done);
    // The file filter the dialog offers.
    static QString NameFilter();

    // Test hook: a stand-in that answers in the dialog's place; an empty function restores the
    // dialog.
    static void SetChooserForTests(Chooser chooser);
};
