// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Backups.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "BatchRules.h"
#include "FileUtils.h"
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

bool SameEntry(const std::string& first, const std::string& second) {
  struct stat a, b;
  return lstat(first.c_str(), &a) == 0 && lstat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

}  // namespace

std::string NumberedBackupPath(const std::string& path, unsigned number) {
  const auto [stem, ending] = NumberSplit(ExtractFileName(BackupPath(path)));
  return ExtractFilePath(path) + stem + ".~" + std::to_string(number) + "~" + ending;
}

std::vector<std::pair<unsigned, std::string>> NumberedBackups(const std::string& path) {
  const std::string folder = ExtractFilePath(path);
  const auto [stem, ending] = NumberSplit(ExtractFileName(BackupPath(path)));
  std::vector<std::pair<unsigned, std::string>> kept;
  for (const std::string& name : FolderNames(folder)) {
    if (const unsigned number = NumberIn(name, stem, ending)) kept.emplace_back(number, folder + name);
  }
  std::sort(kept.begin(), kept.end());
  return kept;
}

TBackupStep PlanBackup(const std::string& path) {
  const std::string backup = BackupPath(path);
  TBackupStep step;
  struct stat st;
  // Nothing to keep: no entry, or a folder, which the copy refuses.
  if (lstat(backup.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return step;
  if (S_ISREG(st.st_mode) && SameFileContents(path, backup)) {
    step.Unchanged = true;
    return step;
  }
  const auto kept = NumberedBackups(path);
  if (!kept.empty() && (SameEntry(kept.back().second, backup) || SameFileContents(kept.back().second, backup))) {
    step.KeptAs = kept.back().second;
    step.AlreadyKept = true;
  } else {
    step.KeptAs = NumberedBackupPath(path, kept.empty() ? 1 : kept.back().first + 1);
  }
  return step;
}

TBackupStep MakeBackup(const std::string& path) {
  const std::string backup = BackupPath(path);
  TBackupStep step = PlanBackup(path);
  if (step.Unchanged) return step;
  if (!step.KeptAs.empty() && !step.AlreadyKept) {
    // A name taken meanwhile (by a file of the user's, say) is passed over, never replaced.
    const auto kept = NumberedBackups(path);
    for (unsigned number = kept.empty() ? 1 : kept.back().first + 1;
         !KeepUnderNewName(backup, step.KeptAs = NumberedBackupPath(path, number)); ++number) {
    }
  }
  CopyFileReplacing(path, backup);
  return step;
}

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
  // Picture first: stopped between the two steps, orig-<name> still holds what the
  // picture now holds, and nothing is lost.
  CopyFileOver(step.From, path);
  if (!step.Next.empty()) RenameReplacing(step.Next, step.From);
  return step;
}
