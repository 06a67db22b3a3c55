// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Backups.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "BatchRules.h"
#include "FileUtils.h"
#include <fcntl.h>
#include "SafeWrite.h"
#include "SysUtils.h"
#include "Translations.h"

namespace {

// The backup's file name split where the number goes: "orig-a" and ".jpg".
std::pair<std::string, std::string> NumberSplit(const std::string& backupName) {
  const size_t dot = backupName.rfind('.');
  const size_t at = dot != std::string::npos ? dot : backupName.size() >= 4 ? backupName.size() - 4 : backupName.size();
  return {backupName.substr(0, at), backupName.substr(at)};
}

// The number in name when it is a kept backup's name of this stem and ending, else 0.
unsigned NumberIn(const std::string& name, const std::string& stem, const std::string& ending) {
  const std::string head = stem + ".~", tail = "~" + ending;
  if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
    return 0;
  }
  const std::string digits = name.substr(head.size(), name.size() - head.size() - tail.size());
  if (digits.size() > 9 || digits[0] == '0' ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  return static_cast<unsigned>(std::stoul(digits));
}

bool SameEntry(const TFolder& folder, const std::string& first, const std::string& second) {
  struct stat a, b;
  return fstatat(folder.Fd(), first.c_str(), &a, AT_SYMLINK_NOFOLLOW) == 0 &&
         fstatat(folder.Fd(), second.c_str(), &b, AT_SYMLINK_NOFOLLOW) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// The folder that holds the picture at path, where all of its backups' work happens.
TFolder FolderOf(const std::string& path) {
  TFolder folder = TFolder::Holding(path);
  if (!folder.Valid()) RaiseOpenError(path, folder.Error());
  return folder;
}

// The kept backups of the picture name in folder, by number (oldest first), as names.
std::vector<std::pair<unsigned, std::string>> NumberedBackupNames(const TFolder& folder, const std::string& name) {
  const auto [stem, ending] = NumberSplit(BackupPath(name));
  std::vector<std::pair<unsigned, std::string>> kept;
  for (const std::string& entry : FolderNamesAt(folder.Fd())) {
    if (const unsigned number = NumberIn(entry, stem, ending)) kept.emplace_back(number, entry);
  }
  std::sort(kept.begin(), kept.end());
  return kept;
}

// The plan with its names, as PlanBackup gives it with paths.
TBackupStep PlanBackupIn(const TFolder& folder, const std::string& name) {
  const std::string backup = BackupPath(name);
  TBackupStep step;
  struct stat st;
  // Nothing to keep: no entry, or a folder, which the copy refuses.
  if (fstatat(folder.Fd(), backup.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) return step;
  if (S_ISREG(st.st_mode) && SameFileContentsAt(folder.Fd(), name, backup)) {
    step.Unchanged = true;
    return step;
  }
  const auto kept = NumberedBackupNames(folder, name);
  if (!kept.empty() && (SameEntry(folder, kept.back().second, backup) ||
                        SameFileContentsAt(folder.Fd(), kept.back().second, backup))) {
    step.KeptAs = kept.back().second;
    step.AlreadyKept = true;
  } else {
    step.KeptAs = NumberedBackupPath(name, kept.empty() ? 1 : kept.back().first + 1);
  }
  return step;
}

}  // namespace

std::string NumberedBackupPath(const std::string& path, unsigned number) {
  const auto [stem, ending] = NumberSplit(ExtractFileName(BackupPath(path)));
  return ExtractFilePath(path) + stem + ".~" + std::to_string(number) + "~" + ending;
}

std::vector<std::pair<unsigned, std::string>> NumberedBackups(const std::string& path) {
  const TFolder folder = TFolder::Holding(path);
  auto kept = NumberedBackupNames(folder, ExtractFileName(path));
  for (auto& [number, name] : kept) name = ExtractFilePath(path) + name;
  return kept;
}

TBackupStep PlanBackup(const std::string& path) {
  TBackupStep step = PlanBackupIn(FolderOf(path), ExtractFileName(path));
  if (!step.KeptAs.empty()) step.KeptAs = ExtractFilePath(path) + step.KeptAs;
  return step;
}

TBackupStep MakeBackup(const TFolder& folder, const std::string& name) {
  const std::string backup = BackupPath(name);
  TBackupStep step = PlanBackupIn(folder, name);
  if (step.Unchanged) return step;
  if (!step.KeptAs.empty() && !step.AlreadyKept) {
    // A name taken meanwhile (by a file of the user's, say) is passed over, never replaced.
    const auto kept = NumberedBackupNames(folder, name);
    for (unsigned number = kept.empty() ? 1 : kept.back().first + 1;
         !KeepUnderNewName(folder, backup, step.KeptAs = NumberedBackupPath(name, number)); ++number) {
    }
  }
  CopyFileReplacing(folder, name, folder, backup);
  if (!step.KeptAs.empty()) step.KeptAs = folder.PathOf(step.KeptAs);
  return step;
}

TBackupStep MakeBackup(const std::string& path) { return MakeBackup(FolderOf(path), ExtractFileName(path)); }

TRestoreStep PlanRestore(const std::string& path) {
  TRestoreStep step;
  step.From = BackupPath(path);
  struct stat st;
  if (lstat(step.From.c_str(), &st) != 0) {
    throw EFOpenError(Format(_("No backup \"%s\" to restore from"), step.From.c_str()));
  }
  if (!S_ISREG(st.st_mode)) {
    // Never read through a link: it could hand the picture another file's content.
    throw EFOpenError(Format(_("The backup \"%s\" is no regular file; nothing was restored"), step.From.c_str()));
  }
  const auto kept = NumberedBackups(path);
  if (!kept.empty()) step.Next = kept.back().second;
  return step;
}

TRestoreStep RestoreFromBackup(const std::string& path) {
  const TRestoreStep step = PlanRestore(path);
  const TFolder folder = FolderOf(path);
  // Picture first: stopped between the two steps, orig-<name> still holds what the
  // picture now holds, and nothing is lost.
  CopyFileOver(folder, ExtractFileName(step.From), ExtractFileName(path));
  if (!step.Next.empty()) RenameReplacing(folder, ExtractFileName(step.Next), ExtractFileName(step.From));
  return step;
}
