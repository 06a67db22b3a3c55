#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""The window as a screen reader sees it: every control's role, name and description
over AT-SPI, the size buttons as radio buttons with their checked state, the status
line's text changes, the status bar over it, and the image list worked with the
keyboard alone (Delete, after which the entry that took the removed one's place has
the focus and the new count is announced; Shift+F10 then Return on "Remove from List";
the Menu key opens the same menu, and the window is not activated anew while it is
open). "[Help]" is a link whose "press" action opens the help page. Then a run
started with a click on GO!: the status line's "Working on image i of n" for every i,
then "Done.", reach the bus, and a reader is told the first and the last of these, and
at most one other every few seconds.

Only what needs the real accessibility bridge is checked here; what the window does
(F1, clicks and Exit during a run, the backups and settings of a run) is checked by
its tests in-process (tests/app).

Run inside a D-Bus session and an X server, as check-accessibility.sh does:
    check_accessibility.py PATH/TO/quorvel
Exit status 0 when everything holds; 10 with the first failure printed; 3 when the
program never came up on the bus (the session, not the window, may be at fault)."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

from window_session import RUN_SETTINGS, TITLE, help_opener, key, opened, settings_text, stop, wait_until

# Role names differ between versions of Qt and AT-SPI for the same thing.
ROLE_ALIASES = {"list": {"list", "list box"}, "frame": {"frame", "window"}, "popup menu": {"popup menu", "menu"}}

# Every control that shows, as (role, name, description); list entries are checked apart.
EXPECTED = [
    ("label", "Image List:", ""),
    ("link", "[Help]", "Click here for Help"),
    ("list", "Image List", "Drag JPG files here"),
    ("panel", "Caption Settings:", ""),
    ("check box", "Add a Date Caption - Date Format:", ""),
    ("text", "Date Format", ""),
    ("check box", "Add a Caption:", ""),
    ("text", "Caption", ""),
    ("panel", "Resize settings:", ""),
    ("label", "x", ""),
    ("radio button", "640 x 480  (small)", ""),
    ("radio button", "800 x 600  (medium)", ""),
    ("radio button", "1024 x 768  (large)", ""),
    ("radio button", "Custom Size: (W x H)", ""),
    ("text", "Width", ""),
    ("text", "Height", ""),
    ("check box", "Resize Images", ""),
    ("push button", "GO!", ""),
    ("push button", "Exit", ""),
    ("text", "Status", ""),
    ("status bar", "", ""),
    ("check box", "Backup Original Image", ""),
]
# Seconds between two announcements of a run's progress at the least.
ANNOUNCE_INTERVAL = 5
CHECKED = {"Resize Images", "800 x 600  (medium)"}

# The settings the window loads: resizing on with the medium size, so the size buttons
# are enabled and one of them is checked.
SETTINGS = settings_text(resizeimage=1, size2=1)
# The run's pictures, each enlarged with a caption (RUN_SETTINGS).
RUN_PICTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "corpus",
                           "gps-DSCN0010.jpg")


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


def wait_for(what, probe, timeout=20.0):
    """Polls probe until it returns something true; the bus and the window take time."""
    result = wait_until(probe, timeout, pump=pump)
    if not result:
        last_error = wait_until.last_error
        raise CheckFailed(f"timed out waiting for {what}" + (f" ({last_error})" if last_error else ""))
    return result


def role_is(accessible, role):
    return accessible.getRoleName() in ROLE_ALIASES.get(role, {role})


def states(accessible):
    return {pyatspi.stateToString(state) for state in accessible.getState().getStates()}


def showing_descendants(accessible):
    for child in accessible:
        if child is None or "showing" not in states(child):
            continue
        yield child
        if not role_is(child, "list"):
            yield from showing_descendants(child)


def find_app(process):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == process.pid:
            return app
    return None


def find_frame(app):
    for child in app:
        if child is not None and role_is(child, "frame") and child.name == TITLE:
            return child
    return None


def control(frame, role, name):
    for accessible in showing_descendants(frame):
        if role_is(accessible, role) and accessible.name == name:
            return accessible
    raise CheckFailed(f"no {role} named {name!r}")


def text_of(accessible):
    text = accessible.queryText()
    return text.getText(0, text.characterCount)


def entries(frame):
    return [item.name for item in control(frame, "list", "Image List")]


def status_bar_text(frame):
    """What a reader's "read status bar" command reads: the status bar's children."""
    bar = control(frame, "status bar", "")
    return " ".join(child.name for child in bar if child is not None and "showing" in states(child))


def check_table(frame):
    seen = []
    for accessible in showing_descendants(frame):
        # The status bar's text and the announcements change with the status line.
        parent = accessible.parent
        if role_is(accessible, "notification") or (parent is not None and role_is(parent, "status bar")):
            continue
        row = (accessible.getRoleName(), accessible.name, accessible.description)
        seen.append(row)
    for role, name, description in EXPECTED:
        matches = [r for r in seen if r[0] in ROLE_ALIASES.get(role, {role}) and r[1] == name]
        if len(matches) != 1:
            raise CheckFailed(f"expected one {role} named {name!r}, found {len(matches)}; the window shows {seen}")
        if matches[0][2] != description:
            raise CheckFailed(f"{role} {name!r} has description {matches[0][2]!r}, expected {description!r}")
    known = {(name) for _, name, _ in EXPECTED}
    for row in seen:
        if row[1] not in known:
            raise CheckFailed(f"unexpected control {row} in the window")
        if not row[1] and row[0] != "status bar":
            raise CheckFailed(f"a {row[0]} without a name")
    for role, name, _ in EXPECTED:
        accessible = control(frame, role, name)
        checked = "checked" in states(accessible)
        if role in ("radio button", "check box") and checked != (name in CHECKED):
            raise CheckFailed(f"{role} {name!r} is {'checked' if checked else 'clear'}")
        if role == "radio button" and "sensitive" not in states(accessible):
            raise CheckFailed(f"{name!r} should be enabled while resizing is on")


def open_menu(keys):
    """Opens the list's menu with these keys; the menu reaches the bus as the focus
    moving onto its item (a popup is no child of the application)."""
    focused = []

    def on_focus(event):
        if event.detail1 == 1 and event.source is not None and event.source.getRoleName() == "menu item":
            focused.append(event.source)

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    try:
        key(keys)
        item = wait_for(f"the list's menu after {' '.join(keys)}", lambda: focused and focused[-1])
    finally:
        pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")
    if item.name != "Remove from List":
        raise CheckFailed(f"the menu opened on {item.name!r}")
    menu = item.parent
    if menu is None or not role_is(menu, "popup menu") or "showing" not in states(menu):
        raise CheckFailed(f"the focused item's menu is not a showing popup menu: {menu}")
    return item


def click(accessible):
    """A click of the mouse in the middle of the control, through the X server."""
    x, y, width, height = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2), "click", "1"], check=True,
                   timeout=10)


def start(program, folder, files, settings):
    """Starts the program; what it asks the desktop to open goes to folder/opened.log."""
    config = os.path.join(folder, "config")
    os.makedirs(config)
    with open(os.path.join(config, "quorvel.ini"), "w") as out:
        out.write(settings)
    opener, _ = help_opener(folder)
    env = dict(os.environ, XDG_CONFIG_HOME=config, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
               PATH=opener + os.pathsep + os.environ.get("PATH", ""))
    for variable in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "DESKTOP_LAUNCH", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"):
        env.pop(variable, None)
    return subprocess.Popen([program, *files], env=env)


class Heard:
    """What a screen reader is told without the focus: the notifications as they show,
    with the time; and where the focus goes."""

    def __init__(self):
        self.notices = []
        self.focused = []
        self.activated = []

    def on_showing(self, event):
        if event.detail1 == 1 and event.source is not None and role_is(event.source, "notification"):
            self.notices.append((time.monotonic(), event.source.name))

    def on_focused(self, event):
        if event.detail1 == 1 and event.source is not None:
            try:
                self.focused.append((event.source.getRoleName(), event.source.name))
            except GLib.GError:  # an entry that has gone since
                pass

    def on_activate(self, event):
        if event.source is not None:
            self.activated.append(event.source.name)

    def __enter__(self):
        pyatspi.Registry.registerEventListener(self.on_showing, "object:state-changed:showing")
        pyatspi.Registry.registerEventListener(self.on_focused, "object:state-changed:focused")
        pyatspi.Registry.registerEventListener(self.on_activate, "window:activate")
        return self

    def __exit__(self, *exc):
        pyatspi.Registry.deregisterEventListener(self.on_showing, "object:state-changed:showing")
        pyatspi.Registry.deregisterEventListener(self.on_focused, "object:state-changed:focused")
        pyatspi.Registry.deregisterEventListener(self.on_activate, "window:activate")

    def messages(self):
        return [message for _, message in self.notices]


def run_pictures(folder, count):
    files = [os.path.join(folder, f"p{i}.jpg") for i in range(1, count + 1)]
    for name in files:
        shutil.copyfile(RUN_PICTURE, name)
    return files


def main_window(process, files):
    """The program's window once it has come up with its command-line entries."""
    try:
        app = wait_for("the program on the accessibility bus", lambda: find_app(process), timeout=30)
    except CheckFailed as failure:
        raise BusNotReady(str(failure)) from failure
    frame = wait_for("the main window", lambda: find_frame(app))
    wait_for("the command-line entries", lambda: entries(frame) == files)
    return frame


def check_run(program):
    with tempfile.TemporaryDirectory() as folder:
        files = run_pictures(folder, 20)
        process = start(program, folder, files, RUN_SETTINGS)
        try:
            frame = main_window(process, files)
            texts = []
            status = control(frame, "text", "Status")

            # No question back to the program here: it answers only between files.
            def on_insert(event):
                if event.source == status:
                    texts.append(event.any_data)

            pyatspi.Registry.registerEventListener(on_insert, "object:text-changed:insert")
            click(control(frame, "push button", "GO!"))
            wait_for("\"Done.\" on the status line", lambda: texts and texts[-1] == "Done.", timeout=120)
            pump(0.5)
            pyatspi.Registry.deregisterEventListener(on_insert, "object:text-changed:insert")
            expected = [f"Working on image {i} of {len(files)}" for i in range(1, len(files) + 1)] + ["Done."]
            if texts != expected:
                raise CheckFailed(f"the status line said {texts}, expected {expected}")
            print("a run: every status text then \"Done.\" reached the bus")
        finally:
            stop(process, grace=10)


def check_announced_run(program):
    """A run whose progress a reader is told without the focus moving: the first
    message, then at most one every few seconds, then "Done."."""
    with tempfile.TemporaryDirectory() as folder:
        files = run_pictures(folder, 40)
        process = start(program, folder, files, RUN_SETTINGS)
        try:
            frame = main_window(process, files)
            listbox = control(frame, "list", "Image List")
            wait_for("the keyboard focus on the list", lambda: "focused" in states(listbox))
            with Heard() as heard:
                pump(0.5)
                heard.notices.clear()
                click(control(frame, "push button", "GO!"))
                wait_for("\"Done.\" announced", lambda: "Done." in heard.messages(), timeout=180)
                pump(0.5)
            messages = heard.messages()
            progress = [f"Working on image {i} of {len(files)}" for i in range(1, len(files) + 1)]
            if messages[0] != progress[0] or messages[-1] != "Done.":
                raise CheckFailed(f"a run should be announced from its first file to \"Done.\": {messages}")
            middle = messages[1:-1]
            if any(message not in progress for message in middle) or \
                    [progress.index(m) for m in middle] != sorted(set(progress.index(m) for m in middle)):
                raise CheckFailed(f"the run's announcements are out of order: {messages}")
            times = [moment for moment, _ in heard.notices]
            gaps = [later - earlier for earlier, later in zip(times[:-2], times[1:-1])]
            if any(gap < ANNOUNCE_INTERVAL - 0.5 for gap in gaps):
                raise CheckFailed(f"progress announced faster than every {ANNOUNCE_INTERVAL} s: {heard.notices}")
            print(f"a run of {len(files)} files over {times[-1] - times[0]:.1f} s was announced as {messages}")
        finally:
            stop(process, grace=10)


def run(program):
    with tempfile.TemporaryDirectory() as folder:
        files = []
        for name in ("a.jpg", "b.jpg", "c.jpg"):
            files.append(os.path.join(folder, name))
            with open(files[-1], "w") as picture:
                picture.write("x")
        process = start(program, folder, files, SETTINGS)
        opened_log = os.path.join(folder, "opened.log")
        try:
            frame = main_window(process, files)
            check_table(frame)
            print("roles, names, descriptions and states: as expected")

            status = control(frame, "text", "Status")
            changes = []

            def on_text_changed(event):
                if event.source is not None and event.source.name == "Status":
                    changes.append(event.type)

            pyatspi.Registry.registerEventListener(on_text_changed, "object:text-changed")
            listbox = control(frame, "list", "Image List")
            wait_for("the keyboard focus on the list", lambda: "focused" in states(listbox))

            if status_bar_text(frame) != "3 image(s) ready.":
                raise CheckFailed(f"the status bar reads {status_bar_text(frame)!r}")
            with Heard() as heard:
                key(["Down", "Delete"])
                wait_for("Delete to remove the first entry", lambda: entries(frame) == files[1:])
                wait_for("the status line's new text", lambda: text_of(status) == "2 image(s) ready.")
                wait_for("a text change of the status line on the bus", lambda: changes)
                wait_for("the new count announced", lambda: "2 image(s) ready." in heard.messages())
                wait_for("the focus on the entry that took the removed one's place",
                         lambda: heard.focused and heard.focused[-1] == ("list item", files[1]))
            first = control(frame, "list", "Image List")[0]
            if "selected" in states(first) or "focused" not in states(first):
                raise CheckFailed(f"after Delete the next entry should have the focus, unselected: {states(first)}")
            if status_bar_text(frame) != "2 image(s) ready.":
                raise CheckFailed(f"the status bar reads {status_bar_text(frame)!r} after Delete")
            print("Delete removed the selected entry; the next entry has the focus, unselected; the new count "
                  "was announced and is in the status bar")

            key(["space"])
            wait_for("the first entry selected", lambda: "selected" in states(control(frame, "list", "Image List")[0]))
            with Heard() as heard:
                open_menu(["shift+F10"])
                pump(1.0)
            if heard.activated:
                raise CheckFailed(f"the window was activated anew while its menu was open: {heard.activated}")
            key(["Return"])
            wait_for("Shift+F10 then Return to remove the entry", lambda: entries(frame) == files[2:])
            print("Shift+F10 then Return removed the selected entry")

            with Heard() as heard:
                open_menu(["Menu"])
                pump(1.0)
                key(["Escape"])
                wait_for("the focus told again after the menu", lambda: heard.focused and
                         heard.focused[-1] in (("list item", files[2]), ("list", "Image List")))
                pump(0.5)
            if entries(frame) != files[2:]:
                raise CheckFailed("closing the menu with Escape changed the list")
            if heard.activated:
                raise CheckFailed(f"the window was activated anew around its menu: {heard.activated}")
            print("the Menu key opens the same menu, Escape closes it and the focus is told again; the window "
                  "is not activated anew meanwhile")

            link = control(frame, "link", "[Help]")
            action = link.queryAction()
            if [action.getName(i).lower() for i in range(action.nActions)] != ["press"]:
                raise CheckFailed(f"the help link offers {[action.getName(i) for i in range(action.nActions)]}")
            action.doAction(0)
            wait_for("the help page opened by the link's action", lambda: len(opened(opened_log)) == 1)
            pages = opened(opened_log)
            if not pages[0].startswith("file:///") or not pages[0].endswith("/quorvel.html"):
                raise CheckFailed(f"the help page opened as {pages}")
            print(f"\"[Help]\" is a link; its press action opens the help page {pages[0]}")
            pyatspi.Registry.deregisterEventListener(on_text_changed, "object:text-changed")
        finally:
            stop(process, grace=10)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        run(os.path.abspath(sys.argv[1]))
        check_run(os.path.abspath(sys.argv[1]))
        check_announced_run(os.path.abspath(sys.argv[1]))
    except BusNotReady as failure:
        print(f"NOT READY: {failure}", file=sys.stderr)
        return 3
    except CheckFailed as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 10
    print("the window as a screen reader sees it: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
