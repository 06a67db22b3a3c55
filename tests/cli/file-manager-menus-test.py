#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# tests/cli/file-manager-menus-test.py MENU-FOLDER LINGUAS PROGRAM JPEG
# The file managers' menu entries as the build writes them (MENU-FOLDER: nemo, kio,
# caja, nautilus): every entry of every format has its name, tooltip and icon, in every
# language of LINGUAS; runs the command this test expects with the selected files as
# the list-of-paths field, and nothing else; and that command, its %F expanded as a
# launcher expands it (one argument per file), brings names with blanks, quotes, line
# breaks and bytes that are not UTF-8 to PROGRAM intact (its dry run names each).
# The Nautilus extension is loaded as Nautilus loads it, over stand-in files, and its
# commands are started through GIO as it starts them. Exits 77 (skipped) without
# python3-gi, 1 with QUORVEL_NO_SKIP set.
import importlib.machinery
import os
import shutil
import subprocess
import sys
import tempfile
import types
import unittest

MENUS, LINGUAS, PROGRAM, JPEG = (os.path.realpath(argument) for argument in sys.argv[1:5])

try:
    from gi.repository import Gio, GLib
except ImportError:
    print("SKIPPED: python3-gi is not installed")
    sys.exit(1 if os.environ.get("QUORVEL_NO_SKIP", "0") not in ("", "0") else 77)

with open(LINGUAS, encoding="utf-8") as lines:
    LANGUAGES = [line.strip() for line in lines if line.strip() and not line.startswith("#")]

MIME_TYPES = ["image/jpeg"]

# What each entry runs before the files: the oracle every format is held to.
COMMANDS = {
    "open": ["quorvel"],
    "share": ["quorvel-batch", "--notify", "--no-settings", "--size", "1600x1600", "--fit", "--no-enlarge",
              "--filter", "smooth", "--beside", "--"],
    "stamp": ["quorvel-batch", "--notify", "--no-settings", "--backup", "--date-from", "taken", "--date",
              "yyyy-MM-DD", "--lossless", "--"],
    "undo": ["quorvel-batch", "--notify", "--restore", "--"],
}
NAMES = {"open": "Open in Quorvel Free", "share": "Make copies for sharing", "stamp": "Stamp the date taken",
         "undo": "Undo the last change"}

# Names a shell string would break or a careless launcher would mangle.
AWKWARD_NAMES = [b"plain.jpg", b"two  blanks .jpg", b"it's \"quoted\".jpg", b"new\nline.jpg", b"caf\xe9 latin-1.jpg",
                 b"$(touch gotcha) `x` ;|&.jpg", b"back\\slash.jpg", b"%F %u.jpg", b"-n.jpg",
                 "写真 ünï.jpg".encode()]


class TMenuEntry:
    """One entry of one format: its keyfile group and the keys it uses."""

    def __init__(self, path, keyfile, group, exec_group, name_key, tip_key, icon_key, mime_group, mime_key):
        self.path, self.keyfile, self.group = path, keyfile, group
        self.exec_group, self.name_key, self.tip_key, self.icon_key = exec_group, name_key, tip_key, icon_key
        self.mime_group, self.mime_key = mime_group, mime_key

    def label(self):
        return "%s [%s]" % (os.path.relpath(self.path, MENUS), self.group)


def load(path):
    keyfile = GLib.KeyFile()
    keyfile.load_from_file(path, GLib.KeyFileFlags.KEEP_TRANSLATIONS)
    return keyfile


def entries():
    """Every entry of the three keyfile formats, by the id its command says."""
    found = []
    for name in sorted(os.listdir(os.path.join(MENUS, "nemo"))):
        path = os.path.join(MENUS, "nemo", name)
        found.append(TMenuEntry(path, load(path), "Nemo Action", "Nemo Action", "Name", "Comment", "Icon-Name",
                                "Nemo Action", "Mimetypes"))
    kio = os.path.join(MENUS, "kio", "org.quorvel.Quorvel.desktop")
    keyfile = load(kio)
    for action in keyfile.get_string_list("Desktop Entry", "Actions"):
        found.append(TMenuEntry(kio, keyfile, "Desktop Action " + action, "Desktop Action " + action, "Name", None,
                                "Icon", "Desktop Entry", "MimeType"))
    for name in sorted(os.listdir(os.path.join(MENUS, "caja"))):
        path = os.path.join(MENUS, "caja", name)
        keyfile = load(path)
        profile = "X-Action-Profile " + keyfile.get_string_list("Desktop Entry", "Profiles")[0]
        found.append(TMenuEntry(path, keyfile, "Desktop Entry", profile, "Name", "Tooltip", "Icon", profile,
                                "MimeTypes"))
    return found


def expand(exec_line, paths):
    """The launcher's argument vector: the line split as the desktop entry format
    quotes it, %F one argument per path (bytes)."""
    argv = GLib.shell_parse_argv(exec_line)[1]
    result = []
    for argument in argv:
        if argument == "%F":
            result.extend(paths)
        else:
            result.append(os.fsencode(argument))
    return result


def dry_run(argv):
    """PROGRAM's dry run of a batch command (its -n put first)."""
    return subprocess.run([os.fsencode(PROGRAM), b"-n", *argv[1:]], capture_output=True, timeout=60,
                          env=dict(os.environ, LANG="C", LANGUAGE=""))


def named_in_order(out, paths):
    """Whether the dry run's lines start with the paths, in order (a name or a message
    may hold a line break: the next line is where the next path and ": " follow one)."""
    at = 0
    for index, path in enumerate(paths):
        if not out.startswith(path + b": ", at):
            return False
        if index + 1 < len(paths):
            at = out.find(b"\n" + paths[index + 1] + b": ", at + len(path))
            if at < 0:
                return False
            at += 1
    return True


def awkward_copies(prefix):
    """A fresh folder holding a copy of the test picture under each awkward name."""
    folder = tempfile.mkdtemp(prefix=prefix)
    paths = []
    for name in AWKWARD_NAMES:
        path = os.path.join(os.fsencode(folder), name)
        shutil.copyfile(JPEG, path)
        paths.append(path)
    return folder, paths


def load_source(name, path):
    """The Python file at path run as a module of its own."""
    loader = importlib.machinery.SourceFileLoader(name, path)
    module = types.ModuleType(name)
    module.__file__ = path
    loader.exec_module(module)
    return module


class MenuFilesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.entries = entries()
        cls.folder, cls.paths = awkward_copies("quorvel-menus-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def command_id(self, entry):
        argv = GLib.shell_parse_argv(entry.keyfile.get_string(entry.exec_group, "Exec"))[1]
        for ident, command in COMMANDS.items():
            if argv[:-1] == command:
                return ident
        self.fail("%s runs %s, no command of the menus" % (entry.label(), argv))

    # Each format has the four entries, each once.
    def test_every_format_has_every_entry(self):
        for folder in ("nemo", "kio", "caja"):
            with self.subTest(folder):
                ids = sorted(self.command_id(e) for e in self.entries if os.sep + folder + os.sep in e.path)
                self.assertEqual(ids, sorted(COMMANDS))

    # Name, tooltip and icon, the types, and the command with the list of paths last.
    def test_keys_and_command(self):
        for entry in self.entries:
            with self.subTest(entry.label()):
                ident = self.command_id(entry)
                self.assertEqual(entry.keyfile.get_string(entry.group, entry.name_key), NAMES[ident])
                if entry.tip_key:
                    self.assertTrue(entry.keyfile.get_string(entry.group, entry.tip_key))
                self.assertTrue(entry.keyfile.get_string(entry.group, entry.icon_key))
                self.assertEqual(entry.keyfile.get_string_list(entry.mime_group, entry.mime_key), MIME_TYPES)
                exec_line = entry.keyfile.get_string(entry.exec_group, "Exec")
                self.assertTrue(exec_line.endswith(" %F"), exec_line)
                self.assertEqual(exec_line.count("%"), 1, "one field code, the list of paths: " + exec_line)

    # Every language of the catalogues names each entry and its tooltip in its own words.
    def test_translated_in_every_language(self):
        for entry in self.entries:
            keys = [entry.name_key] + ([entry.tip_key] if entry.tip_key else [])
            for key in keys:
                english = entry.keyfile.get_string(entry.group, key)
                for language in LANGUAGES:
                    with self.subTest(entry.label(), key=key, language=language):
                        translated = entry.keyfile.get_locale_string(entry.group, key, language)
                        self.assertTrue(translated)
                        self.assertNotEqual(translated, english)

    # The command of each entry over the awkward names: each reaches the program as its
    # own argument, byte for byte, in the order selected.
    def test_names_reach_the_program_intact(self):
        for entry in self.entries:
            ident = self.command_id(entry)
            if ident == "open":
                continue
            with self.subTest(entry.label()):
                argv = expand(entry.keyfile.get_string(entry.exec_group, "Exec"), self.paths)
                self.assertEqual(argv[len(COMMANDS[ident]):], self.paths)
                result = dry_run(argv)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(named_in_order(result.stdout, self.paths), result.stdout)

    # "Open" hands the files to the window as its arguments: checked with a stand-in
    # for the window that writes what it was given.
    def test_open_hands_the_files_to_the_window(self):
        stand_in = os.path.join(self.folder, "arguments.sh")
        given = os.path.join(self.folder, "given")
        with open(stand_in, "w", encoding="utf-8") as out:
            out.write('#!/bin/sh\nprintf "%%s\\0" "$@" > "%s"\n' % given)
        os.chmod(stand_in, 0o755)
        for entry in self.entries:
            if self.command_id(entry) != "open":
                continue
            with self.subTest(entry.label()):
                argv = expand(entry.keyfile.get_string(entry.exec_group, "Exec"), self.paths)
                subprocess.run([stand_in.encode()] + argv[1:], check=True, timeout=30)
                with open(given, "rb") as text:
                    self.assertEqual(text.read().split(b"\0")[:-1], self.paths)


class FakeLocation:
    def __init__(self, path):
        self.path = path

    def get_path(self):
        return self.path


class FakeFile:
    """What the extension asks of a Nautilus file: its location and its type."""

    def __init__(self, path, mime="image/jpeg"):
        self.location, self.mime = FakeLocation(path), mime

    def get_location(self):
        return self.location

    def is_mime_type(self, mime):
        return mime == self.mime


class NautilusExtensionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.module = load_source("quorvel_nautilus", os.path.join(MENUS, "nautilus", "quorvel-nautilus.py"))
        cls.folder, cls.paths = awkward_copies("quorvel-nautilus-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    # The same four entries, commands and types as the other formats.
    def test_entries_match_the_other_formats(self):
        self.assertEqual({entry[0]: entry[4] for entry in self.module.ENTRIES}, COMMANDS)
        self.assertEqual({entry[0]: entry[1] for entry in self.module.ENTRIES}, NAMES)
        self.assertEqual(self.module.MIME_TYPES, MIME_TYPES)

    # Shown only when every selected file is a local file of the types.
    def test_shown_for_local_pictures_only(self):
        self.assertEqual(self.module.local_paths([FakeFile("/a.jpg"), FakeFile("/b.jpg")]), ["/a.jpg", "/b.jpg"])
        self.assertIsNone(self.module.local_paths([FakeFile("/a.jpg"), FakeFile("/t.txt", "text/plain")]))
        self.assertIsNone(self.module.local_paths([FakeFile(None)]))

    # Started through GIO as in Nautilus, GLib's file names (str, undecodable bytes as
    # surrogates) reach the program byte for byte.
    def test_names_reach_the_program_intact(self):
        glib_names = [os.fsdecode(path) for path in self.paths]
        paths = self.module.local_paths([FakeFile(name) for name in glib_names])
        for entry in self.module.ENTRIES:
            if entry[0] == "open":
                continue
            with self.subTest(entry[0]):
                argv = self.module.command(entry, paths)
                self.assertEqual(argv[len(entry[4]):], self.paths)
                argv = [os.fsencode(PROGRAM), b"-n"] + argv[1:]
                process = Gio.Subprocess.new(argv, Gio.SubprocessFlags.STDOUT_PIPE)
                ok, out, _ = process.communicate(None, None)
                self.assertTrue(ok and process.get_successful())
                self.assertTrue(named_in_order(out.get_data(), self.paths), out.get_data())

    # The names and tooltips come from the catalogues, in the user's language.
    def test_translated(self):
        locale_folder = os.environ.get("QUORVEL_LOCALEDIR")
        if not locale_folder:
            self.skipTest("QUORVEL_LOCALEDIR is not set")
        for language in LANGUAGES:
            with self.subTest(language):
                result = subprocess.run(
                    [sys.executable, "-c", "import importlib.machinery, sys, types\n"
                     "loader = importlib.machinery.SourceFileLoader('m', sys.argv[1])\n"
                     "m = types.ModuleType('m'); loader.exec_module(m)\n"
                     "print('\\n'.join(e[1] + '|' + e[2] for e in m.ENTRIES))",
                     os.path.join(MENUS, "nautilus", "quorvel-nautilus.py")],
                    capture_output=True, text=True, check=True,
                    env=dict(os.environ, LANGUAGE=language, LC_ALL="C.UTF-8"))
                for line, entry in zip(result.stdout.splitlines(), self.module.ENTRIES):
                    name, tip = line.split("|")
                    self.assertNotEqual(name, entry[1])
                    self.assertNotEqual(tip, entry[2])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
