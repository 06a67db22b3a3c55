// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// quorvel-batch's fit with the smooth filter against vipsthumbnail (libvips-tools) in one
// run: speed over photo-like 4000 x 3000 pictures (-j 1 and -j 2 against vipsthumbnail
// with VIPS_CONCURRENCY=1), quality of both against a float Lanczos-3 reference in
// linear light from the whole decode (mean SSIM of the luma; PSNR of R, G and B, and of
// the luma), and the fit's sizes against ImageMagick's -resize WxH and WxH> for 30
// aspect ratios and every preset. The outside programs are only the benchmark's
// (bench/fit-bench.sh installs them); the pictures come from batch_bench --make-only.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchProcess.h"
#include "Bitmap.h"
#include "JPEGImage.h"
#include "Measures.h"

namespace {

// Runs three comparisons over one folder of pictures and prints the figures without judging them.
// main checks the outside tools, has batch_bench fill FOLDER/originals, then passes the folder and
// the file names to Speed, Quality and Geometry. The originals are only read: Speed and Quality
// work on copies, because quorvel-batch writes its result over its input, and Geometry makes
// pictures of its own. Timed or plain runs go through TimedRun, and commands whose text is wanted
// go through a shell in Output; both end the benchmark when a command fails.
struct TOptions {
  int Pictures = 12;
  int Width = 4000, Height = 3000;
  int Rounds = 5;
  std::string Folder;
  std::string Program, Maker;
  std::string Vips = "/usr/bin/vipsthumbnail";
  std::string Convert = "/usr/bin/convert";
  bool SpeedOnly = false, QualityOnly = false;
};

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: fit_bench [--pictures N] [--size WxH] [--rounds N] [--folder DIR] [--program PATH]\n"
               "                 [--vipsthumbnail PATH] [--convert PATH] [--speed-only | --quality-only]\n");
  std::exit(2);
}

// Fills in the defaults first, so that a switch can replace each of them. The two -only switches
// stand alone; any other argument takes the next one as its value.
TOptions ParseOptions(int argc, char** argv) {
  TOptions options;
  // The programs are looked up from the place of this executable, not from the current folder:
  // with /b/bench/fit_bench the defaults are /b/quorvel-batch and /b/bench/batch_bench.
  const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe").parent_path();
  options.Program = (self.parent_path() / "quorvel-batch").string();
  options.Maker = (self / "batch_bench").string();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--speed-only" || arg == "--quality-only") {
      (arg == "--speed-only" ? options.SpeedOnly : options.QualityOnly) = true;
      continue;
    }
    // An argument that needs a value but comes last ends here, before argv is read past its end.
    if (i + 1 >= argc) Usage();
    const char* value = argv[++i];
    if (arg == "--pictures") options.Pictures = std::atoi(value);
    else if (arg == "--rounds") options.Rounds = std::atoi(value);
    else if (arg == "--size") {
      // Both numbers must be read: "4000x3000" gives 2, while "4000" alone gives 1 and ends in the
      // usage text.
      if (std::sscanf(value, "%dx%d", &options.Width, &options.Height) != 2) Usage();
    } else if (arg == "--folder") options.Folder = value;
    else if (arg == "--program") options.Program = value;
    else if (arg == "--vipsthumbnail") options.Vips = value;
    else if (arg == "--convert") options.Convert = value;
    else Usage();
  }
  // atoi gives 0 for text that does not start with a number, so such a count is refused here too.
  // From here on there is at least one picture and one round, which the medians and means need.
  if (options.Pictures < 1 || options.Rounds < 1) Usage();
  return options;
}

// Standard output of a command, which must succeed.
std::string Output(const std::string& command) {
  // popen hands the command to a shell, so callers put paths and special characters through
  // Quoted. Only standard output is collected, and it is returned as it came, with any line end
  // still on it.
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) std::exit(1);
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  // The pipe has been read to its end by now, so the command cannot hang on a full pipe. pclose
  // gives the wait status, which is not 0 for a failing exit code or a death by signal.
  if (pclose(pipe) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
  return text;
}

// Makes one shell word of the text. Geometry depends on it: without the quotes the > in 800x600>
// would be taken by the shell as a redirection.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Gives the picture as doubles, R, G, B for each pixel, row after row, and its size through the
// two references. The measures take this layout.
TPlane Decoded(const std::string& path, int& width, int& height) {
  TJPEGImage image;
  image.LoadFile(path);
  const TBitmap& raster = image.DecodedRaster();
  width = raster.Width(), height = raster.Height();
  TPlane plane(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const TRGB p = raster.Pixel(x, y);
      // The cast comes first so that the whole product is worked out in size_t. In a picture 800
      // wide, pixel (2,1) starts at (1 * 800 + 2) * 3 = 2406.
      double* out = &plane[(static_cast<size_t>(y) * width + x) * 3];
      out[0] = p.R, out[1] = p.G, out[2] = p.B;
    }
  }
  return plane;
}

// --- the three parts ----------------------------------------------------------------

// PSNR of the luma alone: vipsthumbnail writes quality 90 with full-resolution colour
// (4:4:4) where quorvel-batch halves it both ways (4:2:0) as in every file it writes, and
// PSNR over R, G and B mostly measures that.
double LumaPSNR(const TPlane& a, const TPlane& b) {
  double squares = 0;
  // Three values make a pixel. Both planes must have the same size, since b is read at a's
  // indices; Quality checks the sizes before it calls this.
  const size_t n = a.size() / 3;
  for (size_t i = 0; i < n; ++i) {
    // The luma is a weighted sum, so the weighted difference of the channels is the difference of
    // the lumas. The weights add up to 1: a pixel off by 5 in all three channels gives d = 5.
    const double d = 0.299 * (a[3 * i] - b[3 * i]) + 0.587 * (a[3 * i + 1] - b[3 * i + 1]) +
                     0.114 * (a[3 * i + 2] - b[3 * i + 2]);
    squares += d * d;
  }
  // If every pixel is off by 5, the mean square is 25 and the result 10 * log10(65025 / 25), about
  // 34.15 dB. The floor of 1e-12 keeps equal pictures from dividing by zero; they come out at
  // about 168 dB.
  return 10 * std::log10(255.0 * 255.0 / std::max(squares / static_cast<double>(n), 1e-12));
}

// Puts the pictures back to their unprocessed state in the given folder, creating it when needed.
// Overwriting is what allows a second call after quorvel-batch has replaced the files.
void CopyOriginals(const std::string& folder, const std::vector<std::string>& names, const std::string& to) {
  std::filesystem::create_directories(to);
  for (const std::string& name : names) {
    std::filesystem::copy_file(folder + "/originals/" + name, to + "/" + name,
                               std::filesystem::copy_options::overwrite_existing);
  }
}

void Speed(const TOptions& options, const std::string& folder, const std::vector<std::string>& names,
           const std::vector<std::string>& quality) {
  const std::string work = folder + "/work";
  // The head is taken by value, so each command gets its own list with the pictures added at the
  // end.
  auto command = [&](std::vector<std::string> head) {
    for (const std::string& name : names) head.push_back(work + "/" + name);
    return head;
  };
  std::vector<std::string> ours = {options.Program, "--no-settings", "--quiet", "--fit", "--filter", "smooth",
                                   "--size", "medium"};
  ours.insert(ours.end(), quality.begin(), quality.end());
  // The position in this list is the index used in times, measured and ratios: 0 is -j 1, 1 is -j
  // 2 and 2 is vipsthumbnail. vipsthumbnail puts the input's name without its ending in place of
  // %s, so p0.jpg gives p0.out.jpg and the input stays as it was.
  const std::vector<std::vector<std::string>> commands = {
      command([&] { auto c = ours; c.insert(c.end(), {"-j", "1"}); return c; }()),
      command([&] { auto c = ours; c.insert(c.end(), {"-j", "2"}); return c; }()),
      command({options.Vips, "--size", "800x600", "-o", "%s.out.jpg[Q=90]"}),
  };
  std::vector<double> times[3], ratios[3];
  for (int round = 0; round < options.Rounds; ++round) {
    double measured[3];
    for (int turn = 0; turn < 3; ++turn) {
      // Rotates who goes first: 0 1 2 in the first round, 1 2 0 in the second, 2 0 1 in the third.
      // No program then always profits or suffers from its place in the round.
      const int which = (turn + round) % 3;
      // Without fresh copies a later run would start from pictures already reduced to 800 x 600
      // and have far less to do. The copying stays outside TimedRun and so outside the time.
      CopyOriginals(folder, names, work);
      measured[which] = TimedRun(commands[static_cast<size_t>(which)]).Wall;
      times[which].push_back(measured[which]);
    }
    // Ratios are taken within a round, where the runs are closest in time, and their median is
    // printed later; it need not equal the ratio of the median times. Below 1 means quorvel-batch
    // was faster: 2 s against 4 s gives 0.5.
    for (int i = 0; i < 2; ++i) ratios[i].push_back(measured[i] / measured[2]);
    std::printf("round %d: -j 1 %.3f s, -j 2 %.3f s, vipsthumbnail %.3f s; -j 1 / vips %.3f, -j 2 / vips %.3f\n",
                round + 1, measured[0], measured[1], measured[2], ratios[0].back(), ratios[1].back());
    std::fflush(stdout);
  }
  std::printf("speed, median over %d rounds of %d pictures: -j 1 %.3f s, -j 2 %.3f s, vipsthumbnail %.3f s\n",
              options.Rounds, options.Pictures, Median(times[0]), Median(times[1]), Median(times[2]));
  std::printf("  -j 1 / vipsthumbnail %.3f (goal <= 0.67), -j 2 / vipsthumbnail %.3f\n", Median(ratios[0]),
              Median(ratios[1]));
  // On a shared machine a round runs slow whenever a neighbour is busy; the fastest run
  // of each is the least disturbed.
  const double fastest[3] = {*std::min_element(times[0].begin(), times[0].end()),
                             *std::min_element(times[1].begin(), times[1].end()),
                             *std::min_element(times[2].begin(), times[2].end())};
  std::printf("fastest of %d rounds: -j 1 %.3f s, -j 2 %.3f s, vipsthumbnail %.3f s; -j 1 / vipsthumbnail %.3f "
              "(goal <= 0.67), -j 2 / vipsthumbnail %.3f\n",
              options.Rounds, fastest[0], fastest[1], fastest[2], fastest[0] / fastest[2], fastest[1] / fastest[2]);
}

// Each program handles all the pictures in one run, then every result is measured against a
// reference computed from the original. The extra quality arguments bring quorvel-batch to the
// Q=90 that vipsthumbnail is given.
void Quality(const TOptions& options, const std::string& folder, const std::vector<std::string>& names,
             const std::vector<std::string>& quality) {
  const std::string ours = folder + "/quality-ours", vips = folder + "/quality-vips";
  CopyOriginals(folder, names, ours);
  CopyOriginals(folder, names, vips);
  std::vector<std::string> command = {options.Program, "--no-settings", "--quiet", "--fit", "--filter", "smooth",
                                      "--size", "medium", "-j", "1"};
  command.insert(command.end(), quality.begin(), quality.end());
  std::vector<std::string> vipsCommand = {options.Vips, "--size", "800x600", "-o", "%s.out.jpg[Q=90]"};
  for (const std::string& name : names) {
    command.push_back(ours + "/" + name);
    vipsCommand.push_back(vips + "/" + name);
  }
  // Only the success of the two runs matters here; their times are dropped.
  TimedRun(command);
  TimedRun(vipsCommand);
  // In each pair, index 0 is quorvel-batch and index 1 is vipsthumbnail.
  double ssim[2] = {0, 0}, psnr[2] = {0, 0}, luma[2] = {0, 0};
  for (const std::string& name : names) {
    int w = 0, h = 0, ow = 0, oh = 0, vw = 0, vh = 0;
    const TPlane whole = Decoded(folder + "/originals/" + name, w, h);
    const TPlane ourResult = Decoded(ours + "/" + name, ow, oh);
    // Takes off the four characters of ".jpg" to find what vipsthumbnail wrote: p0.jpg becomes
    // p0.out.jpg.
    const TPlane vipsResult = Decoded(vips + "/" + name.substr(0, name.size() - 4) + ".out.jpg", vw, vh);
    // One reference serves both results, and the measures go pixel by pixel, so a difference in
    // size makes the comparison impossible.
    if (ow != vw || oh != vh) {
      std::printf("%s: sizes differ, ours %d x %d, vipsthumbnail's %d x %d\n", name.c_str(), ow, oh, vw, vh);
      std::exit(1);
    }
    // Computed from the full-size original at the size of the results, so it favours neither
    // program's output.
    const TPlane reference = LanczosReference(whole, w, h, ow, oh);
    const double s[2] = {MeanSSIM(ourResult, reference, ow, oh), MeanSSIM(vipsResult, reference, ow, oh)};
    const double p[2] = {PSNR(ourResult, reference), PSNR(vipsResult, reference)};
    const double l[2] = {LumaPSNR(ourResult, reference), LumaPSNR(vipsResult, reference)};
    std::printf("%s -> %d x %d: SSIM ours %.5f, vipsthumbnail %.5f; PSNR ours %.2f dB, vipsthumbnail %.2f dB; "
                "luma PSNR ours %.2f dB, vipsthumbnail %.2f dB\n",
                name.c_str(), ow, oh, s[0], s[1], p[0], p[1], l[0], l[1]);
    std::fflush(stdout);
    for (int i = 0; i < 2; ++i) {
      // Each picture adds its share, so the sums are the means once the loop ends. The PSNR
      // figures are averaged in dB, not worked out from a pooled error.
      ssim[i] += s[i] / names.size(), psnr[i] += p[i] / names.size(), luma[i] += l[i] / names.size();
    }
  }
  std::printf("quality, mean over %zu pictures against the linear-light Lanczos-3 reference:\n", names.size());
  std::printf("  SSIM ours %.5f, vipsthumbnail %.5f (goal: ours >= vipsthumbnail's); PSNR ours %.2f dB, "
              "vipsthumbnail %.2f dB; luma PSNR ours %.2f dB, vipsthumbnail %.2f dB\n",
              ssim[0], ssim[1], psnr[0], psnr[1], luma[0], luma[1]);
}

// Sizes for 30 aspect ratios from 1:8 to 8:1 (evenly spaced in their logarithm), at a
// long side above every preset and one below some, so that --no-enlarge keeps some.
void Geometry(const TOptions& options, const std::string& folder) {
  const std::string work = folder + "/geometry";
  std::filesystem::create_directories(work);
  struct TPicture {
    std::string Name;
    int Width, Height;
  };
  std::vector<TPicture> pictures;
  for (int longSide : {2400, 700}) {
    for (int i = 0; i < 30; ++i) {
      // The exponent runs from -1 to 1, so i = 0 gives 1/8, i = 29 gives 8, and each step
      // multiplies the ratio by about 1.154. With 30 steps none is exactly 1: 0 to 14 are
      // portrait, 15 to 29 landscape.
      const double ratio = std::pow(8.0, -1 + 2.0 * i / 29);  // width / height
      // The long side stays fixed and the other follows from the ratio. For i = 0 and a long side
      // of 700 the width is 87.5, rounded to 88, so the picture is 88 x 700.
      const int width = ratio >= 1 ? longSide : std::max(1, static_cast<int>(std::lround(longSide * ratio)));
      const int height = ratio >= 1 ? std::max(1, static_cast<int>(std::lround(longSide / ratio))) : longSide;
      pictures.push_back({"g" + std::to_string(longSide) + "-" + std::to_string(i) + ".jpg", width, height});
    }
  }
  for (const TPicture& p : pictures) {
    TBitmap raster;
    // Only the size counts in this part, so nothing is drawn.
    raster.SetSize(p.Width, p.Height);
    TJPEGImage image;
    image.AssignRaster(std::move(raster));
    // Kept under a second name, because the file called p.Name is overwritten by each of the six
    // runs below.
    image.SaveFile(work + "/" + p.Name + ".orig");
  }
  // These boxes have to be the ones quorvel-batch uses for the same preset names, as ImageMagick
  // is given the numbers and quorvel-batch the name.
  const std::pair<const char*, std::pair<int, int>> presets[] = {
      {"small", {640, 480}}, {"medium", {800, 600}}, {"large", {1024, 768}}};
  int compared = 0, differing = 0;
  for (const auto& [preset, box] : presets) {
    for (bool noEnlarge : {false, true}) {
      std::vector<std::string> command = {options.Program, "--no-settings", "--quiet", "--fit", "--size", preset};
      // The counterpart of the > in ImageMagick's geometry: a picture that already fits the box
      // keeps its size. A 700 x 88 picture with medium stays as it is with this switch and grows
      // to the box's width without it.
      if (noEnlarge) command.push_back("--no-enlarge");
      for (const TPicture& p : pictures) {
        std::filesystem::copy_file(work + "/" + p.Name + ".orig", work + "/" + p.Name,
                                   std::filesystem::copy_options::overwrite_existing);
        command.push_back(work + "/" + p.Name);
      }
      TimedRun(command);
      for (const TPicture& p : pictures) {
        TJPEGImage result;
        result.LoadFile(work + "/" + p.Name);
        // The box turned for a portrait picture, as quorvel-batch turns it.
        const bool portrait = p.Height > p.Width;
        // For medium, a portrait picture is compared against 600 x 800 rather than 800 x 600.
        const int boxWidth = portrait ? box.second : box.first, boxHeight = portrait ? box.first : box.second;
        const std::string geometry =
            std::to_string(boxWidth) + "x" + std::to_string(boxHeight) + (noEnlarge ? ">" : "");
        // ImageMagick resizes a blank canvas of the picture's size and prints the resulting width
        // and height, so no picture file is read or written for it.
        const std::string magick =
            Output(Quoted(options.Convert) + " -size " + std::to_string(p.Width) + "x" + std::to_string(p.Height) +
                   " xc:white -resize " + Quoted(geometry) + " -format %wx%h info:");
        const std::string ours = std::to_string(result.Width()) + "x" + std::to_string(result.Height());
        ++compared;
        // The two sizes are compared as text, so a difference of one pixel in either direction
        // counts.
        if (ours != magick) {
          ++differing;
          std::printf("%d x %d with %s%s: ours %s, ImageMagick's %s\n", p.Width, p.Height, preset,
                      noEnlarge ? " --no-enlarge" : "", ours.c_str(), magick.c_str());
        }
      }
    }
  }
  std::printf("geometry: %d sizes compared with ImageMagick's -resize WxH and WxH> (30 aspect ratios x 2 long sides x "
              "3 presets x with and without --no-enlarge), %d differ\n",
              compared, differing);
}

}  // namespace

// VIPS_CONCURRENCY has to be set before anything is started, since child processes take over the
// environment as it is at their start.
int main(int argc, char** argv) {
  const TOptions options = ParseOptions(argc, argv);
  // libvips' own thread pool, held to one thread: the comparison is of one processor.
  setenv("VIPS_CONCURRENCY", "1", 1);
  // Checked before the pictures are made, so that a missing tool shows at once and not after the
  // slow part.
  for (const std::string& tool : {options.Vips, options.Convert}) {
    if (access(tool.c_str(), X_OK) != 0) {
      std::fprintf(stderr, "fit_bench: %s is missing (bench/fit-bench.sh installs it)\n", tool.c_str());
      return 1;
    }
  }
  // The quality the comparison writes at, when this quorvel-batch can be told it.
  std::vector<std::string> quality;
  // The help text tells whether the option exists. When it does not, the list stays empty and the
  // commands run without it.
  if (Output(Quoted(options.Program) + " --help").find("--quality") != std::string::npos) quality = {"--quality", "90"};
  else std::printf("note: this quorvel-batch has no --quality: it writes quality 60\n");
  std::printf("%s\n", Output(Quoted(options.Vips) + " --version").c_str());

  std::string folder = options.Folder;
  // Remembers whether the folder is a temporary one made here; a folder given with --folder is
  // kept at the end.
  const bool ownFolder = folder.empty();
  if (ownFolder) {
    std::string pattern = (std::filesystem::temp_directory_path() / "fit-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside the string itself, so pattern holds the real path
    // afterwards.
    if (!mkdtemp(pattern.data())) return 1;
    folder = pattern;
  }
  // Returns once FOLDER/originals is filled; batch_bench does no timing with --make-only.
  TimedRun({options.Maker, "--make-only", "--folder", folder, "--pictures", std::to_string(options.Pictures),
            "--size", std::to_string(options.Width) + "x" + std::to_string(options.Height)});
  std::vector<std::string> names;
  // The names are not handed back by batch_bench, so they are built by the same rule as there:
  // p0.jpg, p1.jpg and so on. The two must change together.
  for (int i = 0; i < options.Pictures; ++i) names.push_back("p" + std::to_string(i) + ".jpg");

  if (!options.QualityOnly) Speed(options, folder, names, quality);
  if (!options.SpeedOnly) Quality(options, folder, names, quality);
  // The sizes are compared only in a full run, with neither of the -only switches.
  if (!options.SpeedOnly && !options.QualityOnly) Geometry(options, folder);
  if (ownFolder) {
    // With an error_code, remove_all reports a failure there instead of throwing, so a failed
    // clean-up does not spoil a finished run.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  // Missed goals and differing sizes are only printed; they do not change the exit code.
  return 0;
}
