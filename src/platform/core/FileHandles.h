// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What every file helper shares: an owned descriptor, what tells a file from its
// replacement, and the errors by which files are reported.

#include <string>

#include <sys/stat.h>

#include "SysUtils.h"

// Raises EFOpenError "Cannot open file "<path>". <reason>" for an errno value: how every
// file that cannot be read is reported.
[[noreturn]] void RaiseOpenError(const std::string& path, int error);

// Raises EFCreateError "Cannot create file "<path>". <reason>" for an errno value: how
// every file that cannot be written is reported.
[[noreturn]] void RaiseCreateError(const std::string& path, int error);

// Owns one file descriptor (below 0: none) and closes it on every way out.
class TFileDescriptor {
public:
  explicit TFileDescriptor(int fd = -1) : FFd(fd) {}
  ~TFileDescriptor();
  TFileDescriptor(TFileDescriptor&& other) noexcept : FFd(other.FFd) { other.FFd = -1; }
  // Closes the one held and takes other's.
  TFileDescriptor& operator=(TFileDescriptor&& other) noexcept;

  int Get() const { return FFd; }
  bool Valid() const { return FFd >= 0; }
  // Closes now, for the error that close reports (a delayed write failure): 0 or -1
  // with errno set, as close gives.
  int Close();

private:
  int FFd;
};

// What tells whether a file is still the one that was read: a save by another program
// gives a new inode (a replacement) or a new size or modification time (a write in
// place). Valid is false when nothing was taken.
struct TFileIdentity {
  bool Valid = false;
  unsigned long long Device = 0, Inode = 0;
  long long Size = 0;
  long long ModifySeconds = 0, ModifyNanoseconds = 0;

  bool operator==(const TFileIdentity&) const = default;
};

// The identity a status read gives.
TFileIdentity IdentityOf(const struct stat& st);

// Raised when a file is no longer the one that was read: "File "<path>" was changed by
// another program while it was being processed". The newer file is kept as it is.
class EFileChangedError : public EFCreateError {
public:
  using EFCreateError::EFCreateError;
};

// Raises EFileChangedError for path: the one place that says so.
[[noreturn]] void RaiseFileChanged(const std::string& path);
