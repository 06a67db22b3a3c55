// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The EXIF Orientation tag of a picture: how its stored pixels are turned and flipped
// to be shown. The only place that talks to libexif.

#include <cstddef>

// The Orientation value (1 to 8) of the main picture in an APP1 "Exif" segment's
// payload (from "Exif\0\0" on). 1, "as stored", when the segment carries no such tag
// or one that is damaged or out of range; never raises.
int ReadExifOrientation(const unsigned char* payload, size_t size);
