#pragma once

#include <QString>

#include <exception>
#include <string>

namespace quenza {

// The error classes the module distinguishes. The central error display maps each class to the
// kind letter it hands to the error dialog, so every raised error is one of these.
class Error : public std::exception {
public:
    explicit Error(QString message);

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// A failure reported by the database or by the data-access layer.
class DatabaseError : public Error {
public:
    using Error::Error;
};

// A text that does not convert to the number, date or identifier that was asked for.
class ConversionError : public Error {
public:
    using Error::Error;
};

// The system ran out of handles, descriptors or similar resources.
class OutOfResourcesError : public Error {
public:
    using Error::Error;
};

class OutOfMemoryError : public Error {
public:
    using Error::Error;
};

// A failed operating-system call; the message already carries the system's text.
class OSError : public Error {
public:
    OSError(QString message, int code);
    int code() const noexcept { return m_code; }

    // Builds the error for the current errno: context first, the system's text last.
    static OSError fromErrno(const QString &context);

private:
    int m_code;
};

// The message of any caught exception, for places that report instead of rethrowing.
QString messageOf(const std::exception &error);

} // namespace quenza
