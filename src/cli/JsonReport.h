// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// --json: one JSON object per line on standard output for each entry, written and
// flushed as the entry ends, so what a script reads is whole even when the run is cut
// short. Paths are byte strings: one that is not valid UTF-8 is written with U+FFFD in
// place of each byte that is not, for reading, and its exact bytes in base64 in a field
// of the same name with "_base64" after it (absent for valid UTF-8).

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

struct TEntryReport {
  std::string Input;
  std::string Output;  // where the result is (the input itself in place)
  std::string Backup;  // the backup that holds the picture as it was ("": none)
  enum class TOutcome { Done, Skipped, Failed, Planned } Outcome = TOutcome::Done;
  // The reason a skipped entry gives, the failure's message, or what --dry-run plans.
  std::string Text;
  std::optional<int> WidthBefore, HeightBefore, WidthAfter, HeightAfter;
  std::optional<int64_t> BytesBefore, BytesAfter;
  int64_t Milliseconds = 0;
};

// The line for the report, without its line break.
std::string JsonLine(const TEntryReport& report);

class TJsonReport {
public:
  explicit TJsonReport(FILE* out) : FOut(out) {}
  // Writes the line and flushes; from any thread.
  void Write(const TEntryReport& report);

private:
  std::mutex FLock;
  FILE* FOut;
};

// The picture's width and height as shown (its EXIF orientation applied) and its size in
// bytes, as far as they can be read.
void MeasurePicture(const std::string& path, std::optional<int>& width, std::optional<int>& height,
                    std::optional<int64_t>& bytes);
