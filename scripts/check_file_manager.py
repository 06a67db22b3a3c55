#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""The file manager's context menu walked as a user walks it, in a real Nemo: the
pictures selected with the keyboard, the menu opened with Shift+F10, the entry chosen
with the arrow keys and Return. "Make copies for sharing" puts the copies in Resized
beside the pictures, "Stamp the date taken" keeps backups, "Undo the last change" puts
the pictures back byte for byte; a notification server on the session bus is told each
run's progress and result. Then 1000 pictures selected at once reach one run.

The menu entries are the build's (MENU-FOLDER/nemo), found by Nemo through
XDG_DATA_DIRS; the programs are the build's, found through PATH, behind a stand-in
that records each start's arguments before it hands over to the real one.

Run inside a D-Bus session and an X server, as check-file-manager.sh does:
    check_file_manager.py BUILD-FOLDER PICTURE [SCREENSHOT.png]
Exit status 0 when everything holds; 10 with the first failure printed; 3 when Nemo
never came up on the bus (the session, not the menus, may be at fault)."""

import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

import notification_server
from window_session import key, stop, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))


class CheckFailed(Exception):
    pass


class BusNotReady(Exception):
    pass


def pump(seconds):
    """Lets AT-SPI deliver its events for a while."""
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.iteration(False):
            pass
        time.sleep(0.02)


def wait_for(what, probe, timeout=30.0):
    result = wait_until(probe, timeout, pump=pump)
    if not result:
        last_error = wait_until.last_error
        raise CheckFailed(f"timed out waiting for {what}" + (f" ({last_error})" if last_error else ""))
    return result


def states(accessible):
    return {pyatspi.stateToString(state) for state in accessible.getState().getStates()}


def descendants(accessible, depth=0):
    """The accessible's descendants, but not the rows of tables: a thousand files' rows
    are thousands of calls over the bus."""
    if depth > 30:
        return
    for child in accessible:
        if child is None:
            continue
        yield child
        if child.getRoleName() not in ("tree table", "table"):
            yield from descendants(child, depth + 1)


def find_app(process):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == process.pid:
            return app
    return None


def files_view(app):
    """The list view of the folder's files (the places' side bar is a tree table too)."""
    for accessible in descendants(app):
        if accessible.getRoleName() == "tree table" and accessible.name == "List View" and (
                "showing" in states(accessible)):
            return accessible
    return None


def selected_menu_item(app):
    for accessible in descendants(app):
        if accessible.getRoleName() == "menu item" and "showing" in states(accessible) and (
                {"selected", "focused"} & states(accessible)):
            return accessible
    return None


def status_text(app):
    for accessible in descendants(app):
        if accessible.getRoleName() == "status bar" and "showing" in states(accessible):
            return accessible.name or ""
    return ""


def menu_items(app):
    return [accessible.name for accessible in descendants(app)
            if accessible.getRoleName() == "menu item" and "showing" in states(accessible)]


def choose(app, name, screenshot=None):
    """Opens the selection's menu with Shift+F10 and walks down to the entry with the
    arrow key; Return starts it."""
    key(["shift+F10"])
    try:
        wait_for("the context menu", lambda: name in menu_items(app), timeout=15)
    except CheckFailed:
        raise CheckFailed(f"no {name!r} in the menu; showing items: {menu_items(app)}")
    if screenshot:
        pump(0.5)
        subprocess.run(["import", "-window", "root", "-crop", "980x860+0+0", "+repage", screenshot], check=True,
                       timeout=30)
    for _ in range(60):
        key(["Down"])
        pump(0.15)
        item = selected_menu_item(app)
        if item is not None and item.name == name:
            key(["Return"])
            return
    raise CheckFailed(f"the arrow keys never reached {name!r}; the menu holds {menu_items(app)}")


def select_first(app, count=None):
    """Selects the first count files of the list view (all without a count), as the
    keyboard does: Home, then Shift+Down."""
    try:
        view = wait_for("the list view of the files", lambda: files_view(app))
    except CheckFailed as failure:
        tables = [(a.getRoleName(), a.name, sorted(states(a))) for a in descendants(app)
                  if a.getRoleName() in ("tree table", "table", "layered pane")]
        raise CheckFailed(f"{failure}: {tables}") from None
    view.queryComponent().grabFocus()
    pump(0.3)
    if count is None:
        key(["ctrl+a"])
    else:
        key(["Home"] + ["shift+Down"] * (count - 1))
    pump(0.5)


def stand_in(folder, build):
    """quorvel-batch as Nemo finds it: records its arguments (NUL after each, a line
    per start) and runs the build's program."""
    bin_folder = os.path.join(folder, "bin")
    os.makedirs(bin_folder)
    log = os.path.join(folder, "starts.log")
    with open(os.path.join(bin_folder, "quorvel-batch"), "w") as script:
        script.write('#!/bin/sh\n'
                     f'for argument in "$@"; do printf "%s\\0" "$argument"; done >> "{log}"\n'
                     f'printf "\\n" >> "{log}"\n'
                     f'exec "{os.path.join(build, "quorvel-batch")}" "$@"\n')
    os.chmod(os.path.join(bin_folder, "quorvel-batch"), 0o755)
    # The window is not what is walked here: a stand-in that does nothing shows its entry.
    with open(os.path.join(bin_folder, "quorvel"), "w") as script:
        script.write("#!/bin/sh\nexit 0\n")
    os.chmod(os.path.join(bin_folder, "quorvel"), 0o755)
    return bin_folder, log


def starts(log):
    """Each start's arguments, in order: NUL after each argument, a line break after the
    last."""
    if not os.path.exists(log):
        return []
    with open(log, "rb") as text:
        data = text.read()
    runs, current, at = [], [], 0
    while at < len(data):
        if data[at:at + 1] == b"\n":
            runs.append(current)
            current, at = [], at + 1
            continue
        end = data.index(b"\0", at)
        current.append(data[at:end])
        at = end + 1
    return runs


def result_of(log, count):
    """The result notification of the count-th run (counted from 1)."""
    def probe():
        calls = notification_server.read_log(log)
        results = [call for call in calls if "value" not in call["hints"]]
        return results[count - 1] if len(results) >= count else None
    return wait_for(f"the result notification of run {count}", probe, timeout=120)


def main():
    build, picture = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
    screenshot = os.path.realpath(sys.argv[3]) if len(sys.argv) > 3 else None
    folder = tempfile.mkdtemp(prefix="quorvel-nemo-")
    nemo = server = None
    try:
        data = os.path.join(folder, "data")
        os.makedirs(os.path.join(data, "nemo"))
        shutil.copytree(os.path.join(build, "file-managers", "nemo"), os.path.join(data, "nemo", "actions"))
        bin_folder, starts_log = stand_in(folder, build)
        notifications = os.path.join(folder, "notifications.log")
        server = notification_server.start_server(os.environ["DBUS_SESSION_BUS_ADDRESS"], notifications,
                                                  ("actions", "body"), answer="close")
        pictures = os.path.join(folder, "Pictures")
        os.makedirs(pictures)
        names = ["first photo.jpg", "it's \"second\".jpg"]
        for name in names:
            shutil.copyfile(picture, os.path.join(pictures, name))
        home = os.path.join(folder, "home")
        os.makedirs(home)
        env = dict(os.environ, HOME=home, XDG_DATA_DIRS=data + ":/usr/local/share:/usr/share",
                   XDG_CONFIG_HOME=os.path.join(home, ".config"), GSETTINGS_BACKEND="memory",
                   PATH=bin_folder + os.pathsep + build + os.pathsep + os.environ.get("PATH", ""),
                   LANG="C.UTF-8", LANGUAGE="", GTK_MODULES="gail:atk-bridge", NO_AT_BRIDGE="0")
        env.pop("LC_ALL", None)
        nemo = subprocess.Popen(["nemo", "--no-desktop", pictures], env=env)
        app = wait_until(lambda: find_app(nemo), 40, pump=pump)
        if app is None:
            raise BusNotReady("nemo never reached the accessibility bus")
        # The list view, sorted by name.
        pump(3.0)
        key(["ctrl+2"])
        pump(1.0)

        # Copies for sharing of the two pictures.
        select_first(app)
        choose(app, "Make copies for sharing", screenshot)
        result = result_of(notifications, 1)
        if result["summary"] != "2 done, 0 failed":
            raise CheckFailed(f"the copies' result: {result}")
        copies = sorted(os.listdir(os.path.join(pictures, "Resized")))
        if copies != sorted(names):
            raise CheckFailed(f"the Resized folder holds {copies}")
        run = starts(starts_log)[0]
        if sorted(os.path.basename(argument).decode() for argument in run[-2:]) != sorted(names):
            raise CheckFailed(f"the names reached the program as {run}")
        progress = [call for call in notification_server.read_log(notifications) if "value" in call["hints"]]
        if not progress or progress[0]["summary"] != "Working on 2 files" or result["replaces_id"] != progress[0]["id"]:
            raise CheckFailed(f"no progress in the same notification: {progress}")
        print("copies for sharing: the copies are there; progress and result notified")

        # The date stamped with backups, then undone: the pictures as they were.
        shutil.rmtree(os.path.join(pictures, "Resized"))
        pump(1.0)
        select_first(app)
        choose(app, "Stamp the date taken")
        result = result_of(notifications, 2)
        if result["summary"] != "2 done, 0 failed":
            raise CheckFailed(f"the stamp's result: {result}")
        if filecmp.cmp(picture, os.path.join(pictures, names[0]), shallow=False):
            raise CheckFailed("the date was not stamped")
        pump(1.0)
        # Only the pictures, which the list sorts first: the backups beside them stay
        # out of the selection.
        select_first(app, 2)
        choose(app, "Undo the last change")
        result = result_of(notifications, 3)
        if result["summary"] != "2 done, 0 failed":
            raise CheckFailed(f"the undo's result: {result}")
        for name in names:
            if not filecmp.cmp(picture, os.path.join(pictures, name), shallow=False):
                raise CheckFailed(f"{name} is not back as it was")
        print("stamp the date taken, then undo: the pictures are back byte for byte")

        # A thousand pictures selected reach one run.
        many = os.path.join(folder, "Many")
        os.makedirs(many)
        for number in range(1000):
            os.link(picture, os.path.join(many, "p%04d.jpg" % number))
        key(["ctrl+l"])
        pump(0.5)
        # The path's own completion takes the first Return.
        subprocess.run(["xdotool", "type", "--delay", "20", many + "/"], check=True, timeout=60)
        pump(1.0)
        key(["Return"])
        pump(1.0)
        if "1000 items" not in status_text(app).replace(",", ""):
            key(["Return"])
        try:
            wait_for("the thousand pictures in the view", lambda: "1000 items" in status_text(app).replace(",", ""),
                     timeout=60)
        except CheckFailed as failure:
            raise CheckFailed(f"{failure}; the status bar says {status_text(app)!r}") from None
        # Each folder opens in the default view: the list again.
        key(["ctrl+2"])
        pump(2.0)
        before = len(starts(starts_log))
        select_first(app)
        wait_for("the thousand pictures selected", lambda: "1000 items selected" in status_text(app).replace(",", ""),
                 timeout=60)
        choose(app, "Undo the last change")
        result = result_of(notifications, 4)
        runs = starts(starts_log)[before:]
        # --notify --restore -- and the files
        if len(runs) != 1 or len(runs[0]) != 3 + 1000:
            raise CheckFailed(f"the thousand pictures came in {len(runs)} runs of {[len(run) for run in runs]} arguments")
        if result["summary"] != "0 done, 1000 failed":
            raise CheckFailed(f"the thousand pictures' result: {result}")
        print("1000 pictures selected: one run of all of them")
        return 0
    except CheckFailed as failure:
        print(f"FAILED: {failure}")
        return 10
    except BusNotReady as problem:
        print(f"session not ready: {problem}")
        return 3
    finally:
        stop(nemo)
        stop(server)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
