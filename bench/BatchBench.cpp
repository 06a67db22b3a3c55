// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Measures quorvel-batch as whole processes, the way a script runs it: -j 1 against -j
// with every processor over the same pictures (resize to 800 x 600 and a caption), and
// -j 1 against the bare libjpeg work of imaging_bench (--bare-files) as a process of its
// own. The three runs of a round go in a rotating order over fresh copies of the same
// pictures; the copying is not timed. Prints each round and the medians.
// With --option-costs it measures instead what each option of a result's kind costs: the
// same -j 1 run with and without it, over pictures that carry camera metadata.
// With --caption-costs it measures what a caption costs: caption-only runs over all the
// pictures (time per file, -j 1 and -j N), then single processes on one picture, the
// way GNU parallel or a file manager starts one per file: a caption, a resize to
// 640 x 480, and nothing to do (the start and the file test alone).

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// exiv2 0.27 hands its images out as std::auto_ptr (Image::AutoPtr), which the
// standard library marks deprecated; its interface offers no other type to take them in.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include "BenchProcess.h"
#include "Bitmap.h"
#include "JPEGImage.h"

extern char** environ;

namespace {

struct TOptions {
  int Pictures = 24;
  int Width = 4000;
  int Height = 3000;
  int Rounds = 5;
  unsigned Jobs = 0;  // 0: every processor
  std::string Folder;
  std::string Program;  // quorvel-batch
  std::string Bare;     // imaging_bench
  bool MakeOnly = false;  // only the pictures, in FOLDER/originals (window_bench uses them)
  bool OptionCosts = false;  // each option's run against the same run without it
  bool CaptionCosts = false;  // caption-only runs, and single processes with and without a caption
  int Starts = 101;           // single processes of each kind, for --caption-costs
};

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: batch_bench [--pictures N] [--size WxH] [--rounds N] [--jobs N] [--folder DIR]\n"
               "                   [--program PATH] [--bare PATH]\n"
               "       batch_bench --make-only --folder DIR [--pictures N] [--size WxH]\n"
               "       batch_bench --option-costs [--pictures N] [--size WxH] [--rounds N] [--folder DIR]\n"
               "       batch_bench --caption-costs [--pictures N] [--size WxH] [--rounds N] [--starts N]\n"
               "                   [--jobs N] [--folder DIR]\n");
  std::exit(2);
}

TOptions ParseOptions(int argc, char** argv) {
  TOptions options;
  const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe").parent_path();
  options.Program = (self.parent_path() / "quorvel-batch").string();
  options.Bare = (self / "imaging_bench").string();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--make-only" || arg == "--option-costs" || arg == "--caption-costs") {
      (arg == "--make-only" ? options.MakeOnly : arg == "--option-costs" ? options.OptionCosts : options.CaptionCosts) =
          true;
      continue;
    }
    if (i + 1 >= argc) Usage();
    const char* value = argv[++i];
    if (arg == "--pictures") options.Pictures = std::atoi(value);
    else if (arg == "--rounds") options.Rounds = std::atoi(value);
    else if (arg == "--starts") options.Starts = std::atoi(value);
    else if (arg == "--jobs") options.Jobs = static_cast<unsigned>(std::atoi(value));
    else if (arg == "--size") {
      if (std::sscanf(value, "%dx%d", &options.Width, &options.Height) != 2) Usage();
    } else if (arg == "--folder") options.Folder = value;
    else if (arg == "--program") options.Program = value;
    else if (arg == "--bare") options.Bare = value;
    else Usage();
  }
  if (options.Pictures < 1 || options.Rounds < 1 || options.Starts < 1 ||
      (options.MakeOnly && options.Folder.empty())) {
    Usage();
  }
  return options;
}

// Photo-like: light falling across, bands with edges, and grain, so that it compresses
// about as a camera picture does.
void MakePicture(const std::string& path, int width, int height, unsigned seed) {
  TBitmap raster;
  raster.SetSize(width, height);
  uint32_t noise = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = raster.MutableScanLine(y);
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const int grain = static_cast<int>(noise >> 27) - 16;
      const int band = ((x / 89 + y / 53 + static_cast<int>(seed)) % 6) * 18;
      row[3 * x] = static_cast<uint8_t>(std::clamp(x * 190 / width + band + grain, 0, 255));
      row[3 * x + 1] = static_cast<uint8_t>(std::clamp(y * 170 / height + 50 + grain, 0, 255));
      row[3 * x + 2] = static_cast<uint8_t>(std::clamp(150 - band + grain, 0, 255));
    }
  }
  TJPEGImage image;
  image.AssignRaster(std::move(raster));
  image.Quality = 88;
  image.SaveFile(path);
}

// What a camera writes besides the picture: EXIF with dates, exposure, GPS and a
// thumbnail, XMP and IPTC, so that --keep-metadata and --date-from have work to do.
void AddCameraMetadata(const std::string& path, const std::vector<unsigned char>& thumbnail) {
  Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path, false);
  image->readMetadata();
  Exiv2::ExifData& exif = image->exifData();
  exif["Exif.Image.Make"] = "Benchmark Camera";
  exif["Exif.Image.Model"] = "BC-1";
  exif["Exif.Image.Orientation"] = uint16_t(1);
  exif["Exif.Photo.DateTimeOriginal"] = "2021:07:04 10:30:00";
  exif["Exif.Photo.DateTimeDigitized"] = "2021:07:04 10:30:00";
  exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
  exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
  exif["Exif.Photo.PixelXDimension"] = uint32_t(4000);
  exif["Exif.Photo.PixelYDimension"] = uint32_t(3000);
  exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
  exif["Exif.GPSInfo.GPSLatitude"] = "52/1 31/1 12/1";
  exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
  exif["Exif.GPSInfo.GPSLongitude"] = "13/1 24/1 0/1";
  Exiv2::ExifThumb(exif).setJpegThumbnail(thumbnail.data(), static_cast<long>(thumbnail.size()));
  image->xmpData()["Xmp.dc.title"] = "lang=x-default Benchmark";
  image->xmpData()["Xmp.exif.GPSLatitude"] = "52,31.2N";
  image->iptcData()["Iptc.Application2.City"] = "Berlin";
  image->writeMetadata();
}

// Each option's -j 1 run against the same run without it, in alternating order over
// fresh copies; an output folder is emptied (or, for --overwrite, filled) untimed.
int RunOptionCosts(const TOptions& options, const std::string& folder, const std::vector<std::string>& names) {
  TJPEGImage thumbnail;
  {
    TBitmap small;
    small.SetSize(160, 120);
    thumbnail.AssignRaster(std::move(small));
    thumbnail.Encode();
  }
  for (const std::string& name : names) AddCameraMetadata(folder + "/originals/" + name, thumbnail.EncodedBytes());
  const std::string out = folder + "/out";
  struct TCase {
    const char* Name;
    std::vector<std::string> Base, Option;
    bool FilledOutput = false;
  };
  const std::vector<TCase> cases = {
      {"--keep-metadata", {}, {"--keep-metadata"}},
      {"--keep-metadata --keep-gps", {}, {"--keep-metadata", "--keep-gps"}},
      {"--date-from taken", {"--date", "DD.MM.yyyy"}, {"--date", "DD.MM.yyyy", "--date-from", "taken"}},
      {"--quality 60 --caption-quality 90", {}, {"--quality", "60", "--caption-quality", "90"}},
      {"--output-dir", {}, {"--output-dir", out}},
      {"--output-dir --overwrite", {}, {"--output-dir", out, "--overwrite"}, true},
  };
  auto command = [&](const std::vector<std::string>& extra) {
    std::vector<std::string> full = {options.Program, "--no-settings", "--quiet", "--size", "medium",
                                     "--caption", "Benchmark caption", "-j", "1"};
    full.insert(full.end(), extra.begin(), extra.end());
    for (const std::string& name : names) full.push_back(folder + "/work/" + name);
    return full;
  };
  auto fresh = [&](bool filledOutput) {
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    for (const std::string& name : names) {
      std::filesystem::copy_file(folder + "/originals/" + name, folder + "/work/" + name,
                                 std::filesystem::copy_options::overwrite_existing);
      if (filledOutput) std::filesystem::copy_file(folder + "/originals/" + name, out + "/" + name);
    }
  };
  std::printf("%-36s %10s %10s %8s\n", "option", "without", "with", "ratio");
  for (const TCase& c : cases) {
    std::vector<double> without, with, ratios;
    for (int round = 0; round < options.Rounds; ++round) {
      double measured[2] = {0, 0};
      for (int turn = 0; turn < 2; ++turn) {
        const int which = (turn + round) % 2;
        fresh(c.FilledOutput);
        measured[which] = TimedRun(command(which ? c.Option : c.Base)).Wall;
      }
      without.push_back(measured[0]);
      with.push_back(measured[1]);
      ratios.push_back(measured[1] / measured[0]);
    }
    std::printf("%-36s %9.3fs %9.3fs %8.3f (rounds %.3f to %.3f; goal <= 1.05)\n", c.Name, Median(without),
                Median(with), Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    std::fflush(stdout);
  }
  return 0;
}

// Caption-only runs over every picture, -j 1 and -j N alternating, then single
// processes on the first picture, the three kinds in rotating order.
int RunCaptionCosts(const TOptions& options, unsigned jobs, const std::string& folder,
                    const std::vector<std::string>& names) {
  const std::vector<std::string> caption = {"--caption", "12/31/99 Benchmark caption"};
  auto command = [&](const std::vector<std::string>& extra, size_t files) {
    std::vector<std::string> full = {options.Program, "--no-settings", "--quiet"};
    full.insert(full.end(), extra.begin(), extra.end());
    for (size_t i = 0; i < files; ++i) full.push_back(folder + "/work/" + names[i]);
    return full;
  };
  auto fresh = [&](size_t files) {
    for (size_t i = 0; i < files; ++i) {
      std::filesystem::copy_file(folder + "/originals/" + names[i], folder + "/work/" + names[i],
                                 std::filesystem::copy_options::overwrite_existing);
    }
  };
  const double files = static_cast<double>(names.size());
  // Wall and processor time per file, at -j 1 and at -j N.
  std::vector<double> wall[2], processor[2];
  for (int round = 0; round < options.Rounds; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      const int which = (turn + round) % 2;
      std::vector<std::string> extra = caption;
      extra.insert(extra.end(), {"-j", which ? std::to_string(jobs) : "1"});
      fresh(names.size());
      const TTimes times = TimedRun(command(extra, names.size()));
      wall[which].push_back(times.Wall * 1000 / files);
      processor[which].push_back(times.Processor * 1000 / files);
    }
    std::printf("round %d: caption only, per file: -j 1 %.2f ms (processor %.2f ms), -j %u %.2f ms (processor %.2f ms)\n",
                round + 1, wall[0].back(), processor[0].back(), jobs, wall[1].back(), processor[1].back());
    std::fflush(stdout);
  }
  std::printf("median over %d rounds of %d pictures of %d x %d, caption only, per file: -j 1 %.2f ms (processor "
              "%.2f ms), -j %u %.2f ms (processor %.2f ms)\n",
              options.Rounds, options.Pictures, options.Width, options.Height, Median(wall[0]), Median(processor[0]),
              jobs, Median(wall[1]), Median(processor[1]));

  const char* const labels[] = {"caption", "resize to 640 x 480", "nothing to do"};
  const std::vector<std::vector<std::string>> singles = {caption, {"--size", "small"}, {}};
  std::vector<double> started[3];
  for (int run = 0; run < options.Starts; ++run) {
    for (int turn = 0; turn < 3; ++turn) {
      const int which = (turn + run) % 3;
      fresh(1);
      started[which].push_back(TimedRun(command(singles[static_cast<size_t>(which)], 1)).Wall * 1000);
    }
  }
  for (int which = 0; which < 3; ++which) {
    const std::vector<double>& times = started[which];
    std::printf("one process, one picture, %-20s median %.2f ms (%.2f to %.2f over %d runs)\n", labels[which],
                Median(times), *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()), options.Starts);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const TOptions options = ParseOptions(argc, argv);
  const unsigned jobs = options.Jobs ? options.Jobs : std::max(1u, std::thread::hardware_concurrency());
  std::string folder = options.Folder;
  const bool ownFolder = folder.empty();
  if (ownFolder) {
    std::string pattern = (std::filesystem::temp_directory_path() / "batch-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    folder = pattern;
  }
  std::filesystem::create_directories(folder + "/originals");
  std::filesystem::create_directories(folder + "/work");
  std::printf("making %d pictures of %d x %d in %s\n", options.Pictures, options.Width, options.Height,
              folder.c_str());
  std::fflush(stdout);
  std::vector<std::string> names;
  for (int i = 0; i < options.Pictures; ++i) {
    names.push_back("p" + std::to_string(i) + ".jpg");
    MakePicture(folder + "/originals/" + names.back(), options.Width, options.Height, static_cast<unsigned>(i));
  }
  if (options.MakeOnly) return 0;
  if (options.OptionCosts || options.CaptionCosts) {
    const int status = options.OptionCosts ? RunOptionCosts(options, folder, names)
                                           : RunCaptionCosts(options, jobs, folder, names);
    if (ownFolder) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
    return status;
  }

  auto command = [&](const std::vector<std::string>& head) {
    std::vector<std::string> full = head;
    for (const std::string& name : names) full.push_back(folder + "/work/" + name);
    return full;
  };
  const std::vector<std::string> batchHead = {options.Program, "--no-settings", "--quiet", "--size", "medium",
                                              "--caption", "12/31/99 Benchmark caption", "-j"};
  const std::vector<std::vector<std::string>> commands = {
      command([&] { auto c = batchHead; c.push_back("1"); return c; }()),
      command([&] { auto c = batchHead; c.push_back(std::to_string(jobs)); return c; }()),
      command({options.Bare, "--bare-files"}),
  };
  const char* const labels[] = {"-j 1", "-j N", "bare"};

  std::vector<double> times[3], speedups, bareRatios, bareProcessorRatios;
  for (int round = 0; round < options.Rounds; ++round) {
    TTimes measured[3];
    for (int turn = 0; turn < 3; ++turn) {
      const int which = (turn + round) % 3;
      for (const std::string& name : names) {
        std::filesystem::copy_file(folder + "/originals/" + name, folder + "/work/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
      }
      measured[which] = TimedRun(commands[static_cast<size_t>(which)]);
      times[which].push_back(measured[which].Wall);
    }
    speedups.push_back(measured[0].Wall / measured[1].Wall);
    bareRatios.push_back(measured[0].Wall / measured[2].Wall);
    bareProcessorRatios.push_back(measured[0].Processor / measured[2].Processor);
    std::printf("round %d: %s %.3f s, -j %u %.3f s, %s %.3f s; speed-up %.3f, -j 1 / bare %.3f (processor time %.3f)\n",
                round + 1, labels[0], measured[0].Wall, jobs, measured[1].Wall, labels[2], measured[2].Wall,
                speedups.back(), bareRatios.back(), bareProcessorRatios.back());
    std::fflush(stdout);
  }
  std::printf("median over %d rounds of %d pictures: -j 1 %.3f s, -j %u %.3f s, bare %.3f s\n", options.Rounds,
              options.Pictures, Median(times[0]), jobs, Median(times[1]), Median(times[2]));
  std::printf("speed-up of -j %u: %.3f (goal >= 1.8 on 2 processors); -j 1 per picture / bare: %.3f (goal <= 1.10), "
              "in processor time %.3f\n",
              jobs, Median(speedups), Median(bareRatios), Median(bareProcessorRatios));
  if (ownFolder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  return 0;
}
