// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TreeEntries.h"

#include <locale.h>
#include <sys/stat.h>
#include <wctype.h>

#include <cerrno>
#include <algorithm>
#include <cctype>
#include <cstring>

#include "BatchRules.h"
#include "FolderWalk.h"
#include "SysUtils.h"
#include "Translations.h"

namespace {

// Turns the paths given to a run into entries and later rebuilds the walked folders' structure
// under the output folder. TEntryCollector walks the folders, gives each file its place in the
// output and marks a file whose result an earlier entry already has, then hands the entry to a
// callback that can stop the collection. TMirrorFolders uses the output folder, source folder and
// depth stored in an entry to make its folders before something is written there. Its Finish sets
// the final permissions and has to follow the last write.
std::string Joined(const std::string& folder, const std::string& name) {
  if (name.empty()) return folder;
  if (folder.empty()) return name;
  // A folder that ends in "/" gets no second one, so "/" and "a" give "/a".
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The path without its last n names.
std::string Above(std::string path, unsigned n) {
  for (unsigned i = 0; i < n; ++i) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    // Two names off "/out/a/b" leave "/out". A lone name leaves "." and a name right under the
    // root leaves "/", so the result can still be used as a folder.
    path = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  }
  return path;
}

void AppendUtf8(std::string& text, uint32_t code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    // The lead byte holds the high bits and each following byte six more: 0xE9 becomes C3 A9.
    text += {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
  } else if (code < 0x10000) {
    text += {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
             static_cast<char>(0x80 | (code & 0x3F))};
  } else {
    text += {static_cast<char>(0xF0 | (code >> 18)), static_cast<char>(0x80 | ((code >> 12) & 0x3F)),
             static_cast<char>(0x80 | ((code >> 6) & 0x3F)), static_cast<char>(0x80 | (code & 0x3F))};
  }
}

TEntry EntryOf(const std::string& path) {
  TEntry entry;
  entry.Path = path;
  return entry;
}

}  // namespace

TRunPlan EntryPlan(const TRunPlan& plan, const TEntry& entry) {
  // An entry without a mirrored folder uses the run's plan as it is; the others get a copy in
  // which OutputDir alone differs.
  if (entry.OutputFolder.empty()) return plan;
  TRunPlan own = plan;
  own.Batch.OutputDir = entry.OutputFolder;
  return own;
}

// "/photos/trip" gives "trip", so the tree lands in a folder of that name. "/photos/trip/", "."
// and ".." give nothing, and the contents land directly in the output folder.
std::string MirrorName(const std::string& root) {
  if (root.empty() || root.back() == '/') return {};
  const size_t slash = root.rfind('/');
  const std::string name = slash == std::string::npos ? root : root.substr(slash + 1);
  return name == "." || name == ".." ? std::string() : name;
}

std::string CaseFoldedPath(const std::string& path) {
  // The case mapping of Unicode, whatever the user's locale.
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  std::string folded;
  folded.reserve(path.size());
  size_t i = 0;
  while (i < path.size()) {
    const auto byte = static_cast<unsigned char>(path[i]);
    // The lead byte tells the length: 0xC3 >> 5 is 6, so two bytes. A byte that cannot start a
    // sequence gives 0 and counts as invalid.
    const size_t length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
    bool ok = length > 0 && i + length <= path.size();
    uint32_t code = length == 1 ? byte : length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
    for (size_t k = 1; ok && k < length; ++k) {
      const auto next = static_cast<unsigned char>(path[i + k]);
      ok = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    if (!ok) {
      // An invalid byte is kept as it is and decoding resumes at the next one, so names that are
      // not UTF-8 still get a key.
      folded += path[i++];
      continue;
    }
    // Without the locale just ASCII letters are lowered.
    const wint_t lower = unicode ? towlower_l(code, unicode) : (code < 0x80 ? std::tolower(code) : code);
    AppendUtf8(folded, static_cast<uint32_t>(lower));
    // Advances by the length read, as the lower-case form may take a different number of bytes.
    i += length;
  }
  return folded;
}

TEntryCollector::TEntryCollector(const TRunPlan& plan, const TCollectOptions& options, std::function<bool(TEntry)> add)
    : FPlan(plan), FOptions(options), FAdd(std::move(add)) {}

bool TEntryCollector::Add(TEntry entry) {
  const bool convert = !entry.Folder && IsConversionEntry(FPlan, entry.Path);
  // Results can meet when they go to an output folder or change format; otherwise no key is kept.
  if ((!FPlan.Batch.OutputDir.empty() || FPlan.Batch.Convert) && !entry.Folder &&
      (convert || IsJpegEntry(entry.Path))) {
    const TRunPlan plan = EntryPlan(FPlan, entry);
    const bool inPlace = !convert && plan.Batch.OutputDir.empty();
    // Folding case makes out/x.jpg and out/X.JPG the same result, as they are on a file system
    // that ignores case.
    const std::string key = CaseFoldedPath(ResultPath(plan, entry.Path));
    // The first entry with a result keeps it. A later one is still handed on, with Earlier naming
    // the first.
    const auto [it, added] = FFirstWithResult.try_emplace(key, entry.Path, inPlace);
    // A picture listed twice in place is rewritten twice, as without --convert.
    if (!added && !(inPlace && it->second.second)) entry.Earlier = it->second.first;
  }
  return FAdd(std::move(entry));
}

// False means that the callback asked to stop; paths after that point are not looked at. Results
// are compared across all the given paths, not within one folder.
bool TEntryCollector::Collect(const std::vector<std::string>& given) {
  TWalkOptions walk;
  walk.FollowLinks = FOptions.FollowLinks;
  // With --convert a walk takes the other formats' pictures too, by their names: a
  // library's every file is not opened to be told by its content.
  if (FPlan.Batch.Convert) {
    walk.Wanted = [](const std::string& name) { return HasJpegSuffix(name) || HasConvertibleEnding(name); };
  } else {
    walk.Wanted = HasJpegSuffix;
  }
  struct stat out;
  if (!FPlan.Batch.OutputDir.empty() && stat(FPlan.Batch.OutputDir.c_str(), &out) == 0) {
    // Device and inode identify the output folder by whatever path it is reached. If it does not
    // exist yet there is nothing to set.
    walk.Leave = std::make_pair(out.st_dev, out.st_ino);
  }
  for (const std::string& path : given) {
    if (!IsFolder(path)) {
      if (!Add(EntryOf(path))) return false;
      continue;
    }
    if (!FOptions.Recursive) {
      TEntry entry = EntryOf(path);
      entry.Folder = true;
      // The folder is reported as an entry with a problem, and the other paths are still
      // collected.
      entry.Problem = _("a folder; --recursive walks it");
      if (!Add(std::move(entry))) return false;
      continue;
    }
    const std::string mirror = MirrorName(path);
    TWalkEvents events;
    events.File = [&](const std::string& file, const std::string& under) {
      TEntry entry = EntryOf(file);
      entry.Walked = true;
      if (!FPlan.Batch.OutputDir.empty()) {
        const std::string relative = Joined(mirror, under);
        entry.OutputFolder = Joined(FPlan.Batch.OutputDir, relative);
        entry.SourceFolder = Joined(path, under);
        if (!relative.empty()) {
          // Depth is the number of folders to make below the output folder. For "/photos/trip"
          // with output "/out", a file under "a/b" has the relative folder "trip/a/b": two
          // slashes, depth 3. Its OutputFolder is "/out/trip/a/b" and its SourceFolder
          // "/photos/trip/a/b".
          entry.Depth = 1 + static_cast<unsigned>(std::count(relative.begin(), relative.end(), '/'));
        }
      }
      return Add(std::move(entry));
    };
    // The folder event returns nothing, so a refusal from the callback is remembered here and
    // checked after the walk.
    bool stopped = false;
    events.Folder = [&](const std::string& folder, const std::string& message, bool failed) {
      TEntry entry = EntryOf(folder);
      entry.Folder = true;
      entry.Failed = failed;
      entry.Problem = message;
      if (!stopped && !Add(std::move(entry))) stopped = true;
    };
    if (!WalkFolder(path, walk, events) || stopped) return false;
  }
  return true;
}

void TMirrorFolders::Make(const TEntry& entry) {
  // The file goes straight into the output folder, which is not made here.
  if (entry.Depth == 0) return;
  // Held until the folders are made, so a second thread with the same folder finds it complete,
  // with its permissions set.
  const std::lock_guard lock(FLock);
  if (FMade.count(entry.OutputFolder)) return;
  // Outermost first, as mkdir needs the parent. Depth 3 and "/out/trip/a/b" give level 2
  // "/out/trip", level 1 "/out/trip/a" and level 0 the whole path.
  for (unsigned level = entry.Depth; level-- > 0;) {
    const std::string folder = Above(entry.OutputFolder, level);
    if (FMade.count(folder)) continue;
    struct stat source;
    // The same level taken off both paths gives matching folders, so each copy takes the mode of
    // its own source, or 0755 if that cannot be read.
    const mode_t bits = stat(Above(entry.SourceFolder, level).c_str(), &source) == 0 ? source.st_mode & 07777 : 0755;
    if (mkdir(folder.c_str(), 0700) == 0) {
      // The bits exactly, as "cp -a" gives them, whatever the umask; the run needs to
      // write into it until the end.
      chmod(folder.c_str(), bits | S_IRWXU);
      // A source with mode 0555 gives 0755 during the run and is noted here to get 0555 in Finish.
      // A folder that already existed is not noted and keeps its mode.
      if ((bits & S_IRWXU) != S_IRWXU) FToFinish.emplace_back(folder, bits);
    } else if (errno != EEXIST || !IsFolder(folder)) {
      throw EFCreateError(Format(_("Cannot create folder \"%s\". %s"), folder.c_str(),
                                 SysErrorMessage(errno == EEXIST ? ENOTDIR : errno).c_str()));
    }
    // Reached when the folder exists, so one that failed is tried again for the next entry.
    FMade.insert(folder);
  }
}

void TMirrorFolders::Finish() {
  const std::lock_guard lock(FLock);
  // Deepest first: a folder closed to its owner is entered no more.
  for (auto it = FToFinish.rbegin(); it != FToFinish.rend(); ++it) chmod(it->first.c_str(), it->second);
  FToFinish.clear();
}
