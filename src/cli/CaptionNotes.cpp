// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CaptionNotes.h"

#include <cstdio>

#include "ImageOps.h"
#include "SysUtils.h"
#include "Translations.h"

// Words what becomes of a caption, both as a forecast and as a record. A dry run asks for the
// style and the expected lossless outcome as text. In a real run each made file passes through
// Made; a failed one goes to Failed, which works out the fallback afresh and hands it to Made.
// Both ways share the reasons given here, so forecast and note read alike. Summary runs once the
// workers have joined, so the two counters it reads are final.
std::string FallbackText(TLosslessFallback fallback) {
  switch (fallback) {
    case TLosslessFallback::None: return {};
    case TLosslessFallback::Resized: return _("it is resized");
    case TLosslessFallback::Precision: return _("12-bit samples");
    case TLosslessFallback::LosslessCoding: return _("a lossless or hierarchical JPEG");
    case TLosslessFallback::Colours: return _("CMYK or RGB colours");
    case TLosslessFallback::Sampling: return _("an uncommon sampling layout");
    case TLosslessFallback::Unreadable: return _("no frame header");
  }
  return {};
}

// Builds the text from left to right: the size part only if one was set, then corner, colours and
// margin. A style that IsWindows accepts gives an empty text, which the dry run's list leaves out.
std::string CaptionStyleDryRunText(const TCaptionStyle& style) {
  if (style.IsWindows()) return {};
  // Indexed by the numeric value of TCaptionCorner, so the order here must follow the enumerators.
  static const char* const Corners[] = {"top-left", "top-right", "bottom-left", "bottom-right"};
  auto colour = [](TRGB c) {
    // Exactly "#rrggbb" and the closing zero: 1 + 6 + 1 characters.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.R, c.G, c.B);
    return std::string(text);
  };
  std::string text;
  if (style.SizePercent > 0) {
    char percent[32];
    // %g drops trailing zeros, so 3.0 shows as "3%" and 2.5 as "2.5%".
    std::snprintf(percent, sizeof percent, "%g%%", style.SizePercent);
    text = Format(_("letters %s of the shorter side high"), percent) + ", ";
  } else if (style.SizePixels > 0) {
    text = Format(_("letters %d px high"), style.SizePixels) + ", ";
  }
  const std::string background = style.NoBackground ? std::string("none") : colour(style.Background);
  return text + Format(_("%s, %s on %s, margin %d px"), Corners[static_cast<int>(style.Corner)],
                       colour(style.Text).c_str(), background.c_str(), style.Margin);
}

std::string LosslessDryRunText(const TRunPlan& plan, const std::string& path) {
  // Stays as it is when the check throws, so such a file reads "encoded whole: no frame header".
  TLosslessFallback fallback = TLosslessFallback::Unreadable;
  try {
    fallback = LosslessFallbackOf(path, ImageJobOf(plan));
  } catch (const Exception&) {
    // Unreadable: the run itself names the failure.
  }
  if (fallback == TLosslessFallback::None) return _("in the caption's blocks only");
  return Format(_("encoded whole: %s"), FallbackText(fallback).c_str());
}

void TCaptionNotes::Made(const std::string& path, bool fieldMissing, TLosslessFallback fallback) {
  // Counted before the return below, since a caption painted losslessly can lack a field too.
  if (fieldMissing) ++FFieldsMissing;
  if (fallback == TLosslessFallback::None) return;
  ++FWhole;
  FProgress.Note(Format(_("%s: no lossless caption (%s); the picture takes the usual path"), path.c_str(),
                        FallbackText(fallback).c_str()));
}

void TCaptionNotes::Failed(const TRunPlan& plan, const std::string& path) {
  if (!plan.Stamp || !plan.Batch.Lossless) return;
  TLosslessFallback fallback = TLosslessFallback::None;
  try {
    fallback = LosslessFallbackOf(path, ImageJobOf(plan));
  } catch (const Exception&) {
    // No note and no count.
    return;  // the failure itself says what is wrong with the file
  }
  // Passes false for the field, so a failed file never adds to the missing fields.
  if (fallback != TLosslessFallback::None && fallback != TLosslessFallback::Unreadable) Made(path, false, fallback);
}

void TCaptionNotes::Summary() {
  // Each counter is read once, so the test, the plural form and the printed number agree.
  const size_t whole = FWhole, missing = FFieldsMissing;
  if (whole > 0) {
    FProgress.Note(Format(TranslatePlural("%zu file took the usual path instead of a lossless caption",
                                          "%zu files took the usual path instead of a lossless caption", whole),
                          whole));
  }
  if (missing > 0) {
    FProgress.Note(Format(TranslatePlural("%zu file lacked a caption field, left empty",
                                          "%zu files lacked a caption field, left empty", missing),
                          missing));
  }
}
