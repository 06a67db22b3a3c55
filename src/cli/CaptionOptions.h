// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// quorvel-batch's caption options: the caption's corner, size, colours and margin, text
// from each photo, and the caption painted into the blocks it touches alone.

#include <string>
#include <vector>

#include "Bitmap.h"
#include "CaptionStyle.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

struct TCommandLine;

// "top-left", "top-right", "bottom-left" or "bottom-right" (either letter case).
bool ParseCaptionCorner(const std::string& text, TCaptionCorner& corner);

// A CSS colour name (either letter case) or #rrggbb.
bool ParseColour(const std::string& text, TRGB& colour);

// "24" or "24px" (pixels, 1 to 10000), or "3%" / "2.5%" (of the shorter side, above 0
// and at most 100).
bool ParseCaptionSize(const std::string& text, TCaptionStyle& style);

// Declares the options on app, filling line.Batch; each one is added to runOptions.
// The resize options (--size, --fit, --no-enlarge, --filter) must be declared already:
// --lossless excludes them.
void AddCaptionOptions(CLI::App& app, TCommandLine& line, std::vector<CLI::Option*>& runOptions);

// Refuses, as CLI::ValidationError, caption options that contradict each other: a box
// grown to whole blocks that --caption-background none leaves unfilled.
void CheckCaptionOptions(const TCommandLine& line);
