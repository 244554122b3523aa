#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Base of every error the program raises itself. Callers that report failures log Message() as it is.
class Exception : public std::exception
{
public:
    explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}
    const QString &Message() const noexcept { return FMessage; }
    const char *what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// Misuse of a list (capacity or count out of range).
class EListError : public Exception
{
public:
    using Exception::Exception;
};

// A file that cannot be read or written.
class EInOutError : public Exception
{
public:
    using Exception::Exception;
};

// A text file in an encoding the program cannot decode; whoever reads it must not write over it.
class EEncodingError : public EInOutError
{
public:
    using EInOutError::EInOutError;
};

// A text that does not convert to the value asked for.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// The message of any error that reaches a catch-all handler, for the log.
QString ErrorMessage(const std::exception &error);

// A failure reported by a database or its client library; the message is the server's own text, the code
// the error number the client library gave with it (0 when there was none).
class EDatabaseError : public Exception
{
public:
    explicit EDatabaseError(QString message, int code = 0) : Exception(std::move(message)), FCode(code) {}
    int Code() const noexcept { return FCode; }

private:
    int FCode;
};
