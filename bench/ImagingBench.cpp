// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Measures what a resize followed by a caption costs against the floor for the same
// job, a streaming program written directly against libjpeg: read the file, decode its
// rows in order while skipping the rows that the target does not take, stretch by
// nearest neighbour, encode at 60, then decode that row by row and encode each row at 90,
// one plain write. Both run interleaved over the same pictures; each job runs in a child
// process so that its peak memory is its own. Prints the median time ratio over the
// rounds and the peak memory of each.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "FileUtils.h"
#include "SafeWrite.h"
#include "ImageOps.h"
#include "Picture.h"
#include "TextStamp.h"

namespace {

// Defaults of a run, overwritten one by one by ParseOptions. An empty Folder makes main create a
// temporary folder, which it removes at the end.
struct TOptions {
  int Pictures = 12;
  int Width = 4000;
  int Height = 3000;
  int Rounds = 7;
  int TargetWidth = 800;
  int TargetHeight = 600;
  int FontSize = 14;
  bool Smooth = false;    // no grain: a picture of few bytes per pixel
  int LumaH = 2, LumaV = 2;  // the luma's sampling factors, chroma 1 x 1 (4:2:0 by default)
  bool EngineOnly = false;
  std::string Folder;
};

// Does not return: it exits with status 2, so the callers carry on without a return of their own.
void Usage() {
  std::fprintf(stderr,
               "usage: imaging_bench [--pictures N] [--size WxH] [--rounds N] [--target WxH] [--folder DIR]\n"
               "                     [--smooth] [--engine-only] [--luma HxV]\n"
               "defaults: 12 pictures of 4000x3000, 7 rounds, target 800x600, a fresh folder in /tmp\n"
               "--smooth makes pictures without grain (a few bytes per thousand pixels);\n"
               "--engine-only runs only the operations, for their peak memory;\n"
               "--luma samples the pictures' luma H x V (1 to 4 each, chroma 1 x 1; 2x2 is 4:2:0)\n");
  std::exit(2);
}

// Succeeds only when both numbers are read: "800x600" gives 2 conversions, "800" gives 1. A failed
// parse may already have changed width, so callers must not go on with the values.
bool ParseSize(const char* text, int& width, int& height) { return std::sscanf(text, "%dx%d", &width, &height) == 2; }

TOptions ParseOptions(int argc, char** argv) {
  TOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The two switches take no value, so they are handled before the step below consumes the next
    // argument as one.
    if (arg == "--smooth" || arg == "--engine-only") {
      (arg == "--smooth" ? options.Smooth : options.EngineOnly) = true;
      continue;
    }
    if (i + 1 >= argc) Usage();
    const char* value = argv[++i];
    if (arg == "--pictures") {
      // atoi gives 0 for text without a number, which the check after the loop turns into the
      // usage message.
      options.Pictures = std::atoi(value);
    } else if (arg == "--rounds") {
      options.Rounds = std::atoi(value);
    } else if (arg == "--size") {
      if (!ParseSize(value, options.Width, options.Height)) Usage();
    } else if (arg == "--target") {
      if (!ParseSize(value, options.TargetWidth, options.TargetHeight)) Usage();
    } else if (arg == "--luma") {
      if (!ParseSize(value, options.LumaH, options.LumaV)) Usage();
      // JPEG allows sampling factors from 1 to 4 only.
      if (options.LumaH < 1 || options.LumaH > 4 || options.LumaV < 1 || options.LumaV > 4) Usage();
    } else if (arg == "--folder") {
      options.Folder = value;
    } else {
      Usage();
    }
  }
  if (options.Pictures < 1 || options.Rounds < 1 || options.Width < 1 || options.Height < 1) Usage();
  return options;
}

// --- The streaming floor ----------------------------------------------------------

struct TDecoder {
  jpeg_decompress_struct Info;
  jpeg_error_mgr Error;

  TDecoder(const unsigned char* data, size_t size) {
    // The standard error manager ends the process on a fatal error; in a child of RunMeasured the
    // parent then receives no measure and stops the benchmark.
    Info.err = jpeg_std_error(&Error);
    jpeg_create_decompress(&Info);
    jpeg_mem_src(&Info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&Info, TRUE);
    // These settings belong between the header, which resets them to defaults, and the start,
    // which fixes them for the whole decode.
    Info.dct_method = JDCT_FLOAT;
    Info.do_fancy_upsampling = TRUE;
    Info.do_block_smoothing = TRUE;
    jpeg_start_decompress(&Info);
  }
  ~TDecoder() { jpeg_destroy_decompress(&Info); }
  void Read(unsigned char* row) { jpeg_read_scanlines(&Info, &row, 1); }
  void SkipTo(JDIMENSION row) {
    // output_scanline is the next row to come out. After row 5 was read it is 6, so going to row
    // 10 skips 4 rows; a row already passed cannot be reached again.
    if (row > Info.output_scanline) jpeg_skip_scanlines(&Info, row - Info.output_scanline);
  }
  void Finish() {
    // The library refuses to finish while rows are still unread, so the tail is skipped first.
    SkipTo(Info.output_height);
    jpeg_finish_decompress(&Info);
  }
};

// One encode into memory the library allocates. Buffer and Size describe the finished picture only
// after Finish, which must follow exactly the declared number of rows.
struct TEncoder {
  jpeg_compress_struct Info;
  jpeg_error_mgr Error;
  unsigned char* Buffer = nullptr;
  unsigned long Size = 0;

  TEncoder(int width, int height, int quality) {
    Info.err = jpeg_std_error(&Error);
    jpeg_create_compress(&Info);
    jpeg_mem_dest(&Info, &Buffer, &Size);
    Info.image_width = static_cast<JDIMENSION>(width);
    Info.image_height = static_cast<JDIMENSION>(height);
    Info.input_components = 3;
    Info.in_color_space = JCS_RGB;
    // Needs in_color_space set already, and resets the other parameters, so quality and the DCT
    // method come after it.
    jpeg_set_defaults(&Info);
    jpeg_set_quality(&Info, quality, TRUE);
    Info.dct_method = JDCT_FLOAT;
    jpeg_start_compress(&Info, TRUE);
  }
  ~TEncoder() {
    jpeg_destroy_compress(&Info);
    // The memory destination allocates with malloc and leaves the release to the caller;
    // destroying Info does not free it.
    std::free(Buffer);
  }
  void Write(const unsigned char* row) {
    // The library's row type is not const, though compression only reads the row.
    JSAMPROW pointer = const_cast<unsigned char*>(row);
    jpeg_write_scanlines(&Info, &pointer, 1);
  }
  std::vector<unsigned char> Finish() {
    jpeg_finish_compress(&Info);
    // Copied out because the destructor frees Buffer.
    return std::vector<unsigned char>(Buffer, Buffer + Size);
  }
};

void BareJob(const std::string& path, int targetWidth, int targetHeight) {
  // Lives outside the block so that the file bytes, the first decoder, the raster and the first
  // encoder are all released before the second pass, which keeps them out of its peak memory.
  std::vector<unsigned char> resized;
  {
    const std::vector<unsigned char> file = ReadFileBytes(path);
    TDecoder source(file.data(), file.size());
    const int width = static_cast<int>(source.Info.output_width), height = static_cast<int>(source.Info.output_height);
    // The target is given for a landscape picture; a portrait one takes it turned, so 800 x 600
    // becomes 600 x 800.
    if (height > width) std::swap(targetWidth, targetHeight);
    std::vector<unsigned char> target(static_cast<size_t>(targetWidth) * targetHeight * 3);
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    // Byte offset of the source pixel for each target column, worked out once for all rows. From
    // 4000 to 800 wide, column 1 takes pixel 5, at offset 15.
    std::vector<size_t> column(static_cast<size_t>(targetWidth));
    for (int x = 0; x < targetWidth; ++x) column[x] = static_cast<size_t>(int64_t{x} * width / targetWidth) * 3;
    // No source row is -1, so the first target row is always decoded and the copy below never
    // reaches before the start of target.
    int64_t lastRow = -1;
    for (int y = 0; y < targetHeight; ++y) {
      unsigned char* out = target.data() + static_cast<size_t>(y) * targetWidth * 3;
      // Grows or stays the same with y, as a forward-only decoder needs. From 3000 to 600 rows, y
      // = 1 takes row 5; from 300 to 600, y = 0 and y = 1 both take row 0.
      const int64_t sourceRow = int64_t{y} * height / targetHeight;
      // When enlarging, the row has already left the decoder, so the target row above is repeated
      // instead.
      if (sourceRow == lastRow) {
        std::memcpy(out, out - static_cast<size_t>(targetWidth) * 3, static_cast<size_t>(targetWidth) * 3);
        continue;
      }
      source.SkipTo(static_cast<JDIMENSION>(sourceRow));
      source.Read(row.data());
      for (int x = 0; x < targetWidth; ++x, out += 3) std::memcpy(out, row.data() + column[x], 3);
      lastRow = sourceRow;
    }
    source.Finish();
    TEncoder encoder(targetWidth, targetHeight, 60);
    for (int y = 0; y < targetHeight; ++y) encoder.Write(target.data() + static_cast<size_t>(y) * targetWidth * 3);
    resized = encoder.Finish();
  }
  TDecoder again(resized.data(), resized.size());
  TEncoder encoder(static_cast<int>(again.Info.output_width), static_cast<int>(again.Info.output_height), 90);
  std::vector<unsigned char> row(static_cast<size_t>(again.Info.output_width) * 3);
  // Each Read advances output_scanline, so one row at a time is held between the decoder and the
  // encoder.
  while (again.Info.output_scanline < again.Info.output_height) {
    again.Read(row.data());
    encoder.Write(row.data());
  }
  again.Finish();
  const std::vector<unsigned char> result = encoder.Finish();
  // Without O_CREAT the file must already exist; it is emptied and written over in place.
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  // A short write counts as a failure too. Aborting a measured child shows in the parent as an
  // exit by signal.
  if (fd < 0 || write(fd, result.data(), result.size()) != static_cast<ssize_t>(result.size())) std::abort();
  close(fd);
}

// What a run does to a file: resize and caption made in memory, the file replaced once.
void EngineJob(const std::string& path, int targetWidth, int targetHeight, int fontSize) {
  TPictureHolder image1(105, 33);
  TImageJob job;
  job.Resize = true;
  job.Width = targetWidth;
  job.Height = targetHeight;
  job.Caption = true;
  job.Text = "12/31/99 Benchmark caption";
  job.FontSize = fontSize;
  WriteRewrittenPicture(path, RewritePicture(&image1, path, job));
}

// --- Measuring --------------------------------------------------------------------

uint64_t StatusKilobytes(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t keyLength = std::strlen(key);
  while (std::getline(in, line)) {
    if (line.compare(0, keyLength, key) == 0) return std::strtoull(line.c_str() + keyLength + 1, nullptr, 10);
  }
  return 0;
}

// Sent through a pipe as raw bytes between parent and child, so it must stay free of pointers and
// owning members.
struct TMeasure {
  double Seconds = 0;
  uint64_t PeakBytes = 0;  // above what the process held when the job began
};

// Runs job in a child process; the parent's memory never mixes with the job's.
template <typename TJob>
TMeasure RunMeasured(TJob job) {
  int channel[2];
  if (pipe(channel) != 0) std::abort();
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    // The temporary stream closes at the end of this statement, so the reset has reached the
    // kernel before the start value is read.
    std::ofstream("/proc/self/clear_refs") << "5";  // peak RSS starts again from now
    const uint64_t startKb = StatusKilobytes("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    try {
      job();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "job failed: %s\n", e.what());
      status = 1;
    }
    TMeasure measure;
    measure.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const uint64_t peakKb = StatusKilobytes("VmHWM:");
    // The comparison keeps the unsigned subtraction from wrapping. A start of 20480 kB and a peak
    // of 30720 kB give 10240 kB, or 10485760 bytes.
    measure.PeakBytes = (peakKb > startKb ? peakKb - startKb : 0) * 1024;
    if (write(channel[1], &measure, sizeof measure) != sizeof measure) status = 1;
    // Leaves without running exit handlers or flushing the stdio buffers inherited from the
    // parent, whose pending output would otherwise be printed twice.
    _exit(status);
  }
  // With the parent's write end closed, a child that dies without writing ends the read below with
  // zero bytes instead of blocking it for good.
  close(channel[1]);
  TMeasure measure;
  const bool got = read(channel[0], &measure, sizeof measure) == sizeof measure;
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // The measure counts only if it arrived whole and the child exited normally with 0; one lost job
  // ends the whole benchmark, since its round would no longer compare equal work.
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "a job failed\n");
    std::exit(1);
  }
  return measure;
}

// A photo-like picture: smooth light, edges and fine texture, so that it compresses
// about as a camera picture does.
void MakePicture(const std::string& path, int width, int height, unsigned seed, bool smooth, int lumaH, int lumaV) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) std::abort();
  jpeg_stdio_dest(&info, out);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 88, TRUE);
  // Set after the defaults, which choose YCbCr with their own sampling for RGB input; component 0
  // is the luma.
  info.comp_info[0].h_samp_factor = lumaH;
  info.comp_info[0].v_samp_factor = lumaV;
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
  // Depends on the seed alone, so the same options make the same pictures in every run.
  uint32_t noise = seed * 2654435761u + 1;
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      // The top five bits give 0 to 31, hence grain from -16 to 15. The low bits of such a
      // generator repeat after short periods.
      const int grain = smooth ? 0 : static_cast<int>(noise >> 27) - 16;
      // Blocks of 97 x 61 pixels step through five levels, 0 to 80. With seed 0, the pixel at x =
      // 100, y = 0 lies in block 1 and gets 20.
      const int band = smooth ? 0 : ((x / 97 + y / 61 + static_cast<int>(seed)) % 5) * 20;
      unsigned char* p = row.data() + static_cast<size_t>(x) * 3;
      // The ramp reaches 199, so with band 80 and grain 15 the sum can be 294; unclamped, the cast
      // would wrap it to 38.
      p[0] = static_cast<unsigned char>(std::clamp(x * 200 / width + band + grain, 0, 255));
      p[1] = static_cast<unsigned char>(std::clamp(y * 180 / height + 40 + grain, 0, 255));
      p[2] = static_cast<unsigned char>(std::clamp(160 - band + grain, 0, 255));
    }
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&info, &pointer, 1);
  }
  // Writes the last buffered data to out, so it must come before fclose.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(out);
}

// Takes a copy because it sorts, and needs at least one value. 1.0, 1.2, 1.1 give 1.1; an even
// count gives the mean of the middle two.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void CopyFile(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace

int main(int argc, char** argv) {
  // The bare work alone over the files given, in one process of its own: the batch
  // benchmark (BatchBench.cpp) sets quorvel-batch against it.
  if (argc > 1 && std::string(argv[1]) == "--bare-files") {
    // No child processes and no measuring here: the files are rewritten in place, one after
    // another, with the default target.
    for (int i = 2; i < argc; ++i) BareJob(argv[i], 800, 600);
    return 0;
  }
  const TOptions options = ParseOptions(argc, argv);
  std::string folder = options.Folder;
  bool ownFolder = false;
  if (folder.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "imaging-bench-XXXXXX").string();
    // Replaces the X's in pattern with the name of the folder it made.
    if (!mkdtemp(pattern.data())) return 1;
    folder = pattern;
    ownFolder = true;
  }
  folder += "/";

  std::printf("making %d pictures of %d x %d in %s\n", options.Pictures, options.Width, options.Height, folder.c_str());
  std::vector<std::string> originals;
  uint64_t largestFile = 0;
  for (int i = 0; i < options.Pictures; ++i) {
    originals.push_back(folder + "original-" + std::to_string(i) + ".jpg");
    MakePicture(originals.back(), options.Width, options.Height, static_cast<unsigned>(i), options.Smooth,
                options.LumaH, options.LumaV);
    largestFile = std::max<uint64_t>(largestFile, std::filesystem::file_size(originals.back()));
  }
  const std::string work = folder + "work.jpg";
  // Font look-up happens once per program; children inherit it, as the app keeps it.
  MeasureText("x", "Terminal", options.FontSize, 96);

  std::vector<double> ratios, engineTimes, bareTimes;
  uint64_t enginePeak = 0, barePeak = 0;
  for (int round = 0; round < options.Rounds; ++round) {
    double engineSeconds = 0, bareSeconds = 0;
    for (int i = 0; i < options.Pictures; ++i) {
      // Alternate which goes first, so that neither always meets a warmer cache.
      for (int turn = 0; turn < (options.EngineOnly ? 1 : 2); ++turn) {
        // In round 0, picture 0 runs the engine first and picture 1 the bare job first; round 1
        // reverses both. With engine-only there is a single turn, and it is the engine's.
        const bool engine = options.EngineOnly || (turn == 0) == ((round + i) % 2 == 0);
        // Each job overwrites its file, so each starts from a fresh copy, made outside the timed
        // part.
        CopyFile(originals[static_cast<size_t>(i)], work);
        if (engine) {
          const TMeasure m = RunMeasured([&] { EngineJob(work, options.TargetWidth, options.TargetHeight, options.FontSize); });
          engineSeconds += m.Seconds;
          // Times add up over a round, but the peak is the largest of any single job in the whole
          // run.
          enginePeak = std::max(enginePeak, m.PeakBytes);
        } else {
          const TMeasure m = RunMeasured([&] { BareJob(work, options.TargetWidth, options.TargetHeight); });
          bareSeconds += m.Seconds;
          barePeak = std::max(barePeak, m.PeakBytes);
        }
      }
    }
    engineTimes.push_back(engineSeconds);
    if (options.EngineOnly) {
      std::printf("round %d: engine %.3f s\n", round + 1, engineSeconds);
      continue;
    }
    // One ratio per round, taken from times measured close together; the final figure is the
    // median of these, not the ratio of the two medians.
    ratios.push_back(engineSeconds / bareSeconds);
    bareTimes.push_back(bareSeconds);
    std::printf("round %d: engine %.3f s, bare %.3f s, ratio %.3f\n", round + 1, engineSeconds, bareSeconds,
                engineSeconds / bareSeconds);
    std::fflush(stdout);
  }

  const double mib = 1024.0 * 1024.0;
  std::printf("largest picture file %.1f MiB\n", largestFile / mib);
  if (options.EngineOnly) {
    std::printf("median over %d rounds of %d pictures: engine %.3f s; peak memory above start %.1f MiB\n",
                options.Rounds, options.Pictures, Median(engineTimes), enginePeak / mib);
  } else {
    std::printf("median over %d rounds of %d pictures: engine %.3f s, streaming floor %.3f s, ratio %.3f "
                "(goal <= 1.10)\n",
                options.Rounds, options.Pictures, Median(engineTimes), Median(bareTimes), Median(ratios));
    std::printf("peak memory above start: engine %.1f MiB, streaming floor %.1f MiB\n", enginePeak / mib,
                barePeak / mib);
  }

  std::error_code ignored;
  // A folder named by the user is kept with its pictures; failure to remove our own does not
  // change the exit status.
  if (ownFolder) std::filesystem::remove_all(folder, ignored);
  return 0;
}
