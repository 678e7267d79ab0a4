#pragma once

#include <QByteArray>
#include <QCborMap>
#include <QString>
#include <QVariantList>

#include <exception>

// The frames RemoteProxy and DispatchServer exchange. Every body is one CBOR map:
//
//   POST   /objects          {classId}                    -> {token}
//   POST   /invoke           {token, method, arguments, requestId}   -> {result, arguments}
//   POST   /invoke           {token, calls: [{method, arguments}...], requestId}
//                                                         -> {answers: [{result, arguments} | {error, errorKind}...]}
//   DELETE /objects/<token>                               -> {}
//
// A group of calls (calls instead of method) runs in order; once one raises, the later ones do not
// run and are answered with an error that says so.
// requestId numbers the calls of a session from 1: a call sent again with the number of the last
// one (the connection died before its answer came) gets that call's answer without running again.
// A refused request is answered with {error, errorKind} and an HTTP error status. Variants travel
// through quenza::variant::toCbor/fromCbor, so each keeps its kind.
namespace quenza::automation::wire {

inline constexpr const char *ObjectsPath = "/objects";
inline constexpr const char *InvokePath = "/invoke";
inline constexpr const char *ContentType = "application/cbor";

// How long the server keeps an idle connection open, and how long a client reuses one that has
// been idle: the client gives up on a connection well before the server would close it, so a call
// does not meet a connection that is being closed under it.
inline constexpr int ServerIdleConnectionSeconds = 120;
inline constexpr int ClientIdleConnectionSeconds = 100;

inline const QString ClassIdField = QStringLiteral("classId");
inline const QString TokenField = QStringLiteral("token");
inline const QString MethodField = QStringLiteral("method");
inline const QString ArgumentsField = QStringLiteral("arguments");
inline const QString RequestIdField = QStringLiteral("requestId");
inline const QString CallsField = QStringLiteral("calls");
inline const QString AnswersField = QStringLiteral("answers");
inline const QString ResultField = QStringLiteral("result");
inline const QString ErrorField = QStringLiteral("error");
inline const QString ErrorKindField = QStringLiteral("errorKind");

// Reads one frame: exactly one CBOR map filling the whole body. A truncated, malformed or
// trailing-garbage body raises quenza::Error with `what` first.
QCborMap parseFrame(const QByteArray &body, const QString &what);

// The answer for an error: its text and its class, so the client raises the same class.
QCborMap errorFrame(const std::exception &error);
QCborMap errorFrame(const QString &message);
// Raises the error an answer carries, when it carries one.
void raiseIfError(const QCborMap &answer);

QCborValue argumentsToCbor(const QVariantList &arguments); // raises ConversionError naming the argument
QVariantList argumentsFromCbor(const QCborValue &value);   // raises ConversionError on a value of no kind

} // namespace quenza::automation::wire
