/*
 * Lets the user pick one existing sound file and hands the path to a callback once the non-modal
 * dialog finishes, or an empty string otherwise. A chooser set through SetChooserForTests replaces
 * the dialog entirely and receives the parent and callback.
 */
#include "prefwindow/SoundFileDialog.h"

#include <QFileDialog>
#include <QStringList>

namespace {
SoundFileDialog::Chooser& StandIn() {
    static SoundFileDialog::Chooser chooser;
    return chooser;
}
} // namespace

void SoundFileDialog::Open(QWidget* parent, Done done) {
    // An empty chooser, the default, falls through to the real dialog.
    if (StandIn()) {
        StandIn()(parent, std::move(done));
        return;
    }
    auto* dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(NameFilter());
    // The dialog is a child of parent: it ends with it, and so does this connection.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        const QStringList files = dialog->selectedFiles();
        // A rejected dialog, or one with no selection, yields an empty QString.
        if (result == QDialog::Accepted && !files.isEmpty())
            done(files.first());
        else
            done(QString());
    });
    dialog->open();
}

QString SoundFileDialog::NameFilter() {
    return QStringLiteral("Sound/ (*.mp3 *.wav *.mov *.aac)");
}

void SoundFileDialog::SetChooserForTests(Chooser chooser) {
    StandIn() = std::move(chooser);
}
