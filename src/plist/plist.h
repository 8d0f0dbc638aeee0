#pragma once

#include "plist/PlistFileWriter.h"
#include "plist/plistDict.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// One property-list file on disk and the tree read from it. The file is read once, when the
// object is made: an XML file directly, a binary one through the converter into an XML copy
// named like it with " temp" after it. The lines before the top "<dict>" are kept and written
// back unchanged. Failures never throw: they leave `error` and `errorMessage` set.
//
// A save writes a complete new file beside the old one and renames it into place, so a crash
// or a full disk leaves the previous file. A file that exists but could not be read is never
// written over. The XML copy of a binary file holds everything the file holds (enciphered
// passwords among it): it is removed once it has been read, and after every save that
// converted it back.
class plist {
public:
    explicit plist(const QString& file);
    plist(const QString& file, const QString& fallback);
    // The same, with the writer that saves put their bytes through.
    plist(const QString& file, const QString& fallback, std::shared_ptr<const PlistFileWriter> writer);
    ~plist();
    plist(const plist&) = delete;
    plist& operator=(const plist&) = delete;

    // Reads the tree from file, or from fallback when file does not exist; saves go to file.
    void Load(const QString& file, const QString& fallback);
    // Writes the whole file (a binary one through its XML copy, which a save that converted
    // it back removes, whatever cleanup says). True when the file was written (the error is
    // then cleared).
    bool Save(bool cleanup = false);
    // Removes the temporary XML copy of a binary file.
    void Cleanup();

    // The header lines kept from the file (up to and including "<dict>").
    const QStringList& Headers() const { return headers; }
    // False when the file exists but could not be read as a property list: saving would lose it.
    bool CanSave() const { return !unreadable; }
    // The file that Save writes (the temporary copy for a binary file).
    const QString& SavePath() const { return savePath; }

    // Shown instead of a message box for every error while `debug` is set; nothing by default.
    using MessageHook = std::function<void(const QString& message)>;
    static void SetDebugMessageHook(MessageHook hook);
    static void ShowDebugMessage(const QString& message);

    // The four lines a new file starts with.
    static QStringList NewFileHeaders();

    // --- Search and dump ---
    // Starts a new search for value texts that contain text; true when one was found, which
    // the found fields then describe. Each value is returned once per search.
    bool Find(const QString& text);
    // The next value of the search under way that contains text; a new text starts a new search
    // (but keeps the found fields until something is found).
    bool FindNext(const QString& text);
    // Marks every value in the node's subtree as not yet returned.
    void ClearSearch(const std::shared_ptr<plistDict>& node);
    // The whole file as property-list text, with a search mark under every dict key and
    // carriage-return line ends.
    QString DumpText() const;
    // Puts DumpText() on the clipboard (in one step).
    void Dump() const;

    std::shared_ptr<plistDict> root;
    bool error = false;
    QString errorMessage;
    // Why the last save did not write the file, in the system's words; empty after a save that did.
    QString saveFailure;
    bool isBinary = false;
    // For a binary file: the file that a save replaces.
    QString org;
    bool debug = false;

    // The value last found by Find or FindNext: its node (null after a Find without a match),
    // key, value text as stored, and type name.
    std::shared_ptr<plistDict> foundDict;
    QString foundKey;
    QString foundValue;
    QString foundType;
    // Kept for users of the store's surface; nothing here reads or sets them.
    bool brk = false;
    bool findingNext = false;
    qint32 untitled = 0;

protected:
    void Report(bool isError, const QString& message);
    // Records a failure to read an existing file: it is reported, logged and kept from saves.
    void ReadFailed(const QString& message);
    bool WriteText(const QString& target, const QByteArray& bytes);

    QString savePath;
    QStringList headers;
    // The file the tree was read from (file or fallback).
    QString source;
    bool unreadable = false;
    std::shared_ptr<const PlistFileWriter> writer;

private:
    // One step of the depth-first search: mode "valueSearch" matches inside value texts,
    // "keySearch" inside key names.
    bool ReadStructure(const std::shared_ptr<plistDict>& node, const QString& text, const QString& mode);

    QString lastSearch;
};
