// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ResizeTarget.h"

#include <algorithm>

namespace {

// side * numerator / denominator to the nearest whole number, halves up, at least 1;
// in integers, so that no rounding of a quotient moves a result that lies on a half.
int ScaledSide(int side, int numerator, int denominator) {
  const int64_t scaled = (2 * static_cast<int64_t>(side) * numerator + denominator) / (2 * static_cast<int64_t>(denominator));
  return static_cast<int>(std::max<int64_t>(scaled, 1));
}

}  // namespace

TResizeTarget ResizeTargetOf(int shownWidth, int shownHeight, int boxWidth, int boxHeight, bool fit,
                             bool noEnlarge) {
  if (noEnlarge && shownWidth <= boxWidth && shownHeight <= boxHeight) return {shownWidth, shownHeight, true};
  if (!fit) return {boxWidth, boxHeight, false};
  // The smaller of the two scales boxWidth / shownWidth and boxHeight / shownHeight
  // decides, compared without division.
  if (static_cast<int64_t>(boxWidth) * shownHeight <= static_cast<int64_t>(boxHeight) * shownWidth) {
    return {boxWidth, ScaledSide(shownHeight, boxWidth, shownWidth), false};
  }
  return {ScaledSide(shownWidth, boxHeight, shownHeight), boxHeight, false};
}
