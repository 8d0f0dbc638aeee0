// Settings store at scale: loading and saving a large settings file, timed in process.
//
//   bench_store [--megabytes 5] [--accounts 20000] [--reps 5]
//
// Two files, made fresh in a private folder:
//  - a settings file of about the given size in the layouts a file gathers over years: long
//    lists of accounts and alerts, a dict of many small dicts, a long list of strings, long
//    texts over several lines and Base64 data; load is the file object made from it (read and
//    tree built), save is one Save() after an edit;
//  - a settings file of that many accounts, read and written by the settings module itself
//    (ReadPreferences, WritePreferences: every account read into its record and written back,
//    passwords enciphered).
// Prints one table of medians with the goals beside them.

#include "plist/plist.h"
#include "settings/MyPref.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Opens the root dict; each generator below appends entries at level 1 and closes with kFooter.
const QByteArray kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                           "<plist version=\"1.0\">\n<dict>\n";
const QByteArray kFooter = "</dict>\n</plist>\n";

// Writes a key and a typed value at level tabs: pair(out, 1, "Port", "integer", "993") gives
// "\t<key>Port</key>\n\t<integer>993</integer>\n". The value goes in unescaped, so callers pass
// text that is already escaped, such as "&amp;".
void pair(QByteArray& out, int level, const QByteArray& key, const QByteArray& type,
          const QByteArray& value) {
    const QByteArray indent(level, '\t');
    out += indent + "<key>" + key + "</key>\n" + indent + '<' + type + '>' + value + "</" + type + ">\n";
}

// A password as the settings module stores it (made once: enciphering takes a random nonce).
const QByteArray& storedPassword() {
    // Made once, so every account carries the same bytes. The checks in main need the module to
    // read this back as "secret".
    static const QByteArray text = MyPref::EncodePassword(QStringLiteral("secret")).toUtf8();
    return text;
}

// A dict of one account's settings at level tabs. The booleans are written by hand because pair
// always writes a start and an end tag, and these are empty elements.
void account(QByteArray& out, int level, int i) {
    const QByteArray n = QByteArray::number(i);
    const QByteArray indent(level, '\t');
    out += indent + "<dict>\n";
    pair(out, level + 1, "Email", "string", "user" + n + "@example.org");
    pair(out, level + 1, "MailServer", "string", "imap" + QByteArray::number(i % 50) + ".example.org");
    pair(out, level + 1, "Port", "integer", "993");
    pair(out, level + 1, "Gebruikersnaam", "string", "user" + n);
    pair(out, level + 1, "Boxname", "string", "INBOX");
    pair(out, level + 1, "Wachtwoord", "string", storedPassword());
    pair(out, level + 1, "Interval", "integer", QByteArray::number(5 + i % 10));
    out += indent + "\t<key>Sticky</key>\n" + indent + "\t<true/>\n";
    out += indent + "\t<key>UNSeen</key>\n" + indent + "\t<false/>\n";
    pair(out, level + 1, "Geluid", "integer", QByteArray::number(i % 12));
    pair(out, level + 1, "SoundFile", "string", "");
    pair(out, level + 1, "NotifyType", "integer", "3");
    out += indent + "\t<key>UseMsgCount</key>\n" + indent + "\t<true/>\n";
    out += indent + "</dict>\n";
}

// About megabytes of settings in several layouts; every part grows with the size.
QByteArray largeFile(double megabytes) {
    // For the default 5 MB, target is 5,242,880 and unit is 5,242,880 / 3500 = 1497. That gives
    // 2994 accounts, 5988 alerts, 5988 folders, 14,970 recent strings and 1497 Setting/Note pairs.
    // A zero or unparsable size still gives unit 1.
    const qsizetype target = qsizetype(megabytes * 1024 * 1024);
    const int unit = std::max(1, int(target / 3500)); // parts scale together
    QByteArray out = kHeader;
    out += "\t<key>Accounts</key>\n\t<array>\n";
    for (int i = 0; i < unit * 2; ++i)
        account(out, 2, i);
    out += "\t</array>\n\t<key>Alerts</key>\n\t<array>\n";
    for (int i = 0; i < unit * 4; ++i) {
        out += "\t\t<dict>\n";
        pair(out, 3, "Email", "string", "sender" + QByteArray::number(i) + "@example.net");
        pair(out, 3, "Geluid", "integer", QByteArray::number(i % 12));
        out += "\t\t</dict>\n";
    }
    out += "\t</array>\n\t<key>Folders</key>\n\t<dict>\n";
    for (int i = 0; i < unit * 4; ++i) {
        out += "\t\t<key>folder " + QByteArray::number(i) + "</key>\n\t\t<dict>\n";
        pair(out, 3, "Seen", "integer", QByteArray::number(i * 7));
        pair(out, 3, "Name", "string", "Lists/&amp; project " + QByteArray::number(i));
        out += "\t\t</dict>\n";
    }
    out += "\t</dict>\n\t<key>Recent</key>\n\t<array>\n";
    for (int i = 0; i < unit * 10; ++i)
        out += "\t\t<string>&lt;message-" + QByteArray::number(i) + "@example.org&gt;</string>\n";
    out += "\t</array>\n";
    for (int i = 0; i < unit; ++i) {
        pair(out, 1, "Setting" + QByteArray::number(i), "integer", QByteArray::number(i));
        pair(out, 1, "Note" + QByteArray::number(i), "string",
             "first line\nsecond line of a note written by hand\nthird");
    }
    // The rest in long values: a text over many lines and Base64 data.
    int n = 0;
    // Fills with Text and Blob entries until the file plus its footer reaches the target.
    // Numbering them with n keeps the keys distinct. If the fixed parts already pass the target,
    // the loop never runs.
    while (out.size() + qsizetype(kFooter.size()) < target) {
        const QByteArray key = QByteArray::number(n++);
        QByteArray text;
        // Stops early once the target is reached, so the last text is short.
        for (int line = 0; line < 200 && out.size() + text.size() < target; ++line)
            text += "a line of a long text &amp; more, number " + QByteArray::number(line) + '\n';
        pair(out, 1, "Text" + key, "string", text);
        out += "\t<key>Blob" + key + "</key>\n\t<data>\n";
        // Repeats one fixed Base64 line, up to 100 lines per blob.
        for (int line = 0; line < 100 && out.size() < target; ++line)
            out += "\tAAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1\n";
        out += "\t</data>\n";
    }
    out += kFooter;
    return out;
}

// Holds exactly accounts entries and one other setting. Both the file-object run and the
// settings-module run read these same bytes.
QByteArray accountsFile(int accounts) {
    QByteArray out = kHeader;
    out += "\t<key>Accounts</key>\n\t<array>\n";
    for (int i = 0; i < accounts; ++i)
        account(out, 2, i);
    out += "\t</array>\n";
    pair(out, 1, "ColumWidths", "string", "5%, 30%, 30%, *");
    out += kFooter;
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // True only if the file opens, every byte is written and the flush succeeds; the first failing
    // step stops the chain.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // With an even count this takes the upper of the two middle values; for 5 runs it is the third
    // fastest.
    return v.empty() ? 0 : v[v.size() / 2];
}

// Median milliseconds of reps runs of step; prepare runs before each, untimed.
double timed(int reps, const std::function<void()>& prepare, const std::function<void()>& step) {
    std::vector<double> ms;
    for (int r = 0; r < reps; ++r) {
        // Runs outside the clock, so resets and edits are not counted.
        prepare();
        QElapsedTimer clock;
        clock.start();
        step();
        // Nanoseconds to milliseconds.
        ms.push_back(clock.nsecsElapsed() / 1e6);
    }
    return median(ms);
}

void row(const char* what, double mb, double loadMs, double saveMs, const char* goal) {
    std::printf("%-34s | %8.2f | %9.1f | %9.1f | %s\n", what, mb, loadMs, saveMs, goal);
}

int fail(const char* why) {
    std::fprintf(stderr, "bench_store: %s\n", why);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    double megabytes = 5;
    int accounts = 20000;
    int reps = 5;
    const QStringList args = app.arguments();
    // Reads flags in pairs; an unknown flag ends with the usage message.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--megabytes"))
            megabytes = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--accounts"))
            accounts = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--reps"))
            reps = std::max(1, args[i + 1].toInt());
        else
            return fail("usage: bench_store [--megabytes 5] [--accounts 20000] [--reps 5]");
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return fail("no temporary folder");
    // Set before the settings module is asked for its file, so a path built from XDG_CONFIG_HOME
    // falls inside the temporary folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));

    // A file through the file object: load, then save after an edit.
    struct Figures {
        double load = 0, save = 0;
        qint64 saved = 0;
    };
    // Shared by every save step: each edit writes a new value, and the checks compare against the
    // latest one.
    int edit = 0;
    auto fileObject = [&](const QString& path, Figures& out) -> bool {
        std::unique_ptr<plist> file;
        // The reset before each load keeps the old tree's destruction out of the timing. After the
        // last run, file holds the final load.
        out.load = timed(
            reps, [&] { file.reset(); }, [&] { file = std::make_unique<plist>(path); });
        // Only the last load's error is checked before the saves.
        if (file->error)
            return false;
        // Each save follows a fresh edit, so there is always a change to write.
        out.save = timed(
            reps, [&] { file->root->SetInteger(QStringLiteral("Edited"), ++edit); },
            [&] {
                if (!file->Save())
                    std::fprintf(stderr, "bench_store: save failed: %s\n", qPrintable(file->errorMessage));
            });
        out.saved = QFileInfo(path).size();
        file.reset();
        // A new object reads the saved file, and the check proves the last save wrote the last
        // edit.
        return plist(path).root->GetInteger(QStringLiteral("Edited")) == edit;
    };
    const QString large = dir.filePath(QStringLiteral("large.plist"));
    const QByteArray largeBytes = largeFile(megabytes);
    Figures largeFigures;
    // The large file runs first; either failure stops the run before the table is printed.
    if (!writeFile(large, largeBytes) || !fileObject(large, largeFigures))
        return fail("the large file did not read or save");
    const QString plain = dir.filePath(QStringLiteral("accounts.plist"));
    const QByteArray accountsBytes = accountsFile(accounts);
    Figures plainFigures;
    if (!writeFile(plain, accountsBytes) || !fileObject(plain, plainFigures))
        return fail("the accounts file did not read or save");

    // The accounts file through the settings module.
    const QString settings = MyPref::SettingsFile();
    // Creates the settings folder and writes the same accounts bytes that the file object just
    // read.
    if (!QDir().mkpath(QFileInfo(settings).path()) || !writeFile(settings, accountsBytes))
        return fail("could not write the accounts file");
    // Release runs untimed before each read.
    const double accountsLoad = timed(
        reps, [] { MyPref::Release(); }, [] { MyPref::ReadPreferences(); });
    // Checks the count and that the last account's password deciphered back to what storedPassword
    // enciphered.
    if (MyPref::Accounts.size() != accounts || MyPref::Accounts.last()->Wachtwoord != QLatin1String("secret"))
        return fail("the accounts did not all read");
    // Changing the last account's Interval before each write gives every save an edit.
    const double accountsSave = timed(
        reps, [&] { MyPref::Accounts.last()->Interval = ++edit; }, [] { MyPref::WritePreferences(); });
    // Rereads from disk so the check below sees what the last write stored.
    MyPref::Release();
    MyPref::ReadPreferences();
    if (MyPref::Accounts.size() != accounts || MyPref::Accounts.last()->Interval != edit)
        return fail("the accounts did not save");
    // Taken after that reread.
    const qint64 accountsSaved = QFileInfo(settings).size();
    MyPref::Release();

    std::printf(
        "\nSettings store: load and save of large settings files, medians of %d runs in one process\n\n",
        reps);
    const char* head = "file                               |  MB read |   load ms |   save ms | goal";
    // The rule is 14 characters longer than the header, to reach past the goal column.
    std::printf("%s\n%s\n", head, QByteArray(int(qstrlen(head)) + 14, '-').constData());
    const QByteArray largeName = QByteArray::number(megabytes, 'g', 3) + " MB settings file";
    // The goal column shows each target next to the load and save medians; the file-object row of
    // the accounts file has none.
    row(largeName.constData(), largeBytes.size() / 1048576.0, largeFigures.load, largeFigures.save,
        "<= 500 ms each");
    const QByteArray plainName = QByteArray::number(accounts) + " accounts (file object)";
    row(plainName.constData(), accountsBytes.size() / 1048576.0, plainFigures.load, plainFigures.save, "");
    const QByteArray accountsName = QByteArray::number(accounts) + " accounts (settings module)";
    row(accountsName.constData(), accountsBytes.size() / 1048576.0, accountsLoad, accountsSave,
        "<= 1000 ms each");
    std::printf("\nfile object: the file read into its tree / the tree written (after one edit); settings "
                "module: ReadPreferences / WritePreferences\n(every account read into its record, or "
                "written back into the tree, passwords enciphered, then the file written)\n");
    std::printf("saved sizes: %.2f MB, %.2f MB, %.2f MB\n", largeFigures.saved / 1048576.0,
                plainFigures.saved / 1048576.0, accountsSaved / 1048576.0);
    return 0;
}
