// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The backups of a picture. `orig-<name>` holds the picture as it was just before the
// last run that backed it up; an earlier `orig-<name>` with other content is first kept
// as `orig-<stem>.~N~.<ext>`, N one above the highest there, so every state the picture
// had stays on disk, and undoing walks back through them run by run.

#include <string>
#include <utility>
#include <vector>

// The name the Nth kept backup of the picture at path has: ".~N~" before the extension
// of its backup's name, so that it keeps the ".jpg" or ".jpeg" ending and sorts beside
// it: "orig-a.jpg" keeps "orig-a.~1~.jpg". A name without a dot gets it before its last
// four bytes ("orig-nodotjpeg": "orig-nodot.~1~jpeg").
std::string NumberedBackupPath(const std::string& path, unsigned number);

// The kept backups of the picture at path that exist, by number (oldest first).
std::vector<std::pair<unsigned, std::string>> NumberedBackups(const std::string& path);

// What a backup does.
struct TBackupStep {
  bool Unchanged = false;  // orig-<name> already holds the picture's bytes: nothing is written
  std::string KeptAs;      // where the earlier orig-<name> is kept ("": there is none to keep)
  bool AlreadyKept = false;  // it is there already (a run stopped between the two steps)
};

// What backing up the picture at path would do now; touches nothing.
TBackupStep PlanBackup(const std::string& path);

// Backs up the picture at path: keeps an earlier orig-<name> with other content under
// its numbered name (never over another file), then copies the picture to orig-<name>
// as `cp -a` does. The picture is only read. Raises EFOpenError or EFCreateError; each
// step is whole or not made, so a failure or a kill at any moment leaves every earlier
// state in a file of the folder.
TBackupStep MakeBackup(const std::string& path);
// The same for the picture name of folder, which the picture's step holds open.
class TFolder;
TBackupStep MakeBackup(const TFolder& folder, const std::string& name);

// What undoing the last backed-up run of a picture does.
struct TRestoreStep {
  std::string From;  // orig-<name>, whose bytes and attributes the picture gets back
  std::string Next;  // the newest kept backup, which becomes orig-<name> ("": none)
};

// What restoring the picture at path would do; touches nothing. Raises EFOpenError when
// there is no backup to restore from or it is no regular file.
TRestoreStep PlanRestore(const std::string& path);

// Puts the picture at path back as orig-<name> holds it (the same safe replace as a run,
// through the picture's links), then makes the newest kept backup orig-<name> again.
// Raises as PlanRestore, or EFCreateError; the picture is then as it was.
TRestoreStep RestoreFromBackup(const std::string& path);
