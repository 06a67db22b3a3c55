// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Colour profiles made for pictures that describe their colours by numbers (the
// primaries and transfer codes of ITU-T H.273, which HEIF, AVIF and video use) instead
// of carrying a profile. The only place that talks to lcms2.

#include <vector>

// The codes of H.273 that ask for a high-dynamic-range display: no SDR profile
// describes them.
bool IsHighDynamicRangeTransfer(int transfer);

// An ICC profile for RGB of these primaries and this transfer: empty for sRGB itself
// (BT.709 primaries with the sRGB curve, or a code left unspecified), which a JPEG
// without a profile means already, and for codes it cannot describe (high dynamic
// range among them). Made once per pair; safe from several threads.
std::vector<unsigned char> ProfileForPrimaries(int primaries, int transfer);
