#pragma once

#include <QByteArray>
#include <QString>

// Converts property-list files between binary and XML with the system's converter
// (Debian's plistutil). The converter runs from an argument list, never through a shell, and
// its exit code is not trusted (plistutil exits 0 when it fails): a conversion counts only
// when the output file is there and is of the asked format. The output is written beside the
// target and renamed over it, so a failed conversion leaves the target as it was.
class PlistConverter {
public:
    enum class Format { Xml, Binary };

    // Converts input into output (which may be input itself). A new output file gets mode
    // 0600; an existing one keeps its mode. On failure returns false with the reason in *why.
    static bool Convert(const QString& input, const QString& output, Format format, QString* why = nullptr);

    // Removes the converter's temporary files that runs interrupted by a crash or a kill left
    // beside file (hidden, named after it: ".<name>.converting.XXXXXX", ".<name>.checking.XXXXXX").
    // Returns how many were removed.
    static int RemoveLeftovers(const QString& file);

    // Whether the bytes start like a binary property list.
    static bool IsBinary(const QByteArray& head);

    // The converter program ("plistutil" unless changed); an empty text restores it.
    static QString Program();
    static void SetProgram(const QString& program);
};
