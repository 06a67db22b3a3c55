// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FileHandles.h"

#include <unistd.h>

#include "Translations.h"

// Raises the translated errors by which files are reported, takes a file's identity from a status
// read, and keeps a descriptor with a single owner. An FFd below 0 means nothing is held: a move
// leaves the source at -1, so two objects never close the same descriptor.
void RaiseOpenError(const std::string& path, int error) {
  throw EFOpenError(Format(_("Cannot open file \"%s\". %s"), path.c_str(), SysErrorMessage(error).c_str()));
}

void RaiseCreateError(const std::string& path, int error) {
  throw EFCreateError(Format(_("Cannot create file \"%s\". %s"), path.c_str(), SysErrorMessage(error).c_str()));
}

void RaiseFileChanged(const std::string& path) {
  throw EFileChangedError(
      Format(_("File \"%s\" was changed by another program while it was being processed"), path.c_str()));
}

TFileIdentity IdentityOf(const struct stat& st) {
  TFileIdentity identity;
  identity.Valid = true;
  identity.Device = st.st_dev;
  identity.Inode = st.st_ino;
  identity.Size = st.st_size;
  identity.ModifySeconds = st.st_mtim.tv_sec;
  identity.ModifyNanoseconds = st.st_mtim.tv_nsec;
  return identity;
}

TFileDescriptor::~TFileDescriptor() {
  if (FFd >= 0) close(FFd);
}

TFileDescriptor& TFileDescriptor::operator=(TFileDescriptor&& other) noexcept {
  // Without this test a self-move would close the descriptor and then lose it.
  if (this != &other) {
    if (FFd >= 0) close(FFd);
    FFd = other.FFd;
    other.FFd = -1;
  }
  return *this;
}

// FFd is cleared even when close fails, so the destructor cannot close a number that the system
// may have given out again.
int TFileDescriptor::Close() {
  const int result = close(FFd);
  FFd = -1;
  return result;
}
