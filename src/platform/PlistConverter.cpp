/*
 * Convert runs the external converter from the input into a hidden temporary file beside the
 * output. It checks what the converter wrote and only then renames that file over the output. A
 * binary result is also converted back to XML into a second temporary file, and that XML must show
 * a dictionary. The program name sits in a function-local static, which SetProgram changes for
 * every later run. RemoveLeftovers deletes temporaries matching the same naming pattern that
 * interrupted runs left behind.
 */
#include "platform/PlistConverter.h"

#include "platform/ChildEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <cstdio>

namespace {
// Applies separately to starting, finishing and the wait after a kill, so one stuck run can take
// up to three minutes.
constexpr int kTimeoutMs = 60000;

QString& programSetting() {
    static QString program;
    return program;
}

// Only the first 512 bytes are examined; a UTF-8 byte order mark and surrounding whitespace are
// removed before the prefix test.
bool looksLikeXml(const QByteArray& bytes) {
    QByteArray head = bytes.left(512);
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    head = head.trimmed();
    return head.startsWith("<?xml") || head.startsWith("<!DOCTYPE") || head.startsWith("<plist");
}

// The temporary files of a conversion, beside the target and named after it, so that leftovers
// can be told apart from anything else in the folder.
const QString kConverting = QStringLiteral("converting");
const QString kChecking = QStringLiteral("checking");

// For target /a/b.plist and purpose converting this gives /a/.b.plist.converting.XXXXXX, which
// RemoveLeftovers' pattern matches once QTemporaryFile fills in the X's.
QString sideTemplate(const QFileInfo& target, const QString& purpose) {
    return target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1Char('.') + purpose +
           QStringLiteral(".XXXXXX");
}

// Lets each failure path set its reason and return false in one statement; a null why simply drops
// the reason.
bool fail(QString* why, const QString& reason) {
    if (why)
        *why = reason;
    return false;
}

// Runs the converter once; true when it ran to its end (its exit code says nothing).
bool run(const QString& input, const QString& output, PlistConverter::Format format, QString* why) {
    QProcess process;
    process.setProgram(PlistConverter::Program());
    process.setArguments(
        {QStringLiteral("-i"), input, QStringLiteral("-o"), output, QStringLiteral("-f"),
         format == PlistConverter::Format::Xml ? QStringLiteral("xml") : QStringLiteral("bin")});
    // Output and errors share one channel so the converter's text can serve as the reason, and
    // stdin is the null device so the converter never waits for input.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessEnvironment(ChildEnvironment::Make());
    process.start();
    if (!process.waitForStarted(kTimeoutMs))
        return fail(why,
                    QStringLiteral("could not start %1: %2").arg(process.program(), process.errorString()));
    if (!process.waitForFinished(kTimeoutMs)) {
        process.kill();
        process.waitForFinished(kTimeoutMs);
        return fail(why, QStringLiteral("%1 did not finish").arg(process.program()));
    }
    // Read before the status checks so the text is on hand for whichever failure message follows.
    const QByteArray said = process.readAll().trimmed();
    if (process.exitStatus() != QProcess::NormalExit)
        return fail(why, QStringLiteral("%1 crashed").arg(process.program()));
    if (process.exitCode() != 0)
        return fail(why, QStringLiteral("%1 failed (exit %2): %3")
                             .arg(process.program())
                             .arg(process.exitCode())
                             .arg(QString::fromUtf8(said)));
    // Even on success the converter's text is passed up, since Convert uses it to explain an empty
    // output file.
    if (!said.isEmpty() && why)
        *why = QString::fromUtf8(said);
    return true;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}
} // namespace

QString PlistConverter::Program() {
    return programSetting().isEmpty() ? QStringLiteral("plistutil") : programSetting();
}

void PlistConverter::SetProgram(const QString& program) {
    programSetting() = program;
}

int PlistConverter::RemoveLeftovers(const QString& file) {
    const QFileInfo target(file);
    const QDir folder = target.absoluteDir();
    // An empty file name or a missing folder has no leftovers to remove.
    if (target.fileName().isEmpty() || !folder.exists())
        return 0;
    // QTemporaryFile fills XXXXXX with six letters and digits.
    const QRegularExpression leftover(
        QStringLiteral("^\\.") + QRegularExpression::escape(target.fileName()) +
        QStringLiteral("\\.(%1|%2)\\.[A-Za-z0-9]{6}$").arg(kConverting, kChecking));
    int removed = 0;
    // Hidden is needed because every temporary name starts with a dot.
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (leftover.match(name).hasMatch() && QFile::remove(folder.filePath(name)))
            ++removed;
    }
    return removed;
}

bool PlistConverter::IsBinary(const QByteArray& head) {
    return head.startsWith("bplist");
}

bool PlistConverter::Convert(const QString& input, const QString& output, Format format, QString* why) {
    // Absolute paths: a name can never be taken for an option of the converter.
    const QString in = QFileInfo(input).absoluteFilePath();
    const QFileInfo target(output);
    const QString out = target.absoluteFilePath();
    if (!QFileInfo(in).isFile())
        return fail(why, QStringLiteral("%1 is not a file").arg(in));

    // QTemporaryFile creates the file with mode 0600; the converter writes into it in place.
    QTemporaryFile result(sideTemplate(target, kConverting));
    if (!result.open())
        return fail(why, QStringLiteral("cannot create a file beside %1: %2").arg(out, result.errorString()));
    // Closed before the run so only the converter writes to it; the object still owns the name and
    // deletes the file when it goes out of scope.
    result.close();

    QString said;
    if (!run(in, result.fileName(), format, &said))
        return fail(why, said);
    const QByteArray bytes = readAll(result.fileName());
    if (bytes.isEmpty())
        return fail(why, QStringLiteral("the converter wrote nothing%1")
                             .arg(said.isEmpty() ? QString() : QStringLiteral(": ") + said));
    if (format == Format::Binary) {
        if (!IsBinary(bytes))
            return fail(why, QStringLiteral("the converter wrote no binary property list"));
        // Read it back: a binary file that does not convert back to a dictionary is no result.
        QTemporaryFile check(sideTemplate(target, kChecking));
        if (!check.open())
            return fail(why,
                        QStringLiteral("cannot create a file beside %1: %2").arg(out, check.errorString()));
        check.close();
        QString again;
        if (!run(result.fileName(), check.fileName(), Format::Xml, &again))
            return fail(why, again);
        const QByteArray xml = readAll(check.fileName());
        // The read-back XML must contain a dict element, either open or empty.
        if (!looksLikeXml(xml) || !(xml.contains("<dict>") || xml.contains("<dict/>")))
            return fail(why, QStringLiteral("the binary property list written does not read back"));
    } else if (!looksLikeXml(bytes)) {
        return fail(why, QStringLiteral("the converter wrote no XML property list"));
    }

    const QFileInfo existing(out);
    // The mode is read before the rename, because the rename replaces the old file, and its mode,
    // with the temporary.
    const QFileDevice::Permissions mode =
        existing.exists() ? QFile::permissions(out) : (QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    result.setPermissions(mode);
    // The temporary is in the same folder as the target, so rename swaps the target in one step
    // and readers see either the old file or the new one.
    if (std::rename(QFile::encodeName(result.fileName()).constData(), QFile::encodeName(out).constData()) !=
        0)
        return fail(why, QStringLiteral("cannot replace %1").arg(out));
    // Auto-removal is switched off so the destructor does not try to delete a path that now
    // belongs to the output.
    result.setAutoRemove(false);
    return true;
}
