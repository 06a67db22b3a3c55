// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Errors, number parsing and path helpers shared by every layer. Qt-free.

#include <cstdint>
#include <exception>
#include <string>

#include "Translations.h"

// The root of every error the program raises and reports in its error box.
class Exception : public std::exception {
public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const std::string& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FMessage.c_str(); }

private:
  std::string FMessage;
};

#define QUORVEL_EXCEPTION(Name, Base) \
  class Name : public Base {          \
  public:                             \
    using Base::Base;                 \
  }

QUORVEL_EXCEPTION(EConvertError, Exception);
QUORVEL_EXCEPTION(EStreamError, Exception);
QUORVEL_EXCEPTION(EFOpenError, EStreamError);
QUORVEL_EXCEPTION(EFCreateError, EStreamError);
QUORVEL_EXCEPTION(EJPEG, Exception);
QUORVEL_EXCEPTION(EInvalidGraphic, Exception);
QUORVEL_EXCEPTION(EIniFileException, Exception);
QUORVEL_EXCEPTION(EListError, Exception);
QUORVEL_EXCEPTION(EOutOfMemory, Exception);

#undef QUORVEL_EXCEPTION

// The text of an out-of-memory error, shared by every place that reports one.
inline constexpr const char* SOutOfMemory = N_("Out of memory");
// The text of the stream error raised when a byte store in memory cannot grow.
inline constexpr const char* SStreamOutOfMemory = N_("Out of memory while expanding memory stream");

// An error's message as the program shows it (the window's error box, quorvel-batch's
// per-file lines): a full stop follows a message whose last byte sorts after ".".
std::string ShownErrorText(const std::string& message);

// Integer syntax: optional leading blanks, optional sign, then decimal digits or
// hexadecimal digits after "$", "x", "X", "0x" or "0X"; nothing may follow. A decimal
// value must fit a signed 32-bit integer; a hexadecimal one must fit in 32 bits and is
// read as two's complement.
bool TryStrToInt(const std::string& text, int32_t& value);
// As TryStrToInt; raises EConvertError "'<text>' is not a valid integer value".
int32_t StrToInt(const std::string& text);

std::string IntToStr(int64_t value);

// ASCII letters only: bytes of other characters stay as they are.
std::string LowerCaseAscii(std::string text);

// Everything up to and including the last '/', empty when there is none.
std::string ExtractFilePath(const std::string& path);
// Everything after the last '/'.
std::string ExtractFileName(const std::string& path);

// The operating system's description of an errno value.
std::string SysErrorMessage(int errorCode);
