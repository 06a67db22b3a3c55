// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CaptionNotes.h"

#include "ImageOps.h"
#include "SysUtils.h"
#include "Translations.h"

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

std::string LosslessDryRunText(const TRunPlan& plan, const std::string& path) {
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
  if (fieldMissing) ++FFieldsMissing;
  if (fallback == TLosslessFallback::None) return;
  ++FWhole;
  FProgress.Note(Format(_("%s: caption not lossless (%s); the picture was encoded whole"), path.c_str(),
                        FallbackText(fallback).c_str()));
}

void TCaptionNotes::Summary() {
  if (FWhole > 0) {
    FProgress.Note(Format(_("%zu files encoded whole instead of a lossless caption"), FWhole.load()));
  }
  if (FFieldsMissing > 0) {
    FProgress.Note(Format(_("%zu files lacked a caption field, left empty"), FFieldsMissing.load()));
  }
}
