// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Where a resize takes a picture: the box it is given (already turned for a picture
// shown taller than wide), stretched to or fitted in, and how the pixels are made.

#include <cstdint>

enum class TResizeFilter {
  Nearest,  // the window's: nearest-neighbour samples
  Smooth,   // a Lanczos-3 filter over a reduced-scale decode (SmoothResize.h)
};

struct TResizeTarget {
  int Width = 0, Height = 0;
  bool Kept = false;  // the picture keeps its size: no resize at all
};

// The size a picture shown shownWidth x shownHeight gets for a box of boxWidth x
// boxHeight: the box itself, or with fit the largest size inside the box with the
// picture's aspect (the side that does not fill the box rounded to the nearest pixel,
// halves up, at least 1). With noEnlarge a picture already inside the box keeps its
// size (Kept). Sizes are above 0.
TResizeTarget ResizeTargetOf(int shownWidth, int shownHeight, int boxWidth, int boxHeight, bool fit,
                             bool noEnlarge);
