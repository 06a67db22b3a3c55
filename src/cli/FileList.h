// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Entries read from a list, as "tar -T" and "xargs -0" read them: one per line, or
// ending in NUL; the bytes of a name are kept as they are (no decoding, blanks kept).

#include <string>
#include <vector>

// Splits text into entries at "\n" (or at NUL when nulSeparated); empty entries are
// dropped. Without NUL separation, one "\r" before the line break is dropped too, so a
// list written on another system reads the same.
std::vector<std::string> SplitEntries(const std::string& text, bool nulSeparated);

// The entries of the list at path ("-": standard input). Raises EFOpenError "Cannot open
// file "<path>". <reason>" when it cannot be read.
std::vector<std::string> ReadEntryList(const std::string& path, bool nulSeparated);
