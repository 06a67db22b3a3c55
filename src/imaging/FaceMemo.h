// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What caption face names resolved to, kept between processes. Loading the system's
// font configuration takes a process longer than its whole caption; a script or a file
// manager that starts one process per file pays it each time. The memo holds the
// answers together with the state of every file and folder they were drawn from (the
// configuration files and folders, the font folders, the faces' files, and the places
// where a user's own configuration or fonts would go) and the environment that chose
// them; it is believed only while all of these are as they were.

#include <ctime>
#include <map>
#include <string>
#include <vector>

// An installed face: its file, its index within the file, and its family name.
struct TFaceLocation {
  std::string File;
  int Index = 0;
  std::string Family;
};

struct TFaceMemo {
  std::map<std::string, TFaceLocation> Faces;  // by the name asked for
  std::vector<std::string> Watched;            // paths whose state the answers rest on
  // When the answers began to be drawn (the configuration loaded): a watched path
  // changed since may not be in them (a font installed meanwhile), so such a memo is
  // not written. Zero: no such check.
  timespec DrawnAt{};
};

// The memo's file: "quorvel/caption-faces" under $XDG_CACHE_HOME, else under
// $HOME/.cache; empty when neither is set.
std::string FaceMemoPath();

// The memo's faces where the file at path was written in this environment and every
// path it watches is as it was then; none otherwise (no file, another format, anything
// changed).
std::map<std::string, TFaceLocation> ReadFaceMemo(const std::string& path);

// Writes memo to path (its folder made where missing), with the state of its watched
// paths now, replacing the file whole; nothing when a watched path changed after
// memo.DrawnAt. A memo that cannot be written is left out: it
// only saves time.
void WriteFaceMemo(const std::string& path, const TFaceMemo& memo);
