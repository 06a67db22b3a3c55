#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""The window's run against quorvel-batch -j 1 (or -j N), as a user meets them: the
window is started with a list of pictures, GO! is clicked with the mouse, and the time
runs until the run has shown "Done." and saved its settings; quorvel-batch does the same
job over fresh copies of the same pictures. The two alternate which goes first, round by
round. With the accessibility bridge on (the default) the benchmark listens to the
status line's text changes as a screen reader does, and checks that every "Working on
image i of n" and then "Done." reached it.

Run inside a D-Bus session and an X server, as window-bench.sh does:
    window_bench.py [--pictures N] [--size WxH] [--rounds N] [--folder DIR]
                    [--accessibility on|off] [--jobs N|all] [--build DIR] [--window PATH]"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from window_session import TITLE, settings_text, stop, wait_until  # noqa: E402 - found through the path above

CAPTION = "12/31/99 Benchmark caption"
# Resize to 800 x 600 with the caption, as the quorvel-batch command below.
SETTINGS = settings_text(caption=1, caption_text=CAPTION, resizeimage=1, size2=1)
# "GO!" and "Exit" in the window's own coordinates: the middle of each button.
GO_BUTTON = (376 + 37, 264 + 20)
EXIT_BUTTON = (376 + 37, 320 + 12)


class Listener:
    """The status line's texts as a screen reader hears them (none without the bridge)."""

    def __init__(self, enabled):
        self.texts = []
        self.enabled = enabled
        if not enabled:
            return
        import pyatspi
        from gi.repository import GLib
        self.pyatspi = pyatspi
        self.context = GLib.MainContext.default()
        pyatspi.Registry.registerEventListener(self.on_insert, "object:text-changed:insert")

    def on_insert(self, event):
        # The text inserted, as the event carries it: the line may have changed again by now.
        if event.source is not None and event.source.name == "Status":
            self.texts.append(event.any_data)

    def pump(self):
        if self.enabled:
            while self.context.iteration(False):
                pass


def wait_for(what, probe, listener, timeout=60.0):
    def pump(seconds):
        listener.pump()
        time.sleep(seconds)

    result = wait_until(probe, timeout, pump=pump, step=0.0005)
    if not result:
        raise SystemExit(f"window_bench: timed out waiting for {what}")
    return result


def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], check=True, capture_output=True, text=True,
                          timeout=30).stdout.strip()


def settings_saved(path, before):
    try:
        return os.stat(path).st_ino != before
    except FileNotFoundError:
        return False


def fresh_copies(originals, work, names):
    for name in names:
        shutil.copyfile(os.path.join(originals, name), os.path.join(work, name))


def window_environment(config, accessibility):
    """The window's settings folder, its accessibility bridge on as a screen reader has it, or off."""
    env = dict(os.environ, XDG_CONFIG_HOME=config)
    if accessibility:
        env.update(QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    else:
        env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        env["QT_ACCESSIBILITY"] = "0"
        env["NO_AT_BRIDGE"] = "1"
    return env


def run_window(program, files, config, listener, accessibility):
    settings = os.path.join(config, "quorvel.ini")
    with open(settings, "w") as out:
        out.write(SETTINGS)
    process = subprocess.Popen([program, *files], env=window_environment(config, accessibility))
    try:
        window = wait_for("the window", lambda: xdotool_search(), listener)
        # The window has read its settings once it shows; its inode changes when a run saves.
        time.sleep(1.0)
        listener.pump()
        before = os.stat(settings).st_ino
        listener.texts.clear()
        start = time.monotonic()
        xdotool("mousemove", "--window", window, str(GO_BUTTON[0]), str(GO_BUTTON[1]), "click", "1")
        wait_for('"Done." and the saved settings', lambda: settings_saved(settings, before), listener, 600)
        elapsed = time.monotonic() - start
        if accessibility:
            wait_for('"Done." on the bus', lambda: listener.texts and listener.texts[-1] == "Done.", listener, 30)
            expected = [f"Working on image {i} of {len(files)}" for i in range(1, len(files) + 1)] + ["Done."]
            if listener.texts != expected:
                missing = [text for text in expected if text not in listener.texts]
                raise SystemExit(f"window_bench: the screen reader missed {missing[:5]} ({len(missing)} texts)")
        xdotool("mousemove", "--window", window, str(EXIT_BUTTON[0]), str(EXIT_BUTTON[1]), "click", "1")
        if process.wait(timeout=30) != 0:
            raise SystemExit("window_bench: the window ended with a failure")
        return elapsed
    finally:
        stop(process)


def xdotool_search():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", TITLE], capture_output=True,
                           text=True, timeout=30).stdout.split()
    return found[0] if found else None


def run_batch(program, files, jobs):
    start = time.monotonic()
    subprocess.run([program, "--no-settings", "--quiet", "--size", "medium", "--caption", CAPTION, "-j", str(jobs),
                    *files], check=True)
    return time.monotonic() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--pictures", type=int, default=24)
    parser.add_argument("--size", default="4000x3000")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--folder", help="where the pictures go (default: a fresh folder, removed at the end)")
    parser.add_argument("--accessibility", choices=("on", "off"), default="on")
    parser.add_argument("--jobs", default="1", help="quorvel-batch's workers: a number, or all (every processor)")
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    parser.add_argument("--window", help="the window program (default: quorvel of the build)")
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    accessibility = options.accessibility == "on"
    window_program = os.path.abspath(options.window or os.path.join(build, "quorvel"))
    jobs = len(os.sched_getaffinity(0)) if options.jobs == "all" else int(options.jobs)

    folder = options.folder or tempfile.mkdtemp(prefix="window-bench-")
    originals, work, config = (os.path.join(folder, part) for part in ("originals", "work", "config"))
    for path in (work, config):
        os.makedirs(path, exist_ok=True)
    subprocess.run([os.path.join(build, "bench", "batch_bench"), "--make-only", "--folder", folder, "--pictures",
                    str(options.pictures), "--size", options.size], check=True)
    names = [f"p{i}.jpg" for i in range(options.pictures)]
    files = [os.path.join(work, name) for name in names]
    listener = Listener(accessibility)

    windows, batches, ratios = [], [], []
    for round_number in range(options.rounds):
        measured = {}
        order = ("window", "batch") if round_number % 2 == 0 else ("batch", "window")
        for which in order:
            fresh_copies(originals, work, names)
            if which == "window":
                measured[which] = run_window(window_program, files, config, listener, accessibility)
            else:
                measured[which] = run_batch(os.path.join(build, "quorvel-batch"), files, jobs)
        windows.append(measured["window"])
        batches.append(measured["batch"])
        ratios.append(measured["window"] / measured["batch"])
        print(f"round {round_number + 1}: window {measured['window']:.3f} s, quorvel-batch -j {jobs} "
              f"{measured['batch']:.3f} s, ratio {ratios[-1]:.3f}", flush=True)
    print(f"median over {options.rounds} rounds of {options.pictures} pictures of {options.size} "
          f"(accessibility {options.accessibility}): window {statistics.median(windows):.3f} s, "
          f"quorvel-batch -j {jobs} {statistics.median(batches):.3f} s, ratio {statistics.median(ratios):.3f}")
    if not options.folder:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
