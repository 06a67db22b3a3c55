// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Where the programs find what they ship beside them (catalogues, the help page), from
// the running program's own place. Needs only the C library, so that every other unit
// of platform/core may use it.

#include <string>

// The folder that holds the running program, symbolic links resolved ("/" for the
// root); empty when the system does not tell.
std::string ProgramFolder();

// What the entry that FindNearestAbove looks for must be.
enum class TEntryKind { Any, Folder };

// <folder>/<relative> for the nearest folder that holds relative as kind (symbolic
// links followed), start itself first and then each folder above it up to the root;
// empty when none does, or when start is not absolute. How the programs find what they
// ship beside them (<prefix> above <prefix>/bin, the build folder in a build tree)
// without a path of the build compiled in.
std::string FindNearestAbove(const std::string& start, const std::string& relative,
                             TEntryKind kind = TEntryKind::Any);
