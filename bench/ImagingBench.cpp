// Measures what ResizeImage followed by AddCaption costs against the codec work that the
// same job cannot avoid, written directly against libjpeg: read the file, decode the
// whole picture, stretch it, encode at 60, decode that, encode at 90, one plain write.
// Both run interleaved over the same pictures; each job runs in a child process so that
// its peak memory is its own. Prints the median time ratio over the rounds and the peak
// memory of each against the budget (one full-size raster, two copies of the file, the
// target raster).
//
// The bare program's large rasters get the same huge-page advice as the engine's by
// default, so the ratio shows the engine's own overhead rather than a difference in
// page-fault cost (which on a virtual machine dominates a fresh 36 MB raster).

#include <fcntl.h>
#include <sys/mman.h>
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
#include "ImageOps.h"
#include "Picture.h"
#include "TextStamp.h"

namespace {

struct TOptions {
  int Pictures = 12;
  int Width = 4000;
  int Height = 3000;
  int Rounds = 7;
  int TargetWidth = 800;
  int TargetHeight = 600;
  int FontSize = 14;
  bool BareHugePages = true;
  std::string Folder;
};

void Usage() {
  std::fprintf(stderr,
               "usage: imaging_bench [--pictures N] [--size WxH] [--rounds N] [--target WxH] [--folder DIR]\n"
               "                     [--bare-plain-malloc]\n"
               "defaults: 12 pictures of 4000x3000, 7 rounds, target 800x600, a fresh folder in /tmp\n"
               "the bare program's rasters get the engine's huge-page advice, so that the ratio is the\n"
               "engine's own overhead; --bare-plain-malloc gives them plain malloc instead\n");
  std::exit(2);
}

bool ParseSize(const char* text, int& width, int& height) { return std::sscanf(text, "%dx%d", &width, &height) == 2; }

TOptions ParseOptions(int argc, char** argv) {
  TOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--bare-plain-malloc") {
      options.BareHugePages = false;
      continue;
    }
    if (i + 1 >= argc) Usage();
    const char* value = argv[++i];
    if (arg == "--pictures") {
      options.Pictures = std::atoi(value);
    } else if (arg == "--rounds") {
      options.Rounds = std::atoi(value);
    } else if (arg == "--size") {
      if (!ParseSize(value, options.Width, options.Height)) Usage();
    } else if (arg == "--target") {
      if (!ParseSize(value, options.TargetWidth, options.TargetHeight)) Usage();
    } else if (arg == "--folder") {
      options.Folder = value;
    } else {
      Usage();
    }
  }
  if (options.Pictures < 1 || options.Rounds < 1 || options.Width < 1 || options.Height < 1) Usage();
  return options;
}

// --- The bare codec work ----------------------------------------------------------

bool GBareHugePages = true;

struct TFree {
  void operator()(unsigned char* p) const { std::free(p); }
};

// RGB rows; not value-initialised: the decoder writes every byte.
struct TRaster {
  int Width = 0, Height = 0;
  std::unique_ptr<unsigned char, TFree> Pixels;

  void Allocate(int width, int height) {
    Width = width;
    Height = height;
    const size_t bytes = static_cast<size_t>(width) * height * 3;
    const size_t hugePage = size_t{2} << 20;
    if (GBareHugePages && bytes >= 2 * hugePage) {
      const size_t reserved = (bytes + hugePage - 1) / hugePage * hugePage;
      Pixels.reset(static_cast<unsigned char*>(std::aligned_alloc(hugePage, reserved)));
      if (Pixels) madvise(Pixels.get(), reserved, MADV_HUGEPAGE);
    } else {
      Pixels.reset(static_cast<unsigned char*>(std::malloc(bytes)));
    }
    if (!Pixels) std::abort();
  }
};

TRaster DecodeBare(const unsigned char* data, size_t size) {
  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  info.dct_method = JDCT_FLOAT;
  info.do_fancy_upsampling = TRUE;
  info.do_block_smoothing = TRUE;
  jpeg_start_decompress(&info);
  TRaster raster;
  raster.Allocate(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
  const size_t rowBytes = static_cast<size_t>(raster.Width) * 3;
  unsigned char* base = raster.Pixels.get();
  JSAMPROW rows[16];
  while (info.output_scanline < info.output_height) {
    const JDIMENSION first = info.output_scanline;
    const JDIMENSION count = std::min<JDIMENSION>(16, info.output_height - first);
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = base + (first + i) * rowBytes;
    jpeg_read_scanlines(&info, rows, count);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return raster;
}

std::vector<unsigned char> EncodeBare(const unsigned char* pixels, int width, int height, int quality) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  info.dct_method = JDCT_FLOAT;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(pixels) + static_cast<size_t>(info.next_scanline) * width * 3;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<unsigned char> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

void BareJob(const std::string& path, int targetWidth, int targetHeight) {
  std::vector<unsigned char> file = ReadFileBytes(path);
  TRaster target;
  {
    const TRaster source = DecodeBare(file.data(), file.size());
    file = std::vector<unsigned char>();
    if (source.Height > source.Width) std::swap(targetWidth, targetHeight);
    target.Allocate(targetWidth, targetHeight);
    std::vector<size_t> column(static_cast<size_t>(targetWidth));
    for (int x = 0; x < targetWidth; ++x) column[x] = static_cast<size_t>(int64_t{x} * source.Width / targetWidth) * 3;
    for (int y = 0; y < targetHeight; ++y) {
      const unsigned char* in =
          source.Pixels.get() + static_cast<size_t>(int64_t{y} * source.Height / targetHeight) * source.Width * 3;
      unsigned char* out = target.Pixels.get() + static_cast<size_t>(y) * targetWidth * 3;
      for (int x = 0; x < targetWidth; ++x, out += 3) std::memcpy(out, in + column[x], 3);
    }
  }
  const std::vector<unsigned char> resized = EncodeBare(target.Pixels.get(), target.Width, target.Height, 60);
  const TRaster again = DecodeBare(resized.data(), resized.size());
  const std::vector<unsigned char> result = EncodeBare(again.Pixels.get(), again.Width, again.Height, 90);
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0 || write(fd, result.data(), result.size()) != static_cast<ssize_t>(result.size())) std::abort();
  close(fd);
}

void EngineJob(const std::string& path, int targetWidth, int targetHeight, int fontSize) {
  TPictureHolder image1(105, 33);
  ResizeImage(image1, path, targetWidth, targetHeight);
  AddCaption(path, "12/31/99 Benchmark caption", fontSize);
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
    measure.PeakBytes = (peakKb > startKb ? peakKb - startKb : 0) * 1024;
    if (write(channel[1], &measure, sizeof measure) != sizeof measure) status = 1;
    _exit(status);
  }
  close(channel[1]);
  TMeasure measure;
  const bool got = read(channel[0], &measure, sizeof measure) == sizeof measure;
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "a job failed\n");
    std::exit(1);
  }
  return measure;
}

// A photo-like picture: smooth light, edges and fine texture, so that it compresses
// about as a camera picture does.
void MakePicture(const std::string& path, int width, int height, unsigned seed) {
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
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
  uint32_t noise = seed * 2654435761u + 1;
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const int grain = static_cast<int>(noise >> 27) - 16;
      const int band = ((x / 97 + y / 61 + static_cast<int>(seed)) % 5) * 20;
      unsigned char* p = row.data() + static_cast<size_t>(x) * 3;
      p[0] = static_cast<unsigned char>(std::clamp(x * 200 / width + band + grain, 0, 255));
      p[1] = static_cast<unsigned char>(std::clamp(y * 180 / height + 40 + grain, 0, 255));
      p[2] = static_cast<unsigned char>(std::clamp(160 - band + grain, 0, 255));
    }
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&info, &pointer, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(out);
}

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
    for (int i = 2; i < argc; ++i) BareJob(argv[i], 800, 600);
    return 0;
  }
  const TOptions options = ParseOptions(argc, argv);
  GBareHugePages = options.BareHugePages;
  std::string folder = options.Folder;
  bool ownFolder = false;
  if (folder.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "imaging-bench-XXXXXX").string();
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
    MakePicture(originals.back(), options.Width, options.Height, static_cast<unsigned>(i));
    largestFile = std::max<uint64_t>(largestFile, std::filesystem::file_size(originals.back()));
  }
  const std::string work = folder + "work.jpg";
  // Font look-up happens once per program; children inherit it, as the app keeps it.
  MeasureText("x", "Terminal", options.FontSize, ScreenPixelsPerInch());

  std::vector<double> ratios, engineTimes, bareTimes;
  uint64_t enginePeak = 0, barePeak = 0;
  for (int round = 0; round < options.Rounds; ++round) {
    double engineSeconds = 0, bareSeconds = 0;
    for (int i = 0; i < options.Pictures; ++i) {
      // Alternate which goes first, so that neither always meets a warmer cache.
      for (int turn = 0; turn < 2; ++turn) {
        const bool engine = (turn == 0) == ((round + i) % 2 == 0);
        CopyFile(originals[static_cast<size_t>(i)], work);
        if (engine) {
          const TMeasure m = RunMeasured([&] { EngineJob(work, options.TargetWidth, options.TargetHeight, options.FontSize); });
          engineSeconds += m.Seconds;
          enginePeak = std::max(enginePeak, m.PeakBytes);
        } else {
          const TMeasure m = RunMeasured([&] { BareJob(work, options.TargetWidth, options.TargetHeight); });
          bareSeconds += m.Seconds;
          barePeak = std::max(barePeak, m.PeakBytes);
        }
      }
    }
    ratios.push_back(engineSeconds / bareSeconds);
    engineTimes.push_back(engineSeconds);
    bareTimes.push_back(bareSeconds);
    std::printf("round %d: engine %.3f s, bare %.3f s, ratio %.3f\n", round + 1, engineSeconds, bareSeconds,
                engineSeconds / bareSeconds);
    std::fflush(stdout);
  }

  const double mib = 1024.0 * 1024.0;
  const uint64_t budget = static_cast<uint64_t>(options.Width) * options.Height * 3 + 2 * largestFile +
                          static_cast<uint64_t>(options.TargetWidth) * options.TargetHeight * 3;
  std::printf("bare rasters: %s\n", options.BareHugePages ? "huge-page advice, as the engine" : "plain malloc");
  std::printf("median over %d rounds of %d pictures: engine %.3f s, bare %.3f s, ratio %.3f (goal <= 1.10)\n",
              options.Rounds, options.Pictures, Median(engineTimes), Median(bareTimes), Median(ratios));
  std::printf("peak memory above start: engine %.1f MiB, bare %.1f MiB; budget %.1f MiB "
              "(raster %.1f + 2 x file %.1f + target %.1f)\n",
              enginePeak / mib, barePeak / mib, budget / mib,
              static_cast<double>(options.Width) * options.Height * 3 / mib, largestFile / mib,
              static_cast<double>(options.TargetWidth) * options.TargetHeight * 3 / mib);

  std::error_code ignored;
  if (ownFolder) std::filesystem::remove_all(folder, ignored);
  return 0;
}
