# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""Quorvel Free's entries in the Nautilus context menu of pictures (nautilus-python).

The same entries as the other file managers' menus: each runs a program with the
selected files as its arguments, never through a shell, so names with blanks, quotes,
line breaks or bytes that are not UTF-8 arrive as they are."""

import gettext
import os

# The programs' own catalogues: QUORVEL_LOCALEDIR as for the programs, else where they are installed.
_catalogue = gettext.translation("quorvel", localedir=os.environ.get("QUORVEL_LOCALEDIR") or "@LOCALEDIR@", fallback=True)
_ = _catalogue.gettext

# The types the entries are shown for; the build fills them in from one list.
MIME_TYPES = "@MENU_MIME_TYPES@".rstrip(";").split(";")

# id, name, tooltip, icon, the command before the files.
ENTRIES = (
    ("open", _("Open in Quorvel Free"), _("Open the selected pictures in the Quorvel Free window"),
     "org.quorvel.Quorvel", ["quorvel"]),
    ("share", _("Make copies for sharing"),
     _("Copies fitted in 1600 × 1600, smooth and without the GPS location, in a folder “Resized” beside the pictures"),
     "edit-copy",
     ["quorvel-batch", "--notify", "--no-settings", "--size", "1600x1600", "--fit", "--no-enlarge",
      "--filter", "smooth", "--beside", "--"]),
    ("stamp", _("Stamp the date taken"),
     _("Stamp each photo with the day it was taken; the untouched file is kept as a backup"),
     "x-office-calendar",
     ["quorvel-batch", "--notify", "--no-settings", "--backup", "--date-from", "taken", "--date", "yyyy-MM-DD", "--lossless",
      "--"]),
    ("undo", _("Undo the last change"), _("Put each picture back as it was before its last change with a backup"),
     "edit-undo", ["quorvel-batch", "--notify", "--restore", "--"]),
)


def command(entry, paths):
    """The program's arguments for the entry over these paths (str, as GLib gives
    file names, or bytes), as bytes: the file names' own bytes, whatever the locale."""
    return [os.fsencode(part) for part in entry[4]] + [os.fsencode(path) for path in paths]


def local_paths(files):
    """The selected files' paths, or None when one of them is no local file of the types."""
    paths = []
    for item in files:
        location = item.get_location()
        path = location.get_path() if location is not None else None
        if path is None or not any(item.is_mime_type(kind) for kind in MIME_TYPES):
            return None
        paths.append(path)
    return paths


try:
    import gi
    from gi.repository import GObject, Gio, Nautilus
except ImportError:  # imported outside Nautilus (the tests)
    Nautilus = None

if Nautilus is not None:
    class QuorvelMenuProvider(GObject.GObject, Nautilus.MenuProvider):
        def get_file_items(self, *arguments):
            # Nautilus 43 passes the files alone, earlier versions the window first.
            files = arguments[-1]
            paths = local_paths(files) if files else None
            if not paths:
                return []
            items = []
            for entry in ENTRIES:
                item = Nautilus.MenuItem(name="Quorvel::" + entry[0], label=entry[1], tip=entry[2], icon=entry[3])
                item.connect("activate", self._run, entry, paths)
                items.append(item)
            return items

        def _run(self, _item, entry, paths):
            # A program of its own, reaped by GLib; Nautilus does not wait for it.
            Gio.Subprocess.new(command(entry, paths), Gio.SubprocessFlags.NONE)
