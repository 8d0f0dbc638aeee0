/*
 * Declares the kit's exception types: a base that keeps its message both as a QString and as a
 * UTF-8 std::string, and a macro that declares each failure kind as an empty subclass taking the
 * base's constructors.
 */
#pragma once

#include <QString>
#include <exception>
#include <string>

// The kit's failure kinds. Every failure derives from RuntimeException and carries a
// message that may be empty; IMAPModule::ErrorType names the kind in the log line.
class RuntimeException : public std::exception {
public:
    RuntimeException() = default;
    // The UTF-8 copy is made once here so that what() can return a pointer that lives as long as
    // the exception; a default-built one gives "".
    explicit RuntimeException(QString message) : myMessage(std::move(message)), myUtf8(myMessage.toStdString()) {}
    const QString& Message() const { return myMessage; }
    const char* what() const noexcept override { return myUtf8.c_str(); }

private:
    QString myMessage;
    std::string myUtf8;
};

// A generated class adds nothing but its type, so only its dynamic type tells the kinds apart.
#define VANTLER_KIT_EXCEPTION(Name)                                                                          \
    class Name : public RuntimeException {                                                                   \
    public:                                                                                                  \
        using RuntimeException::RuntimeException;                                                            \
    };

VANTLER_KIT_EXCEPTION(IllegalCastException)
VANTLER_KIT_EXCEPTION(KeyNotFoundException)
VANTLER_KIT_EXCEPTION(NilObjectException)
VANTLER_KIT_EXCEPTION(OutOfBoundsException)
VANTLER_KIT_EXCEPTION(OutOfMemoryException)
VANTLER_KIT_EXCEPTION(RegExException)
VANTLER_KIT_EXCEPTION(RegExSearchPatternException)
VANTLER_KIT_EXCEPTION(ShellNotRunningException)
VANTLER_KIT_EXCEPTION(StackOverflowException)
VANTLER_KIT_EXCEPTION(TypeMismatchException)
VANTLER_KIT_EXCEPTION(UnsupportedFormatException)

#undef VANTLER_KIT_EXCEPTION
