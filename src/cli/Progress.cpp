// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Progress.h"

#include <algorithm>
#include <cmath>

#include "Translations.h"

namespace {

// Counts how the entries of a run end and keeps the user's view of them current on one stream.
// Each outcome goes through the same steps under FLock: a count is raised, the progress line is
// cleared and redrawn around printed text, then the listener is told. Finish turns the line off
// for good, so it belongs after the last outcome. The listener is called with the non-recursive
// FLock held and must not call back into the object.
double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The line is redrawn at most this often, so that a fast run is not slowed by the terminal.
constexpr std::chrono::milliseconds RedrawInterval{100};

}  // namespace

TProgress::TProgress(FILE* out, size_t total, bool showLine, bool quiet)
    : FOut(out), FTotal(total), FShowLine(showLine && !quiet), FQuiet(quiet) {
  const std::lock_guard lock(FLock);
  DrawLine(true);
}

// Raise the total before the added entries end: ProgressText subtracts the ended entries from it
// in size_t, which would wrap if more had ended than were counted.
void TProgress::AddTotal(size_t more) {
  const std::lock_guard lock(FLock);
  FTotal += more;
}

void TProgress::Done() { Ended(&TRunCounts::Done); }
void TProgress::Skipped() { Ended(&TRunCounts::Skipped); }
void TProgress::Abandoned() { Ended(&TRunCounts::Abandoned); }

void TProgress::Failed(const std::string& path, const std::string& message) {
  const std::lock_guard lock(FLock);
  ++FCounts.Failed;
  ClearLine();
  std::fprintf(FOut, "%s: %s\n", path.c_str(), message.c_str());
  // Forced, because ClearLine has just erased the line; the redraw interval could otherwise leave
  // it blank.
  DrawLine(true);
  if (FListener) {
    // The failure goes first, so the listener already holds it when the new counts arrive.
    FListener->Failed(path, message);
    FListener->Changed(FCounts);
  }
}

void TProgress::Note(const std::string& text) {
  if (FQuiet) return;
  const std::lock_guard lock(FLock);
  ClearLine();
  std::fprintf(FOut, "quorvel-batch: %s\n", text.c_str());
  DrawLine(true);
}

void TProgress::Finish(bool interrupted, size_t notStarted) {
  const std::lock_guard lock(FLock);
  ClearLine();
  FShowLine = false;
  if (FQuiet) return;
  std::string text = "quorvel-batch: " + Format(_("%zu done, %zu skipped, %zu failed, %s elapsed"), FCounts.Done,
                                                 FCounts.Skipped, FCounts.Failed, Duration(SecondsSince(FStart)).c_str());
  if (interrupted) {
    text += Format(_("; interrupted: %zu not started"), notStarted);
    if (FCounts.Abandoned > 0) text += Format(_(", %zu left as they were"), FCounts.Abandoned);
  }
  std::fprintf(FOut, "%s\n", text.c_str());
  std::fflush(FOut);
}

TRunCounts TProgress::Counts() const {
  const std::lock_guard lock(FLock);
  return FCounts;
}

void TProgress::SetListener(TProgressListener* listener) {
  const std::lock_guard lock(FLock);
  FListener = listener;
}

std::string TProgress::ProgressText(const TRunCounts& counts, size_t total, double seconds) {
  const size_t ended = counts.Ended();
  std::string text = Format(_("%zu/%zu files, %zu failed"), ended, total, counts.Failed);
  // Without an ended entry or elapsed time there is no rate to divide by.
  if (ended == 0 || seconds <= 0) return text;
  const double rate = ended / seconds;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", rate);
  // With 10 of 40 files ended after 5 seconds the rate is 2.0 files/s, and the 30 left take 30 / 2
  // = 15 seconds, shown as 0:15.
  return text + Format(_(", %s files/s, %s left"), buffer, Duration((total - ended) / rate).c_str());
}

std::string TProgress::Duration(double seconds) {
  // Rounded before it is split, so 59.6 becomes 60 and reads 1:00, not 0:60.
  const long long whole = std::llround(std::max(0.0, seconds));
  char buffer[48];
  if (whole >= 3600) {
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld", whole / 60, whole % 60);
  }
  return buffer;
}

void TProgress::Ended(size_t TRunCounts::*count) {
  const std::lock_guard lock(FLock);
  ++(FCounts.*count);
  // The entry that completes the total is drawn at once, or the interval could hide the last
  // count.
  DrawLine(FCounts.Ended() == FTotal);
  if (FListener) FListener->Changed(FCounts);
}

void TProgress::ClearLine() {
  if (!FLineShown) return;
  // Back to the start of the line and erase it.
  std::fputs("\r\033[K", FOut);
  FLineShown = false;
}

void TProgress::DrawLine(bool force) {
  if (!FShowLine) {
    // Failures and notes printed just before still have to get out when no line is drawn.
    std::fflush(FOut);
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - FLastDraw < RedrawInterval) return;
  FLastDraw = now;
  std::fprintf(FOut, "\r%s\033[K", ProgressText(FCounts, FTotal, SecondsSince(FStart)).c_str());
  std::fflush(FOut);
  FLineShown = true;
}
