#pragma once

#include "platform/ProjectSounds.h"
#include "platform/ResourceFolder.h"
#include "platform/TextTable.h"
#include "prefwindow/PrefWindow.h"
#include "prefwindow/SoundFileDialog.h"
#include "settings/MyPref.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

// A preferences window on a private configuration folder, with a recording sound player and a
// stand-in for the sound-file dialog.
class PrefWindowTest : public testing::Test {
public:
    static void SetUpTestSuite() {
        // As in the program: closing the last window must not end the event loops.
        QApplication::setQuitOnLastWindowClosed(false);
        config = new QTemporaryDir;
        sounds = new QTemporaryDir;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config->path()));
        // A resources folder with twelve tiny WAVE files in place of the project sounds.
        for (int n = 1; n <= 12; ++n) {
            QFile file(sounds->filePath(ProjectSounds::FileName(n)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("RIFF\x24\0\0\0WAVE", 12));
        }
    }
    static void TearDownTestSuite() {
        delete config;
        delete sounds;
    }

protected:
    void SetUp() override {
        QFile::remove(MyPref::SettingsFile());
        MyPref::ReadPreferences();
        MyPref::Accounts.clear();
        MyPref::Alerts.clear();
        ProjectSounds::ResetForTests();
        ResourceFolder::SetPathForTests(sounds->path());
        ProjectSounds::SetPlayerForTests(
            [this](const QString& path) { played << QFileInfo(path).fileName(); });
        SoundFileDialog::SetChooserForTests([this](QWidget*, SoundFileDialog::Done done) {
            ++dialogs;
            pendingDialog = std::move(done);
        });
    }
    void TearDown() override {
        delete window.data();
        ProjectSounds::SetPlayerForTests({});
        ResourceFolder::SetPathForTests({});
        SoundFileDialog::SetChooserForTests({});
        TextTable::SetFolderForTests({});
        TextTable::SetLanguagesForTests({});
    }

    PrefWindow* Open() {
        window = PrefWindow::Instance();
        return window;
    }
    // Whether the window has gone. A closed window is deleted later, by the event loop the
    // program runs; a test runs no such loop, so the deletion is carried out here.
    bool Gone() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
    }
    // A row chosen by the user, as the list of the combo box reports it.
    static void Choose(QComboBox* box, int row) {
        box->setCurrentIndex(row);
        emit box->activated(row);
    }
    // The stand-in dialog answers: a path, or "" for a cancel.
    void AnswerDialog(const QString& path) {
        ASSERT_TRUE(pendingDialog);
        auto done = std::move(pendingDialog);
        pendingDialog = nullptr;
        done(path);
    }
    QStringList Messages() const {
        QStringList texts;
        if (window) {
            for (const QMessageBox* box : window->findChildren<QMessageBox*>()) {
                if (box->isVisible())
                    texts << box->text();
            }
        }
        return texts;
    }

    static inline QTemporaryDir* config = nullptr;
    static inline QTemporaryDir* sounds = nullptr;
    QPointer<PrefWindow> window;
    QStringList played;
    int dialogs = 0;
    SoundFileDialog::Done pendingDialog;
};
