#include "imap/engine/IMAPModule.h"

#include "platform/SystemLog.h"

void IMAPModule::HandleError(const RuntimeException& err, const QString& where) {
    QString text;
    if (!err.Message().isEmpty())
        text = ErrorType(err) + QStringLiteral(" error. An unexpected condition was encountered at ") + where +
               QStringLiteral(". (") + err.Message() + QStringLiteral(")");
    else
        text = ErrorType(err) + QStringLiteral(" error An unexpected condition was encountered at ") + where +
               QStringLiteral(".");
    SystemLog::Write(SystemLog::LongTime() + QStringLiteral(" Quorvane ") + text);
}

QString IMAPModule::ErrorType(const RuntimeException& err) {
    const RuntimeException* e = &err;
#define VANTLER_KIND(Name)                                                                                   \
    if (dynamic_cast<const Name*>(e))                                                                        \
        return QStringLiteral(#Name);
    VANTLER_KIND(IllegalCastException)
    VANTLER_KIND(KeyNotFoundException)
    VANTLER_KIND(NilObjectException)
    VANTLER_KIND(OutOfBoundsException)
    VANTLER_KIND(OutOfMemoryException)
    VANTLER_KIND(RegExException)
    VANTLER_KIND(RegExSearchPatternException)
    VANTLER_KIND(ShellNotRunningException)
    VANTLER_KIND(StackOverflowException)
    VANTLER_KIND(TypeMismatchException)
    VANTLER_KIND(UnsupportedFormatException)
#undef VANTLER_KIND
    return QStringLiteral("RuntimeException");
}

void IMAPModule::LogFailure(const char* where, std::exception_ptr failure) {
    const QString context = QString::fromUtf8(where);
    try {
        std::rethrow_exception(failure);
    } catch (const RuntimeException& e) {
        HandleError(e, context);
    } catch (const std::bad_alloc&) {
        HandleError(OutOfMemoryException(), context);
    } catch (const std::out_of_range& e) {
        HandleError(OutOfBoundsException(QString::fromUtf8(e.what())), context);
    } catch (const std::exception& e) {
        HandleError(RuntimeException(QString::fromUtf8(e.what())), context);
    } catch (...) {
        HandleError(RuntimeException(), context);
    }
}
