#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# tests/cli/notify-test.py PROGRAM JPEG SCRIPTS-FOLDER
# quorvel-batch --notify against a test notification server on a private session bus
# (scripts/notification_server.py): the notification shown as the run starts, updated
# in place, the result with the first failures, the action that opens a folder through
# the desktop's default handler, and runs with no server or no bus at all, which report
# on standard error as always. Exits 77 (skipped) without dbus-daemon or python3-gi,
# 1 with QUORVEL_NO_SKIP set.
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

PROGRAM, JPEG, SCRIPTS = (os.path.realpath(argument) for argument in sys.argv[1:4])
sys.path.insert(0, SCRIPTS)


def skip(reason):
    print("SKIPPED: " + reason)
    sys.exit(1 if os.environ.get("QUORVEL_NO_SKIP", "0") not in ("", "0") else 77)


if shutil.which("dbus-daemon") is None:
    skip("dbus-daemon (dbus) is not installed")
try:
    import gi  # noqa: F401
except ImportError:
    skip("python3-gi is not installed")

import notification_server  # noqa: E402


class NotifyTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.bus = notification_server.PrivateBus()

    @classmethod
    def tearDownClass(cls):
        cls.bus.close()

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="quorvel-notify-")
        self.log = os.path.join(self.folder, "notifications.log")
        self.server = None

    def tearDown(self):
        if self.server:
            self.server.kill()
            self.server.wait()
            self.server.stdout.close()
        shutil.rmtree(self.folder)

    def serve(self, capabilities=("actions", "body"), answer="close"):
        self.server = notification_server.start_server(self.bus.address, self.log, capabilities, answer)

    def pictures(self, *names, broken=()):
        """The pictures under the test's folder (bytes names), good ones and broken ones."""
        paths = []
        for name in names + tuple(broken):
            path = os.path.join(os.fsencode(self.folder), os.fsencode(name))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            if name in broken:
                with open(path, "wb") as out:
                    out.write(b"not a picture")
            else:
                shutil.copyfile(JPEG, path)
            paths.append(path)
        return paths

    def run_program(self, *arguments, environment=None, timeout=60):
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.bus.address, LANG="C", LANGUAGE="",
                   XDG_CONFIG_HOME=os.path.join(self.folder, "config"))
        env.pop("LC_ALL", None)
        env.update(environment or {})
        started = time.monotonic()
        result = subprocess.run([PROGRAM, *arguments], env=env, capture_output=True, timeout=timeout)
        return result, time.monotonic() - started

    # The run opens with the count and a zero progress value, ends with the counts in
    # the same notification, names the failed files with their messages, and offers to
    # open the first failed file's folder; standard error says what it always says.
    def test_progress_then_result_in_place(self):
        self.serve(answer="close")
        files = self.pictures("one.jpg", "two.jpg", broken=["sub/broken one.jpg"])
        result, _ = self.run_program("--notify", "--no-settings", "--size", "32x32", "--fit", "-j1", "--", *files)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(b"broken one.jpg: ", result.stderr)
        self.assertIn(b"quorvel-batch: 2 done, 0 skipped, 1 failed", result.stderr)
        calls = notification_server.read_log(self.log)
        self.assertGreaterEqual(len(calls), 2, calls)
        first, last = calls[0], calls[-1]
        self.assertEqual(first["replaces_id"], 0)
        self.assertEqual(first["summary"], "Working on 3 files")
        self.assertEqual(first["body"], "0/3 files, 0 failed")
        self.assertEqual(first["hints"].get("value"), 0)
        self.assertEqual(first["app_name"], "Quorvel Free")
        for later in calls[1:]:
            self.assertEqual(later["replaces_id"], first["id"])
        self.assertEqual(last["summary"], "2 done, 1 failed")
        self.assertRegex(last["body"], r"^broken one\.jpg: .+")
        self.assertEqual(last["actions"][0], "default")
        self.assertIn("Open the failed file's folder", last["actions"])
        self.assertNotIn("value", last["hints"])

    # A run long enough to be seen: the notification is updated while it works, each
    # count at least the one before and the progress value rising to the end.
    def test_updates_while_working(self):
        self.serve(capabilities=("body",))
        files = self.pictures(*("p%02d.jpg" % number for number in range(30)))
        result, _ = self.run_program("--notify", "--no-settings", "--size", "3000x3000", "--filter", "smooth", "-j1",
                                     "--", *files)
        self.assertEqual(result.returncode, 0, result.stderr)
        calls = notification_server.read_log(self.log)
        progress = [call for call in calls if "value" in call["hints"]]
        values = [call["hints"]["value"] for call in progress]
        self.assertGreater(len(progress), 2, "no update while the run worked: %s" % calls)
        self.assertEqual(values, sorted(values))
        self.assertRegex(progress[-1]["body"], r"^\d+/30 files, 0 failed, [\d.]+ files/s, \d+:\d\d left$")
        self.assertEqual(calls[-1]["summary"], "30 done, 0 failed")
        self.assertEqual(calls[-1]["actions"], [], "a server without actions is offered none")

    # Ctrl-C stops the run as without --notify (the bus's threads never take the
    # signal), and the result says what was left undone.
    def test_interrupted_run(self):
        self.serve(capabilities=("body",))
        files = self.pictures(*("p%02d.jpg" % number for number in range(40)))
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.bus.address, LANG="C", LANGUAGE="",
                   XDG_CONFIG_HOME=os.path.join(self.folder, "config"))
        process = subprocess.Popen([PROGRAM, "--notify", "--no-settings", "--size", "3000x3000", "--filter", "smooth",
                                    "-j1", "--", *files], env=env, stderr=subprocess.PIPE)
        notification_server.wait_for_log(self.log, lambda calls: calls)
        process.send_signal(signal.SIGINT)
        _, err = process.communicate(timeout=60)
        self.assertEqual(process.returncode, 130, err)
        last = notification_server.read_log(self.log)[-1]
        self.assertRegex(last["summary"], r"^\d+ done, 0 failed, interrupted: \d+ not started$")

    # Picking the action opens the folder of the results through the desktop's default
    # handler of folders; the program waits for that, and no longer.
    def test_action_opens_the_output_folder(self):
        self.serve(answer="invoke")
        opened = os.path.join(self.folder, "opened")
        data = os.path.join(self.folder, "data")
        os.makedirs(os.path.join(data, "applications"))
        opener = os.path.join(self.folder, "opener.sh")
        with open(opener, "w", encoding="utf-8") as out:
            out.write('#!/bin/sh\nprintf "%%s" "$1" > "%s"\n' % opened)
        os.chmod(opener, 0o755)
        with open(os.path.join(data, "applications", "test-folders.desktop"), "w", encoding="utf-8") as out:
            out.write("[Desktop Entry]\nType=Application\nName=Folders\nExec=%s %%u\nMimeType=inode/directory;\n" % opener)
        config = os.path.join(self.folder, "config")
        os.makedirs(config)
        with open(os.path.join(config, "mimeapps.list"), "w", encoding="utf-8") as out:
            out.write("[Default Applications]\ninode/directory=test-folders.desktop\n")
        files = self.pictures("album/a.jpg")
        result, _ = self.run_program("--notify", "--no-settings", "--size", "32x32", "--beside", "--", *files,
                                     environment={"XDG_DATA_HOME": data, "XDG_DATA_DIRS": data,
                                                  "XDG_CONFIG_DIRS": config})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(notification_server.read_log(self.log)[-1]["actions"][1], "Open the folder")
        deadline = time.monotonic() + 10
        while not os.path.exists(opened) and time.monotonic() < deadline:
            time.sleep(0.1)
        with open(opened, encoding="utf-8") as text:
            # GIO hands a local folder's path for the handler's URI.
            self.assertEqual(text.read().rstrip("/"), os.path.join(self.folder, "album", "Resized"))

    # Names the bus cannot carry as they are (bytes that are not UTF-8), and markup the
    # server would read as its own, arrive as readable text.
    def test_names_as_text(self):
        self.serve(capabilities=("actions", "body", "body-markup"))
        files = self.pictures(broken=[b"caf\xe9 <b>&.jpg"])
        result, _ = self.run_program("--notify", "--restore", "--", *files)
        self.assertEqual(result.returncode, 1, result.stderr)
        last = notification_server.read_log(self.log)[-1]
        self.assertEqual(last["summary"], "0 done, 1 failed")
        self.assertTrue(last["body"].startswith("caf\ufffd &lt;b&gt;&amp;.jpg: "), last["body"])

    # More failures than are named: the rest are counted.
    def test_failures_beyond_the_first_are_counted(self):
        self.serve(capabilities=("body",))
        files = self.pictures(broken=["b%d.jpg" % number for number in range(5)])
        result, _ = self.run_program("--notify", "--restore", "--", *files)
        self.assertEqual(result.returncode, 1)
        body = notification_server.read_log(self.log)[-1]["body"].split("\n")
        self.assertEqual(len(body), 4, body)
        self.assertEqual(body[-1], "and 2 more")

    # The texts in the user's language, with the plural form of each count.
    def test_translated_with_plural_forms(self):
        self.serve(capabilities=("body",))
        for files, summary in [(1, "Traitement de 1 fichier|1 terminé, 0 en échec"),
                               (2, "Traitement de 2 fichiers|2 terminés, 0 en échec")]:
            with self.subTest(files=files):
                if os.path.exists(self.log):
                    os.remove(self.log)
                paths = self.pictures(*("t%d-%d.jpg" % (files, number) for number in range(files)))
                result, _ = self.run_program("--notify", "--no-settings", "--size", "32x32", "--", *paths,
                                             environment={"LANGUAGE": "fr", "LC_ALL": "C.UTF-8"})
                self.assertEqual(result.returncode, 0, result.stderr)
                calls = notification_server.read_log(self.log)
                self.assertEqual(calls[0]["summary"] + "|" + calls[-1]["summary"], summary)

    # Without a server, or without a bus, the run is what it always was, with one note.
    def test_no_service(self):
        files = self.pictures("a.jpg")
        for case, environment in [("no server", {}),
                                  ("no bus", {"DBUS_SESSION_BUS_ADDRESS": "", "XDG_RUNTIME_DIR": self.folder})]:
            with self.subTest(case):
                result, seconds = self.run_program("--notify", "--no-settings", "--size", "32x32", "--", *files,
                                                   environment=environment)
                self.assertEqual(result.returncode, 0, result.stderr)
                lines = result.stderr.decode().splitlines()
                self.assertRegex(lines[0], r"^quorvel-batch: no desktop notifications: .+")
                self.assertRegex(lines[-1], r"^quorvel-batch: 1 done, 0 skipped, 0 failed")
                self.assertLess(seconds, 8)
                quiet, _ = self.run_program("--notify", "--quiet", "--no-settings", "--size", "32x32", "--", *files,
                                            environment=environment)
                self.assertEqual((quiet.returncode, quiet.stderr), (0, b""))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
