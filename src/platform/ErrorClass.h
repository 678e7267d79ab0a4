#pragma once

#include <QString>

#include <exception>

namespace quenza {

// The class of an error as a person reads it in the error dialog ("Error de base de datos").
QString readableErrorClass(const std::exception &error);

// The error's C++ type, demangled ("quenza::ftp::FtpError"), for the log only.
QString errorTypeName(const std::exception &error);

} // namespace quenza
