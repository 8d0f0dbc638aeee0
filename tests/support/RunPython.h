#pragma once

// python3 as an independent peer of the tests: a script given inline, run to its end.

#include <QByteArray>
#include <QStringList>

struct PythonRun {
    bool finished = false; // ended by itself within a minute
    int exitCode = -1;     // -1 when it crashed or was stopped
    QByteArray out;
    QByteArray err;
    bool Ok() const { return finished && exitCode == 0; }
};

// Runs `python3 -c script args...`.
PythonRun RunPython(const char* script, const QStringList& args = {});

// The standard output of a script that must succeed; a test failure shows its standard error
// when it does not.
QByteArray PythonOutput(const char* script, const QStringList& args = {});
