/*
 * Loads one property-list file into a plistDict tree and writes it back. Load resets every piece
 * of state, removes temporary files of interrupted runs, reads the bytes (through an XML copy made
 * by the converter when the file is binary), converts them to UTF-8, keeps the lines up to the top
 * "<dict>" as headers and hands the reader to the root node for the rest. Save writes headers, the
 * rendered tree and the closing tags through the writer, then converts the copy back when the file
 * is binary. Outcomes go to error and errorMessage through Report; a read failure also sets
 * unreadable, which blocks every later save. Find and FindNext walk the tree depth first, using
 * each node's searched flags to return each value once.
 */
#include "plist/plist.h"

#include "platform/Clipboard.h"
#include "platform/PlistConverter.h"
#include "platform/SystemLog.h"
#include "plist/PlistEncoding.h"
#include "plist/PlistLineReader.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {
// A function-local static: made on first use and shared by every plist object.
plist::MessageHook& messageHook() {
    static plist::MessageHook hook;
    return hook;
}

void logLine(const QString& text) {
    SystemLog::Write(SystemLog::LongTime() + QStringLiteral(" plist error: ") + text);
}

// An empty path stays empty; any other is made absolute, so leftover cleanup and the name of the
// binary copy refer to the real directory.
QString absolute(const QString& path) {
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}
} // namespace

plist::plist(const QString& file) : plist(file, file) {}

plist::plist(const QString& file, const QString& fallback)
    : plist(file, fallback, std::make_shared<PlistFileWriter>()) {}

plist::plist(const QString& file, const QString& fallback, std::shared_ptr<const PlistFileWriter> writer)
    : writer(writer ? std::move(writer) : std::make_shared<PlistFileWriter>()) {
    Load(file, fallback);
}

plist::~plist() {
    // Nodes that callers still hold must not report into a file object that is gone.
    if (root)
        root->detachFromFile();
}

void plist::SetDebugMessageHook(MessageHook hook) {
    messageHook() = std::move(hook);
}

void plist::ShowDebugMessage(const QString& message) {
    // An empty std::function tests false: nothing is shown until a hook is set.
    if (messageHook())
        messageHook()(message);
}

QStringList plist::NewFileHeaders() {
    return {QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
            QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"),
            QStringLiteral("<plist version=\"1.0\">"), QStringLiteral("<dict>")};
}

void plist::Report(bool isError, const QString& message) {
    // Each report overwrites the last, so a success call clears an earlier error.
    error = isError;
    errorMessage = message;
    if (isError && debug)
        ShowDebugMessage(message);
}

void plist::ReadFailed(const QString& message) {
    unreadable = true;
    Report(true, message);
}

void plist::Load(const QString& file, const QString& fallback) {
    // The old tree is cut loose before the new root replaces it, since nodes of it may still be
    // held elsewhere.
    if (root)
        root->detachFromFile();
    root = std::make_shared<plistDict>();
    headers.clear();
    isBinary = false;
    org.clear();
    unreadable = false;
    Report(false, QString());

    savePath = absolute(file);
    // The fallback is read only when file does not exist, while saves still go to file: a missing
    // file with an existing fallback is read from the fallback, and the first save creates file.
    source = absolute(QFileInfo::exists(file) ? file : fallback);

    // Saves and conversions interrupted by a crash or a kill leave their temporary files beside
    // the file and its XML copy; they are ours, and would otherwise pile up.
    const QString copySuffix = QStringLiteral(" temp");
    // Both kinds of leftovers are counted together so that one log line reports them.
    const auto removeLeftovers = [](const QString& path) {
        return PlistConverter::RemoveLeftovers(path) + PlistFileWriter::RemoveLeftovers(path);
    };
    // Checked beside the save target, beside the " temp" copy of the source, and beside the copy
    // of the save target when the two paths differ.
    int leftovers = removeLeftovers(savePath) + removeLeftovers(source + copySuffix);
    if (source != savePath)
        leftovers += removeLeftovers(savePath + copySuffix);
    if (leftovers > 0)
        SystemLog::Write(SystemLog::LongTime() +
                         QStringLiteral(" plist: removed %1 temporary files of interrupted "
                                        "conversions beside ")
                             .arg(leftovers) +
                         savePath);

    // Starts the tree of a file that has nothing to give: four new header lines, empty root.
    auto startEmpty = [this] {
        // startEmpty leaves unreadable as it is: the paths that call ReadFailed after it block
        // saves, while a missing or empty file may still be written.
        headers = NewFileHeaders();
        // With fromFile false the root only gets its name and owner; nothing is read.
        root->Load(nullptr, QStringLiteral("root"), false, nullptr, this, false);
    };

    // Reported but not marked unreadable, so a save creates the file.
    if (!QFileInfo::exists(source)) {
        Report(true, source + QStringLiteral(" does not exist"));
        startEmpty();
        return;
    }

    QByteArray bytes;
    {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)) {
            startEmpty();
            ReadFailed(QStringLiteral("Could not open file for reading: ") + source);
            logLine(errorMessage + QStringLiteral(" (") + in.errorString() + QLatin1Char(')'));
            return;
        }
        bytes = in.readAll();
        // readAll can stop part way; checking the error keeps a truncated read from being taken as
        // the whole file.
        if (in.error() != QFileDevice::NoError) {
            startEmpty();
            ReadFailed(QStringLiteral("Could not open file for reading: ") + source);
            logLine(errorMessage + QStringLiteral(" (") + in.errorString() + QLatin1Char(')'));
            return;
        }
    }

    if (PlistConverter::IsBinary(bytes)) {
        isBinary = true;
        org = savePath;
        // org keeps the real target; saves now go to the XML copy beside the source, and any old
        // copy is removed first so the converter writes a fresh one.
        savePath = source + QStringLiteral(" temp");
        if (QFileInfo::exists(savePath))
            QFile::remove(savePath);
        QString why;
        if (!PlistConverter::Convert(source, savePath, PlistConverter::Format::Xml, &why)) {
            startEmpty();
            ReadFailed(QStringLiteral("Could not convert ") + source);
            logLine(errorMessage + QStringLiteral(" (") + why + QLatin1Char(')'));
            return;
        }
        QFile copy(savePath);
        if (!copy.open(QIODevice::ReadOnly)) {
            startEmpty();
            ReadFailed(QStringLiteral("Could not open file for reading: ") + savePath);
            logLine(errorMessage);
            return;
        }
        bytes = copy.readAll();
        copy.close();
        Cleanup(); // read: the tree holds it now
    }

    // trimmed(), so a file of only blanks and line breaks counts as empty.
    if (bytes.trimmed().isEmpty()) {
        // Nothing in it to lose: reported, but a save may write a new file in its place.
        startEmpty();
        Report(true, QStringLiteral("Not a plist file"));
        logLine(errorMessage + QStringLiteral(": ") + source + QStringLiteral(" is empty"));
        return;
    }

    {
        QByteArray utf8;
        QString why;
        if (!PlistEncoding::ToUtf8(bytes, utf8, why)) {
            const QByteArray declared = PlistEncoding::Declared(bytes);
            startEmpty();
            // No declaration reads as UTF-8, a recognised name is shown as it is, and any other
            // declared bytes get a generic wording rather than being put into the message.
            ReadFailed(QStringLiteral("Could not read ") + source + QStringLiteral(" as ") +
                       (declared.isEmpty()                        ? QStringLiteral("UTF-8")
                        : PlistEncoding::IsEncodingName(declared) ? QString::fromLatin1(declared)
                                                                  : QStringLiteral("its declared encoding")));
            logLine(errorMessage + QStringLiteral(": ") + why);
            return;
        }
        bytes = utf8;
    }

    // The converter writes a CR of a value raw into the copy of a binary file; there it is one.
    PlistLineReader reader(bytes, isBinary ? PlistLineReader::LineEnds::Raw : PlistLineReader::LineEnds::Xml);
    bool found = false;
    bool emptyRoot = false;
    // Only a line exactly "<dict>" or "<dict/>", with no blanks around it, ends the header; a file
    // without one is refused as not a plist and marked unreadable.
    while (!reader.AtEnd()) {
        const QString line = reader.ReadLine();
        // Other tools write an empty top dict as "<dict/>"; it is kept as an open "<dict>" line
        // so that the tree written after it is closed by the "</dict>" a save adds.
        if (line == QLatin1String("<dict/>")) {
            headers.append(QStringLiteral("<dict>"));
            found = emptyRoot = true;
            break;
        }
        headers.append(line);
        if (line == QLatin1String("<dict>")) {
            found = true;
            break;
        }
    }
    if (!found) {
        ReadFailed(QStringLiteral("Not a plist file"));
        logLine(errorMessage + QStringLiteral(": ") + source);
        return;
    }
    // False when the fields run out before the closing "</dict>" or nesting is too deep; what was
    // read stays in the tree, but the file is marked unreadable so that a save cannot cut it
    // short.
    if (!root->Load(&reader, QStringLiteral("root"), false, nullptr, this, !emptyRoot)) {
        ReadFailed(QStringLiteral("Not a complete plist file: ") + source);
        logLine(errorMessage);
    }
}

bool plist::WriteText(const QString& target, const QByteArray& bytes) {
    // It holds the enciphered passwords: only the user may read a new file. An existing file
    // keeps its mode.
    QString why;
    // The writer's result decides the message; only Written returns true, and both failures keep
    // the system's reason in saveFailure.
    switch (writer->Write(target, bytes, QFileDevice::ReadOwner | QFileDevice::WriteOwner, why)) {
    case PlistFileWriter::Result::Written:
        return true;
    case PlistFileWriter::Result::NotOpened:
        saveFailure = why;
        Report(true, QStringLiteral("Could not open file for saving"));
        logLine(errorMessage + QStringLiteral(": ") + target + QStringLiteral(" (") + why + QLatin1Char(')'));
        return false;
    // Falls through to the common write-failure report after the switch.
    case PlistFileWriter::Result::NotWritten:
        break;
    }
    saveFailure = why;
    Report(true, QStringLiteral("Could not write file: ") + target);
    logLine(errorMessage + QStringLiteral(" (") + why + QLatin1Char(')'));
    return false;
}

bool plist::Save(bool cleanup) {
    saveFailure.clear();
    // A file that exists but could not be read is never written over, so nothing in it is lost.
    if (unreadable) {
        saveFailure = source + QStringLiteral(" could not be read");
        Report(true, QStringLiteral("Not saved: ") + source + QStringLiteral(" could not be read"));
        logLine(errorMessage);
        return false;
    }
    QByteArray bytes;
    {
        // The stream lives in its own block so that its destructor flushes everything into bytes
        // before they are written.
        QTextStream out(&bytes, QIODevice::WriteOnly);
        for (const QString& line : headers)
            out << line << '\n';
        // Level 1 indents the root's entries one tab under the "<dict>" header line.
        root->Write(out, 1);
        // These close the "<dict>" and "<plist>" that the header lines opened.
        out << "</dict>\n</plist>\n";
    }
    if (!WriteText(savePath, bytes))
        return false;
    if (isBinary) {
        QString why;
        // The XML copy is converted over the original binary file.
        if (!PlistConverter::Convert(savePath, org, PlistConverter::Format::Binary, &why)) {
            // The new content stays in the XML copy; the binary file keeps the old.
            saveFailure = why;
            Report(true, QStringLiteral("Could not convert ") + savePath);
            logLine(errorMessage + QStringLiteral(" (") + why + QLatin1Char(')'));
            return false;
        }
        // The binary file holds it now; the copy would only leave the passwords lying about.
        Cleanup();
    }
    // The error is cleared only once every step has succeeded.
    Report(false, QString());
    if (cleanup)
        Cleanup();
    return true;
}

void plist::Cleanup() {
    // Only a binary file has a separate copy; for an XML file savePath is the file itself and must
    // stay.
    if (isBinary && !savePath.isEmpty())
        QFile::remove(savePath);
}

// --- Search and dump ---

bool plist::Find(const QString& text) {
    // A new search clears the last result and every mark, so values returned before can be found
    // again.
    foundDict.reset();
    foundKey.clear();
    foundValue.clear();
    foundType.clear();
    ClearSearch(root);
    lastSearch = text;
    return ReadStructure(root, text, QStringLiteral("valueSearch"));
}

bool plist::FindNext(const QString& text) {
    // The same text continues the search: values already marked are passed over. A different text
    // clears the marks but leaves the found fields until something matches.
    if (text != lastSearch) {
        ClearSearch(root);
        lastSearch = text;
    }
    return ReadStructure(root, text, QStringLiteral("valueSearch"));
}

void plist::ClearSearch(const std::shared_ptr<plistDict>& node) {
    if (!node)
        return;
    node->MoveFirst();
    // CurrentKey sets eof when the node has no entries, so an empty node ends the loop at once.
    while (!node->eof) {
        const QString key = node->CurrentKey();
        if (node->eof)
            break;
        const QString type = node->GetType(key);
        // Containers are walked into; only leaf keys carry a mark.
        if (type == QLatin1String("dict") || type == QLatin1String("array"))
            ClearSearch(node->child(key));
        else
            node->searched.insert(key, false);
        node->MoveNext();
    }
}

bool plist::ReadStructure(const std::shared_ptr<plistDict>& node, const QString& text, const QString& mode) {
    if (!node)
        return false;
    node->MoveFirst();
    while (!node->eof) {
        const QString key = node->CurrentKey();
        if (node->eof)
            break; // a node without keys
        const QString type = node->GetType(key);
        if (type == QLatin1String("dict") || type == QLatin1String("array")) {
            if (ReadStructure(node->child(key), text, mode))
                return true;
        } else {
            const QString value = node->GetValue(key);
            // Any mode other than the two names matches nothing.
            const bool match = mode == QLatin1String("valueSearch")
                                   ? value.contains(text)
                                   : mode == QLatin1String("keySearch") && key.contains(text);
            if (match) {
                if (!node->searched.contains(key))
                    node->searched.insert(key, false);
                // A value already returned in this search is passed over; the first one not yet
                // returned is recorded and marked. Each call walks again from the root, so with
                // values "ab" and "xab", Find("ab") gives the first, FindNext gives the second,
                // and the next FindNext returns false.
                if (!node->searched.value(key)) {
                    foundDict = node;
                    foundKey = key;
                    foundValue = value;
                    foundType = type;
                    node->searched.insert(key, true);
                    return true;
                }
            }
        }
        node->MoveNext();
    }
    return false;
}

QString plist::DumpText() const {
    // The dump uses CR line ends, the form DumpText of the nodes is given too.
    const QChar eol(u'\r');
    QString text;
    for (const QString& line : headers)
        text += line + eol;
    if (root)
        text += root->DumpText(1);
    // The same closing lines a save writes.
    text += QStringLiteral("</dict>") + eol + QStringLiteral("</plist>") + eol;
    return text;
}

void plist::Dump() const {
    Clipboard::SetText(DumpText());
}
