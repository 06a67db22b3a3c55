// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The entries of a run as they are collected: the command line's and the lists' as
// given, and with --recursive the files of each folder among them, walked as the run
// goes on. With --output-dir a walked tree is mirrored under the output folder by
// rsync's rule: "ROOT" puts ROOT/a/x.jpg at DIR/ROOT/a/x.jpg, "ROOT/" (a trailing
// slash: the folder's contents) at DIR/a/x.jpg.

#include <sys/types.h>

#include <array>
#include <ctime>
#include <functional>
#include <optional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FileStep.h"

struct TEntry {
  std::string Path;
  // Where the result goes when it is not the plan's output folder: the mirrored folder
  // of a walked file ("" otherwise).
  std::string OutputFolder;
  // The source folders that OutputFolder's last Depth names mirror ("" for none).
  std::string SourceFolder;
  unsigned Depth = 0;
  bool Walked = false;  // found by a folder walk, not given
  // The access and modification times to give the result (--keep-time).
  std::optional<std::array<timespec, 2>> Times;
  // The first earlier entry whose result has the same name, or one told from it only by
  // letter case ("" for none).
  std::string Earlier;
  // A folder that is no file to work on: its reason (skipped) or message (failed).
  bool Folder = false;
  bool Failed = false;
  std::string Problem;
};

// The plan of a single entry: its result in its mirrored folder.
TRunPlan EntryPlan(const TRunPlan& plan, const TEntry& entry);

// The folder under the output folder that a walked root mirrors into: its last name, or
// "" when root ends with "/" or names "." or ".." (its contents go to the output folder).
std::string MirrorName(const std::string& root);

// The path with letters turned to lower case (UTF-8 decoded; other bytes kept), so
// that two results a case-insensitive file system takes for one name have one key.
std::string CaseFoldedPath(const std::string& path);

struct TCollectOptions {
  bool Recursive = false;
  bool FollowLinks = false;
};

// Turns the given entries into TEntry values, in order, handing each to add as it is
// found (false from add stops the collection).
class TEntryCollector {
public:
  TEntryCollector(const TRunPlan& plan, const TCollectOptions& options, std::function<bool(TEntry)> add);
  // False when add stopped it.
  bool Collect(const std::vector<std::string>& given);

private:
  bool Add(TEntry entry);

  const TRunPlan& FPlan;
  TCollectOptions FOptions;
  std::function<bool(TEntry)> FAdd;
  // Folded result path: the first entry, and whether it writes in place.
  std::map<std::string, std::pair<std::string, bool>> FFirstWithResult;
};

// The mirrored folders under the output folder, made as the first file in each needs
// them, with the permission bits of the folder they mirror; from any thread.
class TMirrorFolders {
public:
  // Makes the entry's output folder and those above it that are missing. Raises
  // EFCreateError "Cannot create folder "<path>". <reason>".
  void Make(const TEntry& entry);
  // Gives the folders made without their owner's full access (the run wrote into them)
  // the bits of their source.
  void Finish();

private:
  std::mutex FLock;
  std::set<std::string> FMade;
  std::vector<std::pair<std::string, mode_t>> FToFinish;
};
