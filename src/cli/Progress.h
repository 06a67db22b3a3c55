// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What quorvel-batch tells the user on standard error: one line per failed file, a
// progress line redrawn in place while standard error is a terminal, and a summary.
// Every call may come from any thread.

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

struct TRunCounts {
  size_t Done = 0;
  size_t Skipped = 0;
  size_t Failed = 0;
  size_t Abandoned = 0;

  // Entries whose work has ended, whichever way.
  size_t Ended() const { return Done + Skipped + Failed + Abandoned; }
};

// Told of every change of the counts, under the progress's lock: keep each call short.
class TProgressListener {
public:
  virtual ~TProgressListener() = default;
  virtual void Changed(const TRunCounts& counts) = 0;
  virtual void Failed(const std::string& path, const std::string& message) = 0;
};

class TProgress {
public:
  // showLine: draw the progress line (a terminal); quiet: failures only.
  TProgress(FILE* out, size_t total, bool showLine, bool quiet);

  // More entries to count in the total: a folder walk finds them as the run goes on.
  void AddTotal(size_t more);

  void Done();
  void Skipped();
  void Abandoned();
  // "<path>: <message>" on a line of its own.
  void Failed(const std::string& path, const std::string& message);
  // "quorvel-batch: <text>" unless quiet.
  void Note(const std::string& text);
  // Clears the progress line and prints "quorvel-batch: <done> done, <skipped> skipped,
  // <failed> failed, <elapsed> elapsed" (and what an interruption left) unless quiet.
  void Finish(bool interrupted, size_t notStarted);

  TRunCounts Counts() const;

  // The listener outlives the run; nullptr for none.
  void SetListener(TProgressListener* listener);

  // "<done>/<total> files, <failed> failed, <rate> files/s, <time> left", as drawn.
  static std::string ProgressText(const TRunCounts& counts, size_t total, double seconds);
  // "0:07", "12:34", "1:02:03".
  static std::string Duration(double seconds);

private:
  void Ended(size_t TRunCounts::*count);
  void ClearLine();
  void DrawLine(bool force);

  mutable std::mutex FLock;
  FILE* FOut;
  size_t FTotal;
  bool FShowLine;
  bool FQuiet;
  bool FLineShown = false;
  TRunCounts FCounts;
  TProgressListener* FListener = nullptr;
  std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point FLastDraw{};
};
