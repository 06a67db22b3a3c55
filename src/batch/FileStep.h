// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The per-file step of a run, the one both the window and quorvel-batch call: the file
// test, the backup copy, the resize and the caption, with the sizes, font size and
// caption text fixed once per run.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "BatchRules.h"
#include "CaptionText.h"
#include "ImageOps.h"
#include "Picture.h"
#include "ResizeTarget.h"
#include "RunSettings.h"

// What only quorvel-batch asks of a run; the defaults are the window's run.
struct TBatchChoices {
  int ResizeQuality = ::ResizeQuality;    // 1 to 100
  int CaptionQuality = ::CaptionQuality;  // 1 to 100
  bool KeepMetadata = false;  // EXIF, XMP, IPTC and comment, GPS only with KeepGps
  bool KeepGps = false;
  bool DateFromTaken = false;  // the date caption shows the day the photo was taken
  std::string OutputDir;       // results go there, sources only read; empty: in place
  bool Overwrite = false;      // a file of that name in OutputDir is replaced
  bool OutputBeside = false;   // OutputDir is relative to each entry's folder
  TCaptionStyle CaptionStyle;  // the caption's corner, size, colours and margin
  bool Lossless = false;       // the caption painted into the blocks it touches alone
  bool LosslessAlign = false;  // its box grown to whole MCUs
  bool CaptionFields = false;  // {name}, {camera}, {taken}, {exposure} taken from each photo
  // Pictures of other formats (by content, in entries without a JPEG ending) are read
  // and written as new JPEG files, <stem>.jpg beside them or in OutputDir; an existing
  // one is replaced only with Overwrite, never the source.
  bool Convert = false;
  int ConvertQuality = ::ConvertQuality;  // 1 to 100, of a conversion neither resized nor captioned
  std::optional<TChromaSampling> Sampling;  // of every encoding; none: the job's rule
};

// What a run does to every file that passes the file test.
struct TRunPlan {
  bool Backup = false;
  bool Resize = false;
  bool Stamp = false;  // a date caption, a caption or both
  TRunSizes Sizes;
  // quorvel-batch's own: the size as a box to fit in, kept for a picture inside it, and
  // the filter; the window leaves them as they are.
  bool Fit = false;
  bool NoEnlarge = false;
  TResizeFilter Filter = TResizeFilter::Nearest;
  std::string Caption;
  TCaptionParts CaptionParts;  // what Caption was composed from
  int DotsPerInch = 96;  // the display's logical resolution, for the caption's point size
  TBatchChoices Batch;
};

// The plan of a run with these options on this day, on a display of dotsPerInch (96
// when 0 or less). Raises EConvertError "'<text>' is not a valid integer value" for a
// custom size that is no whole number, resizing on or off.
TRunPlan FixRunPlan(const TRunOptions& options, const TDate& today, int dotsPerInch);

// What the image operations do to a file under plan (with the plan's caption text).
TImageJob ImageJobOf(const TRunPlan& plan);

// The memory the image work of the entry at path needs under job (RewritePeakMemory): 0
// where there is none (nothing to make, no JPEG entry). Never raises: where the figure
// cannot be had, twice the file's size, and the step itself reports the file's fault.
uint64_t EntryNeed(const std::string& path, const TImageJob& job);

// A name that says the file is a picture --convert reads (.heic, .heif, .hif, .avif,
// .webp, .png, .tif, .tiff in any letter case): such a file that is empty, damaged or
// unreadable fails by name instead of being skipped, and a folder walk takes it.
bool HasConvertibleEnding(const std::string& path);

// Where the result of the entry at path goes: path itself, or the folder of
// --output-dir (beside the entry with --beside) under the entry's name; with Convert,
// an entry without a JPEG ending goes to <stem>.jpg (its name up to the last dot),
// beside it or in that folder.
std::string ResultPath(const TRunPlan& plan, const std::string& path);

// With Convert, an existing regular file without a JPEG ending that holds a picture
// ForeignPicture.h reads (told by its content), that cannot be read to tell, or whose
// ending names such a format (.heic, .heif, .hif, .avif, .webp, .png, .tif, .tiff).
bool IsConversionEntry(const TRunPlan& plan, const std::string& path);

// With Convert, refuses a file with a JPEG ending that holds a picture of another
// format (EInvalidGraphic naming the format): its result would be the file itself.
void CheckJpegContent(const TRunPlan& plan, const std::string& path);

// Refuses, before any work, a result path other than path where an entry is (for a
// conversion too, without an output folder): the
// picture itself under another name (EFCreateError "File "<result>" is the picture
// itself; it is only read"), or any other unless Overwrite (EFCreateError "File
// "<result>" exists already; --overwrite replaces it").
void CheckResultPath(const TRunPlan& plan, const std::string& path);

// The caption stamped on the picture at path: the plan's, or, when the date caption
// takes the day the photo was taken, composed with that day. Raises EInvalidGraphic
// "No date taken in "<path>"" for a photo that states none, "The date taken in
// "<path>" is not a date: "<text>"" for one stated in another form, and the metadata's
// own errors. With CaptionFields, the fields are expanded from the photo's data; a
// field it lacks sets fieldMissing (when given).
std::string CaptionOf(const TRunPlan& plan, const std::string& path, bool* fieldMissing = nullptr);

// plan with the parts that the ticks alone decide (backup, resize, stamp) taken from
// options; sizes and caption text stay as fixed. The window reads the ticks afresh
// before each file.
TRunPlan WithTicksOf(TRunPlan plan, const TRunOptions& options);

enum class TFileOutcome {
  Skipped,    // the entry is no existing file with a JPEG suffix
  Done,
  Abandoned,  // stopped part-way; the picture is as before the step
};

// What a caller adds around the step. Each call comes from the thread running the step.
class TFileStepHooks {
public:
  virtual ~TFileStepHooks() = default;
  // Runs the image operations (resize and caption, made in memory together). An
  // operation that raises has left its file byte for byte as it was, so an override may
  // run it again.
  virtual void RunOperation(const std::function<void()>& operation) { operation(); }
  // After the operations of a step that resizes, with the probe holding the size it read.
  virtual void Resized() {}
  // Asked after the backup and before the picture is replaced: true ends the step there,
  // with the picture as it was.
  virtual bool Abandon() { return false; }
  // Once the picture is made: a caption field the photo lacked, and why a lossless
  // caption was encoded whole instead (TLosslessFallback::None when it was not).
  virtual void Made(bool /*fieldMissing*/, TLosslessFallback /*fallback*/) {}
  // After a conversion, with the number of pictures its source held (only the first,
  // or primary, one was converted).
  virtual void Converted(int images) { (void)images; }
};

// A picture made in memory ahead of its file's step, and what it was made from.
struct TMadePicture {
  TImageJob Job;
  TFileIdentity Before;  // the file as the work read it
  TRewrittenPicture Result;
  std::unique_ptr<TPictureHolder> Probe;  // the resize's probe, holding the file read
  bool Used = false;  // set by the step that took it
};

// The step's image work alone, ahead of its turn: reads the entry's file once and makes
// in memory what the step under plan would write, the operation run through hooks.
// Writes nothing; raises the operation's error.
TMadePicture MakeAhead(const TRunPlan& plan, const std::string& path, TFileStepHooks& hooks);

// Works on the entry at path: nothing when it fails the file test; else the backup
// (when planned; a copy that cannot be made raises before the picture is touched), then
// the resize through probe (null: a probe of the step's own) and the caption, made in
// memory, and one replace of the picture. The picture must stay the file it was when the
// step began, backup included, or EFileChangedError keeps the newer file. Raises the
// error of the part that failed; the picture is then byte for byte as before the step.
// With made, the picture made ahead for this entry is taken instead of being made again
// (probe then takes made's probe, as if it had read the file), when it was made with
// the image job plan gives this file, from the file as it is when the step begins;
// otherwise it is made
// afresh and made is left unused.
// With an output folder the picture is only read, no backup is made, and the result is
// a new file at ResultPath (an existing one is replaced only with Overwrite, and never
// when it is the picture itself); a caption's date that cannot be had raises before
// anything is written. A conversion entry is handled the same way (read only, a new
// file at ResultPath, no backup), and written even when nothing is to be done to it.
TFileOutcome ProcessFile(const TRunPlan& plan, const std::string& path, TPictureHolder* probe,
                         TFileStepHooks& hooks, TMadePicture* made = nullptr);
