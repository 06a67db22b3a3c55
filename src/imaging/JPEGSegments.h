// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A JPEG file's segments, rewritten without decoding: what a copy of a picture written
// elsewhere keeps when its pixels do not change.

#include <string>
#include <vector>

// bytes with every metadata segment dropped (EXIF and XMP, IPTC and other application
// segments, comments, a JFIF extension's thumbnail, data after the end of the picture)
// and the coded picture kept byte for byte: the JFIF header, the colour profile and the
// Adobe colour transform stay, since they say how the pixels read. Where the picture is
// shown turned or mirrored (an EXIF orientation 2 to 8), an EXIF block holding only
// that orientation takes the old one's place, so that it is still shown as before.
// Raises EInvalidGraphic "Cannot read the metadata of "<path>": ..." for bytes that are
// no JPEG file.
std::vector<unsigned char> WithoutMetadataSegments(const std::vector<unsigned char>& bytes, const std::string& path);

// The payload of an EXIF segment ("Exif\0\0" and a TIFF structure) that holds only the
// orientation (1 to 8).
std::vector<unsigned char> OrientationOnlyExif(int orientation);
