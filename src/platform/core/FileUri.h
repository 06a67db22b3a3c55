// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// File addresses as drags carry them (text/uri-list entries), turned into the local
// paths that the drop layer hands on. Qt-free, so the parser is tested and fuzzed on its
// own; the Qt backend passes each address in its escaped form.

#include <string>
#include <string_view>

// The absolute local path that a "file:" address names, percent escapes decoded byte
// for byte (so a name that is not UTF-8 keeps its bytes). Taken: "file:///<path>",
// "file://localhost/<path>", "file://<hostName>/<path>" (host names without regard to
// ASCII letter case) and "file:/<path>". Empty, refusing the address, for anything
// else: another scheme or machine, a path that is not absolute (it would depend on the
// current folder), a query or a fragment (which a file name cannot carry), a user or a
// port, a "%" without two hex digits, and a zero byte, escaped or not.
std::string LocalPathOfFileUri(std::string_view uri, std::string_view hostName);

// The "file:///..." address of an absolute path: every byte but unreserved ones and "/"
// escaped, so LocalPathOfFileUri gives the path back.
std::string FileUriOfLocalPath(std::string_view path);
