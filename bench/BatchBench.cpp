// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Measures quorvel-batch as whole processes, the way a script runs it: -j 1 against -j
// with every processor over the same pictures (resize to 800 x 600 and a caption), and
// -j 1 against the bare libjpeg work of imaging_bench (--bare-files) as a process of its
// own. The three runs of a round go in a rotating order over fresh copies of the same
// pictures; the copying is not timed. Prints each round and the medians.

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
};

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: batch_bench [--pictures N] [--size WxH] [--rounds N] [--jobs N] [--folder DIR]\n"
               "                   [--program PATH] [--bare PATH]\n"
               "       batch_bench --make-only --folder DIR [--pictures N] [--size WxH]\n");
  std::exit(2);
}

TOptions ParseOptions(int argc, char** argv) {
  TOptions options;
  const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe").parent_path();
  options.Program = (self.parent_path() / "quorvel-batch").string();
  options.Bare = (self / "imaging_bench").string();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--make-only") {
      options.MakeOnly = true;
      continue;
    }
    if (i + 1 >= argc) Usage();
    const char* value = argv[++i];
    if (arg == "--pictures") options.Pictures = std::atoi(value);
    else if (arg == "--rounds") options.Rounds = std::atoi(value);
    else if (arg == "--jobs") options.Jobs = static_cast<unsigned>(std::atoi(value));
    else if (arg == "--size") {
      if (std::sscanf(value, "%dx%d", &options.Width, &options.Height) != 2) Usage();
    } else if (arg == "--folder") options.Folder = value;
    else if (arg == "--program") options.Program = value;
    else if (arg == "--bare") options.Bare = value;
    else Usage();
  }
  if (options.Pictures < 1 || options.Rounds < 1 || (options.MakeOnly && options.Folder.empty())) Usage();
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
