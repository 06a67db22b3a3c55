# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""What the checks and the benchmark that drive the window from outside share: its
title, the settings file it loads, keys pressed through the X server, waiting for
something to hold, a help opener that only records what it was asked to open, and
stopping a process they started."""

import os
import subprocess
import time

TITLE = "Quorvel Free - V2.2 - By Tandrel."

# The twelve keys of the settings file, as a fresh window saves them.
DEFAULT_SETTINGS = {
    "datecaption": "0", "datecaption_text": "MM/DD/YY", "caption": "0", "caption_text": "", "resizeimage": "0",
    "size1": "0", "size2": "0", "size3": "0", "size4": "0", "size_w": "", "size_h": "", "backupimage": "0",
}


def settings_text(**values):
    """The settings file's text: the defaults with these keys changed."""
    unknown = set(values) - set(DEFAULT_SETTINGS)
    if unknown:
        raise ValueError(f"no such settings key: {sorted(unknown)}")
    merged = dict(DEFAULT_SETTINGS, **{name: str(value) for name, value in values.items()})
    return "[Options]\n" + "".join(f"{name}={value}\n" for name, value in merged.items())


# A run that lasts long enough for what is done while it works: each picture enlarged
# to 3000 x 2250 with a caption.
RUN_SETTINGS = settings_text(caption=1, caption_text="Check", resizeimage=1, size4=1, size_w=3000, size_h=2250)


def key(keys, delay=50):
    """Presses xdotool's key names in order, delay milliseconds apart."""
    subprocess.run(["xdotool", "key", "--delay", str(delay), *keys], check=True, timeout=10)


def wait_until(probe, timeout, pump=None, step=0.1):
    """Polls probe until it returns something true, and returns that; None when the
    time is up. pump(seconds), when given, runs between polls instead of sleeping (an
    event loop that must go on). An exception from probe counts as "not yet" (what is
    polled may change under it) and is kept for the caller: wait_until.last_error."""
    end = time.monotonic() + timeout
    wait_until.last_error = None
    while time.monotonic() < end:
        try:
            result = probe()
            if result:
                return result
        except Exception as error:  # noqa: BLE001 - anything the probe meets while things start
            wait_until.last_error = error
        if pump:
            pump(step)
        else:
            time.sleep(step)
    return None


def help_opener(folder, names=("xdg-open",)):
    """Programs of these names in folder/bin that only record, one line each, what they
    were asked to open, in folder/opened.log. Returns that bin folder and the log."""
    opener_bin = os.path.join(folder, "bin")
    os.makedirs(opener_bin, exist_ok=True)
    log = os.path.join(folder, "opened.log")
    for name in names:
        path = os.path.join(opener_bin, name)
        with open(path, "w") as script:
            script.write(f'#!/bin/sh\nprintf "%s\\n" "$*" >> "{log}"\n')
        os.chmod(path, 0o755)
    return opener_bin, log


def opened(log):
    """What the help opener was asked to open, in order."""
    try:
        with open(log) as lines:
            return lines.read().splitlines()
    except FileNotFoundError:
        return []


def stop(process, grace=3.0):
    """Ends a process started here: asked first, killed after grace seconds."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
