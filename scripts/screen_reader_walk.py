#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""The window walked with the keyboard alone under a real screen reader (Orca), reading
what the reader sends to its speech server from its debug log: the list, Delete, the
list's menu, the reader's "read status bar" command, and a run started from GO! that
must be heard to its end without the focus moving. Only what needs the reader is
walked; what the window does (F1 opening the help page, the removals themselves) is
checked by its tests in-process (tests/app).

Run inside a D-Bus session and an X server, as check-screen-reader.sh does:
    screen_reader_walk.py [--keep DIR] PATH/TO/quorvel
Prints, step by step, what the reader spoke. Exit status 0 when every expected text was
spoken; 10 when a step was not heard as expected (the whole walk is still made and
printed); 3 when the speech server, the reader or the window never came up (the session,
not the window, may be at fault); 2 for a wrong command line. --keep DIR keeps the
reader's debug log, the speech server's logs and the transcript there."""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import tty

# The window's title, and the settings of a run that lasts a moment (each picture enlarged
# with a caption).
from window_session import RUN_SETTINGS as SETTINGS, TITLE, help_opener, key as press, stop, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "..", "tests", "data", "corpus")
# The listed pictures: copies of one photograph, so that the run lasts a moment (a
# second or so) and a reader has time to say it works before it says it is done; with
# tiny pictures the run is over before the first message is spoken, and the reader then
# rightly says "Done." alone.
PICTURE = "gps-DSCN0010.jpg"
NAMES = ["first.jpg", "second.jpg", "third.jpg", "fourth.jpg"]
# The reader's "read status bar": the Orca key (Insert in the desktop layout) with the
# keypad's Enter, pressed twice (once reads the window's title).
READ_STATUS_BAR = ["Insert+KP_Enter", "Insert+KP_Enter"]


class Step:
    """One thing the user does and what the reader must say for it.

    keys: xdotool key names, pressed in order. spoken: texts each of which must be part
    of something the reader spoke during the step (a tuple: one of its texts). silent: texts none of which may be
    spoken. until: keys pressed again (at most `repeat` times) until this text is spoken.
    focus_stays: the reader's
    focus must not move during the step; focus_on: where the reader's focus must be at
    its end ("role | name"). timeout: seconds to wait for the texts; over()
    tells that the step's work is over, so that waiting stops early when a text is
    missing (the texts that belong to it are then given a few seconds more)."""

    def __init__(self, name, keys, spoken=(), silent=(), until=None, repeat=1, focus_stays=False,
                 focus_on=None, timeout=4.0, over=None):
        self.name, self.keys, self.spoken, self.silent = name, keys, list(spoken), list(silent)
        self.until, self.repeat, self.focus_stays = until, repeat, focus_stays
        self.focus_on = focus_on
        self.timeout, self.over = timeout, over


def steps(files):
    """The walk. files are the listed pictures; the first is selected and deleted."""
    ready = f"{len(files) - 1} image(s) ready."
    return [
        Step("the window opens with the focus in the list", [], spoken=[TITLE, "Image List"], timeout=30),
        Step("Down selects the first entry", ["Down"], spoken=[files[0]]),
        Step("Delete removes it: the entry in its place and the count", ["Delete"], spoken=[files[1], ready]),
        Step("Shift+F10 opens the list's menu and keeps it", ["shift+F10"], spoken=["Remove from List"],
             silent=[TITLE]),
        # One item: Down stays on it, silent as in any menu; the reader must stay there.
        Step("Down inside the menu", ["Down"], silent=[TITLE], focus_on="menu item | Remove from List", timeout=1.5),
        # Back from the menu's window the reader names the window, then the list and its
        # entry, as for any program; a new activation of the window would say "frame".
        Step("Escape closes the menu, back in the list", ["Escape"], spoken=[("Image List", files[1])],
             silent=[f"{TITLE} frame"]),
        Step("the reader's read status bar", READ_STATUS_BAR, spoken=[ready], silent=["Status bar not found"]),
        Step("Tab to GO!", ["Tab"], until="GO!", repeat=12),
        Step("GO! runs: progress and the end spoken, the focus stays", ["space"],
             spoken=[f"Working on image 1 of {len(files) - 1}", "Done."], focus_stays=True, timeout=90,
             over=rewritten(files[1:])),
    ]


def rewritten(files):
    """A test that holds once every one of files has been written anew after its first call."""
    before = {}

    def over():
        if not before:
            before.update({path: os.stat(path).st_mtime_ns for path in files})
            return False
        return all(os.stat(path).st_mtime_ns != mtime for path, mtime in before.items())

    return over


class NotReady(Exception):
    pass


SPEECH = re.compile(r"^\S+ - SPEECH OUTPUT: '(.*)'\s*\{")
FOCUS = re.compile(r"^\S+ - ORCA: Changing locusOfFocus from .* to (.*)\. Notify: ")


class ReaderLog:
    """Orca's debug log, read from a mark onwards: what it spoke and where its focus went."""

    def __init__(self, path):
        self.path = path

    def mark(self):
        try:
            return os.path.getsize(self.path)
        except OSError:
            return 0

    def since(self, mark):
        try:
            with open(self.path, "rb") as log:
                log.seek(mark)
                lines = log.read().decode("utf-8", "replace").splitlines()
        except OSError:
            return [], []
        spoken, focus = [], []
        for line in lines:
            match = SPEECH.match(line)
            if match:
                spoken.append(match.group(1))
            match = FOCUS.match(line)
            if match:
                focus.append(match.group(1))
        return spoken, focus

    def tail(self, count=3):
        try:
            with open(self.path, "rb") as log:
                lines = log.read().decode("utf-8", "replace").splitlines()
        except OSError:
            return "(no log)"
        return " | ".join(line.strip() for line in lines[-count:]) or "(empty log)"

    def wait(self, mark, done, timeout, settle=1.0, over=None):
        """Reads until done(spoken, focus) holds, then a little longer for what follows at
        once (a window re-announced just after a menu); or until the time is up, or until
        over() has held for a few seconds."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            spoken, focus = self.since(mark)
            if done(spoken, focus):
                time.sleep(settle)
                break
            if over is not None and over():
                end = min(end, time.monotonic() + 3.0)
                over = None
            time.sleep(0.1)
        return self.since(mark)


def heard(spoken, text):
    """Whether text (or, for a tuple, one of its texts) is part of something spoken."""
    if isinstance(text, tuple):
        return any(heard(spoken, one) for one in text)
    return any(text in utterance for utterance in spoken)


def key(keys):
    press(keys, delay=80)


def private_env(root):
    """A home, settings, runtime folder and sound device of the walk's own, and a help
    opener that only records what it was asked to open."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("QT_", "LC_", "XDG_")) and k not in ("LANGUAGE", "BROWSER", "SPEECHD_ADDRESS")}
    home = os.path.join(root, "home")
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_DATA_HOME=os.path.join(home, ".local",
               "share"), XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_RUNTIME_DIR=os.path.join(root, "run"),
               LANG="C.UTF-8", LC_ALL="C.UTF-8")
    for folder in (env["XDG_CONFIG_HOME"], env["XDG_DATA_HOME"], env["XDG_CACHE_HOME"], env["XDG_RUNTIME_DIR"]):
        os.makedirs(folder, mode=0o700, exist_ok=True)
    # No sound card here: the speech server speaks into ALSA's null device.
    with open(os.path.join(home, ".asoundrc"), "w") as asoundrc:
        asoundrc.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")
    opener_bin, _ = help_opener(root, ("xdg-open", "x-www-browser", "sensible-browser", "gio"))
    env["PATH"] = opener_bin + os.pathsep + env.get("PATH", "/usr/bin:/bin")
    env["BROWSER"] = os.path.join(opener_bin, "x-www-browser")
    return env


def speech_config(root):
    """The speech server's settings: espeak-ng through ALSA, logs in the runtime folder."""
    config = os.path.join(root, "speechd")
    os.makedirs(os.path.join(config, "modules"))
    shutil.copy("/etc/speech-dispatcher/modules/espeak-ng.conf", os.path.join(config, "modules"))
    with open(os.path.join(config, "speechd.conf"), "w") as conf:
        conf.write('LogLevel 3\nLogDir "default"\nAudioOutputMethod "alsa"\n'
                   'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\nDefaultModule espeak-ng\n')
    return config


def wait_path(path, timeout, what):
    if not wait_until(lambda: os.path.exists(path), timeout):
        raise NotReady(f"{what} did not come up")


# Orca's launcher refuses to start while any process of the user is named "orca", on any
# display, and names itself so: two walks at once, or a walk on a desktop that runs a
# reader, would stop each other. The walk's reader runs the same launcher without both.
PRIVATE_ORCA = """
import sys
launcher = {"__name__": "orca_launcher", "__file__": "/usr/bin/orca"}
with open("/usr/bin/orca") as source:
    exec(compile(source.read(), "/usr/bin/orca", "exec"), launcher)
launcher["otherOrcas"] = lambda: []
launcher["setProcessName"] = lambda name: None
sys.argv[0] = "orca"
sys.exit(launcher["main"]())
"""


def start_reader(env, log_path):
    """Starts Orca with its debug log on. Orca writes that log through a buffer that
    fills only every few kilobytes; written to a terminal it goes out line by line, so
    the log is taken from a pseudo-terminal and copied to log_path as it comes."""
    master, slave = os.openpty()
    tty.setraw(slave)
    # Braille off: without a braille daemon the reader waits on it.
    reader = subprocess.Popen(["/usr/bin/python3", "-c", PRIVATE_ORCA, "--disable", "braille", "--disable",
                               "braille-monitor", "--disable", "main-window", "--disable", "splash-window",
                               "--debug-file", "/dev/stdout"],
                              env=env, stdin=subprocess.DEVNULL, stdout=slave, stderr=subprocess.DEVNULL)
    os.close(slave)

    def copy():
        with open(log_path, "ab") as log:
            while True:
                try:
                    chunk = os.read(master, 65536)
                except OSError:  # the reader has gone: the terminal is closed
                    break
                if not chunk:
                    break
                log.write(chunk)
                log.flush()
        os.close(master)

    threading.Thread(target=copy, daemon=True).start()
    return reader


def run_step(step, log):
    started = time.monotonic()
    mark = log.mark()
    presses = 0
    if step.over is not None:
        step.over()  # notes the state before the keys
    if step.until:
        for _ in range(step.repeat):
            press = log.mark()
            key(step.keys)
            presses += 1
            # Each press moves the focus; the next waits until the reader has followed.
            log.wait(press, lambda said, focus: focus, 2.0, settle=0.3)
            if heard(log.since(mark)[0], step.until):
                break
    elif step.keys:
        key(step.keys)
    spoken, focus = log.wait(mark, lambda said, _: all(heard(said, text) for text in step.spoken), step.timeout,
                             over=step.over)
    problems = [f"not spoken: {text!r}" for text in step.spoken + ([step.until] if step.until else [])
                if not heard(spoken, text)]
    problems += [f"spoken, but should not be: {text!r}" for text in step.silent if heard(spoken, text)]
    if step.focus_stays and focus:
        problems.append(f"the reader's focus moved to {', '.join(focus)}")
    if step.focus_on:
        now = (log.since(0)[1] or ["nothing"])[-1]
        if step.focus_on not in now:
            problems.append(f"the reader's focus is on {now}, not on {step.focus_on}")
    keys = " ".join(step.keys) + (f" x{presses}" if step.until else "")
    lines = [f"== {step.name} [{keys or 'no key'}] ({time.monotonic() - started:.1f} s)"]
    lines += [f"   spoke: {utterance}" for utterance in spoken] or ["   spoke nothing"]
    lines += [f"   focus -> {target}" for target in focus]
    lines += [f"   FAILED: {problem}" for problem in problems] or ["   as expected"]
    return lines, problems


def walk(program, keep):
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="quorvel-reader-") as root:
        env = private_env(root)
        pictures = os.path.join(root, "pictures")
        os.makedirs(pictures)
        files = []
        for name in NAMES:
            files.append(os.path.join(pictures, name))
            shutil.copyfile(os.path.join(CORPUS, PICTURE), files[-1])
        with open(os.path.join(env["XDG_CONFIG_HOME"], "quorvel.ini"), "w") as ini:
            ini.write(SETTINGS)
        reader_log = os.path.join(root, "orca-debug.log")
        log = ReaderLog(reader_log)
        speech = reader = window = None
        transcript = []
        try:
            speech = subprocess.Popen(["speech-dispatcher", "--run-single", "--timeout", "0", "--config-dir",
                                       speech_config(root)], env=env, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
            wait_path(os.path.join(env["XDG_RUNTIME_DIR"], "speech-dispatcher", "speechd.sock"), 20,
                      "the speech server")
            reader = start_reader(env, reader_log)
            if not heard(log.wait(0, lambda said, _: heard(said, "Screen reader on"), 30, settle=0.2)[0],
                         "Screen reader on"):
                raise NotReady("the screen reader did not come up; its log ends with: " + log.tail())
            transcript.append(f"the screen reader is up ({time.monotonic() - started:.1f} s)")
            program_log = open(os.path.join(root, "quorvel.log"), "w")
            window = subprocess.Popen([program, *files], env=dict(env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                                                                  QT_ACCESSIBILITY="1"),
                                      stdout=program_log, stderr=subprocess.STDOUT)
            failed = []
            for number, step in enumerate(steps(files)):
                lines, problems = run_step(step, log)
                transcript += lines
                print("\n".join(lines), flush=True)
                if number == 0 and not heard(log.since(0)[0], TITLE):
                    raise NotReady("the window never reached the screen reader")
                if problems:
                    failed.append(step.name)
                if window.poll() is not None:
                    transcript.append(f"the program ended with {window.returncode}")
                    failed.append("the program ended during the walk")
                    break
            transcript.append(f"walk took {time.monotonic() - started:.1f} s")
            print(transcript[-1])
            if failed:
                print("FAILED: not heard as expected: " + "; ".join(failed), file=sys.stderr)
            return 10 if failed else 0
        finally:
            stop(window)
            stop(reader)
            stop(speech)
            if keep:
                os.makedirs(keep, exist_ok=True)
                for kept in (reader_log, os.path.join(root, "quorvel.log")):
                    if os.path.exists(kept):
                        shutil.copy(kept, keep)
                speech_logs = os.path.join(env["XDG_RUNTIME_DIR"], "speech-dispatcher", "log")
                if os.path.isdir(speech_logs):
                    shutil.copytree(speech_logs, os.path.join(keep, "speech-dispatcher"), dirs_exist_ok=True)
                with open(os.path.join(keep, "transcript.txt"), "w") as out:
                    out.write("\n".join(transcript) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--keep", metavar="DIR", help="keep the logs and the transcript in DIR")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    if not os.access(program, os.X_OK):
        print(f"screen_reader_walk: {program}: no such program", file=sys.stderr)
        return 2
    for tool in ("/usr/bin/orca", "speech-dispatcher", "xdotool"):
        if shutil.which(tool) is None:
            print(f"screen_reader_walk: {tool} is not installed", file=sys.stderr)
            return 2
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(3))
    try:
        return walk(program, args.keep)
    except NotReady as failure:
        print(f"NOT READY: {failure}", file=sys.stderr)
        return 3


if __name__ == "__main__":
    sys.exit(main())
