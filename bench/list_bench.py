#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""The image list with many entries, measured from outside the window as a user meets
it, with an AT-SPI client attached (a listener of the events a screen reader follows)
or without one. For each list length N:

  started the window is started with N files, until its first row shows text;
  listed  the window is started with N files on its command line; from the moment it
          is mapped until the X server shows text in its first row;
  delete  the first entry selected (a click, later Space), Delete pressed, until the
          first row shows another entry;
  drop    a real drag and drop (XDND) of D other files onto the list, which the window
          merges in front of the listed ones, from the drop until the first row shows
          the first dropped file;
  clear   GO! clicked (options all off, the entries are not pictures, so nothing is
          written but the settings); from the settings file being replaced, the run's
          last act before it empties the list, until the first row shows blank;
  memory  the window's resident memory once listed, less that of an empty list, per
          entry.

With the client attached the window's accessibility bridge is on, and the listener
counts the "children-changed" events each step sends and waits for the count the
status line tells ("N image(s) ready.").

Run inside a D-Bus session and an X server, as list-bench.sh does:
    list_bench.py [--entries N,...] [--drop D] [--rounds R] [--run-up-to N]
                  [--accessibility on|off|both] [--build DIR] [--folder DIR]"""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, Xatom, XK, display
from Xlib.ext import xtest
from Xlib.protocol import event

from window_bench import window_environment

TITLE = "Quorvel Free - V2.2 - By Tandrel."
# The list and GO! in the window's own coordinates (the form's table).
LIST = (16, 32, 273, 201)
FIRST_ROW_TEXT = (24, 35, 120, 8)
GO_BUTTON = (376 + 37, 264 + 20)
SETTINGS = """[Options]
datecaption=0
datecaption_text=MM/DD/YY
caption=0
caption_text=
resizeimage=0
size1=1
size2=0
size3=0
size4=0
size_w=
size_h=
backupimage=0
"""


class Listener:
    """What a screen reader follows, when attached: the status line's texts and the
    changes of the tree."""

    def __init__(self, enabled):
        self.enabled = enabled
        self.texts = []
        self.children_changed = 0
        if not enabled:
            return
        import pyatspi
        from gi.repository import GLib
        self.context = GLib.MainContext.default()
        pyatspi.Registry.registerEventListener(self.on_text, "object:text-changed:insert")
        pyatspi.Registry.registerEventListener(self.on_children, "object:children-changed")
        for kind in ("object:state-changed", "focus:", "object:active-descendant-changed",
                     "object:selection-changed", "object:property-change"):
            pyatspi.Registry.registerEventListener(self.on_other, kind)

    def on_text(self, event_):
        if event_.source is not None and event_.source.name == "Status":
            self.texts.append(event_.any_data)

    def on_children(self, _event):
        self.children_changed += 1

    def on_other(self, _event):
        pass

    def pump(self):
        if self.enabled:
            while self.context.iteration(False):
                pass


class Window:
    """The window over X: found when mapped, watched, given keys, clicks and drops."""

    def __init__(self, listener):
        self.listener = listener
        self.d = display.Display()
        self.root = self.d.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.d.sync()
        self.atom = lambda name: self.d.intern_atom(name)
        self.window = None
        self.source = self.root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        self.uris = b""
        self.finished = False

    def wait_mapped(self, timeout=120):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            while self.d.pending_events():
                e = self.d.next_event()
                if e.type == X.MapNotify and self.titled(e.window):
                    self.window = e.window
                    return time.monotonic()
            time.sleep(0.0005)
        raise RuntimeError("the window did not show")

    def titled(self, window):
        try:
            name = window.get_full_property(self.atom("_NET_WM_NAME"), self.atom("UTF8_STRING"))
            return name is not None and name.value.decode() == TITLE
        except Exception:
            return False

    def events(self):
        """Handles what X sends meanwhile; answers a drop's request for its data."""
        self.listener.pump()
        while self.d.pending_events():
            e = self.d.next_event()
            if e.type == X.SelectionRequest:
                self.give_uris(e)
            elif e.type == X.ClientMessage:
                kind = e.client_type
                if kind == self.atom("XdndFinished"):
                    self.finished = True
                elif kind == self.atom("XdndStatus"):
                    self.accepted = bool(e.data[1][1] & 1)

    def first_row(self):
        x, y, w, h = FIRST_ROW_TEXT
        return self.window.get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF).data

    def wait_row(self, done, timeout=600):
        """Waits until the list's first row, as the X server shows it, is as asked;
        returns the moment it was seen."""
        end = time.monotonic() + timeout
        while True:
            row = self.first_row()
            if done(row):
                return time.monotonic()
            if time.monotonic() > end:
                raise RuntimeError("the list did not show the change")
            self.events()
            time.sleep(0.0003)

    def wait_row_changed(self, before):
        return self.wait_row(lambda row: row != before)

    def at_root(self, x, y):
        origin = self.window.translate_coords(self.root, 0, 0)
        return -origin.x + x, -origin.y + y

    def key(self, name):
        code = self.d.keysym_to_keycode(XK.string_to_keysym(name))
        xtest.fake_input(self.d, X.KeyPress, code)
        xtest.fake_input(self.d, X.KeyRelease, code)
        self.d.flush()

    def click(self, x, y):
        rx, ry = self.at_root(x, y)
        xtest.fake_input(self.d, X.MotionNotify, x=rx, y=ry)
        xtest.fake_input(self.d, X.ButtonPress, 1)
        xtest.fake_input(self.d, X.ButtonRelease, 1)
        self.d.flush()

    def give_uris(self, request):
        prop = request.property or request.target
        # In pieces below the protocol's request size; the window reads it whole.
        chunk = 64 * 1024
        for start in range(0, max(len(self.uris), 1), chunk):
            mode = X.PropModeReplace if start == 0 else X.PropModeAppend
            request.requestor.change_property(prop, request.target, 8, self.uris[start:start + chunk], mode)
        reply = event.SelectionNotify(time=request.time, requestor=request.requestor, selection=request.selection,
                                      target=request.target, property=prop)
        request.requestor.send_event(reply)
        self.d.flush()

    def drop(self, paths):
        """A drag of these files over the list and its drop; returns when the drop is sent."""
        self.uris = b"".join(b"file://" + p.encode() + b"\r\n" for p in paths)
        self.source.set_selection_owner(self.atom("XdndSelection"), X.CurrentTime)
        self.accepted = False
        self.finished = False
        target = self.window.id
        rx, ry = self.at_root(LIST[0] + LIST[2] // 2, LIST[1] + LIST[3] // 2)
        xtest.fake_input(self.d, X.MotionNotify, x=rx, y=ry)

        def send(name, data):
            message = event.ClientMessage(window=self.window, client_type=self.atom(name), data=(32, data))
            self.window.send_event(message, event_mask=0)
            self.d.flush()

        send("XdndEnter", [self.source.id, 5 << 24, self.atom("text/uri-list"), 0, 0])
        send("XdndPosition", [self.source.id, 0, (rx << 16) | ry, X.CurrentTime, self.atom("XdndActionCopy")])
        end = time.monotonic() + 30
        while not self.accepted:
            if time.monotonic() > end:
                raise RuntimeError(f"the window took no drop over {target:#x}")
            self.events()
            time.sleep(0.0005)
        sent = time.monotonic()
        send("XdndDrop", [self.source.id, 0, X.CurrentTime, 0, 0])
        return sent


def has_text(row):
    return any(b < 0x80 for b in row)


def wait_text(listener, window, text, timeout=120):
    if not listener.enabled:
        return None
    end = time.monotonic() + timeout
    while text not in listener.texts:
        if time.monotonic() > end:
            raise RuntimeError(f"never told {text!r}")
        window.events()
        time.sleep(0.0002)
    return time.monotonic()


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def make_files(folder, prefix, count):
    os.makedirs(folder, exist_ok=True)
    names = [f"{prefix}{i:06d}.txt" for i in range(count)]
    for name in names:
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            open(path, "wb").close()
    return names


def start(program, folder, config, names, accessible):
    def roomy_stack():
        # The argument list's room is a quarter of the stack's limit: 100000 names fit.
        resource.setrlimit(resource.RLIMIT_STACK, (256 << 20, resource.RLIM_INFINITY))

    return subprocess.Popen([program, *names], cwd=folder, env=window_environment(config, accessible),
                            preexec_fn=roomy_stack)


def one_length(args, program, root, entries, accessible, listener):
    folder = os.path.join(root, f"list-{entries}")
    names = make_files(folder, "IMG_", entries)
    dropped = [os.path.join(root, "drop", n) for n in make_files(os.path.join(root, "drop"), "DROP_", args.drop)]
    config = tempfile.mkdtemp(dir=root)
    with open(os.path.join(config, "quorvel.ini"), "w") as ini:
        ini.write(SETTINGS)
    window = Window(listener)
    started = time.monotonic()
    process = start(program, folder, config, names, accessible)
    result = {}
    try:
        shown = window.wait_mapped()
        if entries:
            seen = window.wait_row(has_text)
            result["listed"] = seen - shown
            result["started"] = seen - started
        told = wait_text(listener, window, f"{entries} image(s) ready.")
        result["told"] = told - shown if told else None
        time.sleep(0.5)
        result["rss"] = resident_kib(process.pid)

        deletes, changes = [], []
        row = window.first_row()
        window.click(LIST[0] + 40, LIST[1] + 8)
        row = window.first_row() if window.wait_row_changed(row) else row
        for i in range(args.rounds):
            if i:
                window.key("space")
                window.wait_row_changed(row)
                time.sleep(0.05)
            row = window.first_row()
            before = listener.children_changed
            start_time = time.monotonic()
            window.key("Delete")
            shown_at = window.wait_row_changed(row)
            wait_text(listener, window, f"{entries - 1 - i} image(s) ready.")
            deletes.append(shown_at - start_time)
            changes.append(listener.children_changed - before)
            time.sleep(0.05)
            row = window.first_row()
        result["delete"] = statistics.median(deletes)
        result["delete_events"] = max(changes)

        listed = entries - args.rounds
        before = listener.children_changed
        row = window.first_row()
        sent = window.drop(dropped)
        result["drop"] = window.wait_row_changed(row) - sent
        end = time.monotonic() + 60
        while not window.finished and time.monotonic() < end:
            window.events()
        wait_text(listener, window, f"{listed + len(dropped)} image(s) ready.")
        result["drop_events"] = listener.children_changed - before

        if entries <= args.run_up_to:
            settings = os.path.join(config, "quorvel.ini")
            old = os.stat(settings).st_ino
            window.click(*GO_BUTTON)
            while os.stat(settings).st_ino == old:
                window.events()
                time.sleep(0.0002)
            saved = time.monotonic()
            result["clear"] = window.wait_row(lambda r: not has_text(r)) - saved
        window.key("Escape")
    finally:
        process.terminate()
        process.wait(timeout=30)
        shutil.rmtree(config, ignore_errors=True)
        window.d.close()
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--entries", default="1000,10000,100000")
    parser.add_argument("--drop", type=int, default=10000)
    parser.add_argument("--rounds", type=int, default=5, help="Deletes per list")
    parser.add_argument("--run-up-to", type=int, default=10000, help="longest list that a run empties")
    parser.add_argument("--accessibility", choices=("on", "off", "both"), default="both")
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    parser.add_argument("--window", help="the window program (default: quorvel of the build)")
    parser.add_argument("--folder", help="where the files are made (default: a fresh folder, removed)")
    args = parser.parse_args()
    program = os.path.abspath(args.window or os.path.join(args.build, "quorvel"))
    root = args.folder or tempfile.mkdtemp(prefix="list-bench-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    os.makedirs(root, exist_ok=True)
    modes = {"on": [True], "off": [False], "both": [False, True]}[args.accessibility]
    lengths = [int(n) for n in args.entries.split(",")]
    try:
        for accessible in modes:
            listener = Listener(accessible)
            empty = baseline(program, root, accessible, listener)
            print(f"AT-SPI client {'attached' if accessible else 'not attached'}; empty list: {empty} KiB resident")
            print(f"{'entries':>8} {'started':>9} {'listed':>9} {'told':>9} {'delete':>9} {'drop':>9} {'clear':>9} "
                  f"{'bytes/entry':>11} {'children-changed (delete, drop)':>32}")
            for entries in lengths:
                r = one_length(args, program, root, entries, accessible, listener)
                ms = lambda key: f"{r[key] * 1000:8.1f}ms" if r.get(key) is not None else f"{'-':>10}"
                per_entry = (r["rss"] - empty) * 1024 / entries
                events = f"{r['delete_events']}, {r['drop_events']}" if accessible else "-"
                print(f"{entries:>8} {ms('started')} {ms('listed')} {ms('told')} {ms('delete')} {ms('drop')} {ms('clear')} "
                      f"{per_entry:11.0f} {events:>32}", flush=True)
    finally:
        if not args.folder:
            shutil.rmtree(root, ignore_errors=True)


def baseline(program, root, accessible, listener):
    """The resident memory of the window with an empty list, once settled."""
    config = tempfile.mkdtemp(dir=root)
    window = Window(listener)
    process = start(program, root, config, [], accessible)
    try:
        window.wait_mapped()
        time.sleep(1.0)
        return resident_kib(process.pid)
    finally:
        process.terminate()
        process.wait(timeout=30)
        shutil.rmtree(config, ignore_errors=True)
        window.d.close()


if __name__ == "__main__":
    sys.exit(main())
