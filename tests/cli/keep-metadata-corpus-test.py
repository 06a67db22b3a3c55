#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# tests/cli/keep-metadata-corpus-test.py PROGRAM CORPUS-FOLDER
# Runs PROGRAM --keep-metadata (with and without --keep-gps) over the real camera files
# of the corpus and reads every result with exiftool, a reader independent of the
# program's own library: every tag the source had is there but the GPS ones and the
# thumbnail's directory, the orientation is 1, the stated size is the result's, and no
# thumbnail or maker-note preview (the old picture) is left; with --keep-gps the GPS tags are there too, with their values.
# Without the option no EXIF, XMP or IPTC tag is left. Exits 77 (skipped) without
# exiftool.
import json
import os
import shutil
import subprocess
import sys
import tempfile

program, corpus = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
if shutil.which("exiftool") is None:
    print("SKIPPED: exiftool (libimage-exiftool-perl) is not installed")
    sys.exit(77)

# Camera files and files with metadata of other writers; the others carry none.
FILES = ["Canon_40D.jpg", "gps-DSCN0010.jpg", "orientation-landscape_6.jpg", "PaintTool_sample.jpg",
         "corrupted.jpg", "invalid-image00971.jpg", "invalid-image01137.jpg"]
# Groups that describe the file and its encoding, not what the photo knows.
NOT_METADATA = {"File", "System", "Composite", "ExifTool", "JFIF", "Adobe", "Ducky"}
# Tags that follow from the new picture: checked on their own below.
CHANGED = {"IFD0:Orientation", "XMP-tiff:Orientation", "ExifIFD:ExifImageWidth", "ExifIFD:ExifImageHeight",
           "XMP-exif:ExifImageWidth", "XMP-exif:ExifImageHeight", "XMP-x:XMPToolkit"}


def tags(path):
    out = subprocess.run(["exiftool", "-j", "-G1", "-a", "-u", "-n", path], capture_output=True, text=True,
                         check=True).stdout
    found = json.loads(out)[0]
    return {k: v for k, v in found.items() if k.split(":")[0] not in NOT_METADATA and not k.startswith("ICC")
            and k != "SourceFile"}


def is_old_picture(key):
    # A thumbnail or a maker note's preview, and where it lies.
    name = key.split(":")[1]
    return key.startswith("IFD1:") or name.startswith("PreviewImage") or name.startswith("Thumbnail") and \
        name in ("ThumbnailImage", "ThumbnailOffset", "ThumbnailLength")


def is_gps(key):
    return key.startswith("GPS:") or ":GPS" in key


failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


with tempfile.TemporaryDirectory() as work:
    for options in (["--keep-metadata"], ["--keep-metadata", "--keep-gps"], []):
        out = os.path.join(work, "out-" + "-".join(options))
        sources = [os.path.join(corpus, name) for name in FILES]
        run = subprocess.run([program, "--no-settings", "--size", "medium", "--caption", "Hi", "--output-dir", out]
                             + options + sources, capture_output=True, text=True)
        check(run.returncode == 0, f"{options}: exit {run.returncode}: {run.stderr}")
        for name in FILES:
            label = f"{name} {options}"
            before, after = tags(os.path.join(corpus, name)), tags(os.path.join(out, name))
            if not options:
                check(not after, f"{label}: left {sorted(after)}")
                continue
            keep_gps = "--keep-gps" in options
            for key, value in before.items():
                if key in CHANGED:
                    continue
                if is_old_picture(key):
                    check(key not in after, f"{label}: {key} kept")
                    continue
                if is_gps(key) and not keep_gps:
                    check(key not in after, f"{label}: {key} kept")
                    continue
                check(after.get(key) == value, f"{label}: {key} {value!r} became {after.get(key)!r}")
            check(not [k for k in after if is_old_picture(k)], f"{label}: old picture kept")
            if not keep_gps:
                check(not [k for k in after if is_gps(k)], f"{label}: GPS left: {[k for k in after if is_gps(k)]}")
            for key in ("IFD0:Orientation", "XMP-tiff:Orientation"):
                if key in before:
                    check(after.get(key) == 1, f"{label}: {key} is {after.get(key)!r}")
            size = subprocess.run(["exiftool", "-j", "-n", "-ImageWidth", "-ImageHeight", os.path.join(out, name)],
                                  capture_output=True, text=True, check=True).stdout
            size = json.loads(size)[0]
            for key, dimension in (("ExifIFD:ExifImageWidth", "ImageWidth"), ("ExifIFD:ExifImageHeight", "ImageHeight"),
                                   ("XMP-exif:ExifImageWidth", "ImageWidth"),
                                   ("XMP-exif:ExifImageHeight", "ImageHeight")):
                if key in before:
                    check(after.get(key) == size[dimension], f"{label}: {key} {after.get(key)} for {size[dimension]}")

for failure in failures:
    print("FAIL:", failure)
print(f"{len(FILES)} files, 3 runs: {'all as expected' if not failures else str(len(failures)) + ' failures'}")
sys.exit(1 if failures else 0)
