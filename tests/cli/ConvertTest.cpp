// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// quorvel-batch --convert and --sampling as a script runs them: pictures of other
// formats written as <stem>.jpg with every option applied, the sources only read, the
// name rules (an existing result kept, one stem in a run written once, whatever -j),
// and the damaged files; without --convert such entries skipped with a hint.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "CliTestSupport.h"
#include "ForeignFixtures.h"
#include "JPEGImage.h"

namespace {

using clitest::RunBatch;
using TArguments = std::vector<std::string>;

// What a written JPEG is: its size, quality, sampling, profile, metadata and pixels.
struct TWritten {
  int Width = 0, Height = 0;
  std::string Sampling;  // "4:4:4", "4:2:2", "4:2:0"
  std::vector<unsigned char> ICCProfile;
  std::map<std::string, std::string> Metadata;
  TBitmap Raster;
};

std::string SamplingOf(const TBytes& bytes) {
  for (size_t i = 2; i + 12 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
      const unsigned char factors = bytes[i + 11];  // the first component's
      return factors == 0x11 ? "4:4:4" : factors == 0x21 ? "4:2:2" : factors == 0x22 ? "4:2:0" : "other";
    }
  }
  return "none";
}

TWritten Written(const std::string& path) {
  TWritten w;
  TJPEGImage image;
  image.LoadFile(path);
  w.Width = image.Width();
  w.Height = image.Height();
  w.Sampling = SamplingOf(ReadAll(path));
  w.ICCProfile = image.ICCProfile;
  w.Metadata = ReadMetadata(path);
  w.Raster = image.DecodedRaster();
  return w;
}

bool WrittenAtQuality(const std::string& path, int quality) { return LumaQuantTable(path) == StandardLumaQuantTable(quality); }

TRGB Centre(const TBitmap& raster, int quadrant) {
  return raster.Pixel((quadrant & 1) ? raster.Width() * 3 / 4 : raster.Width() / 4,
                      (quadrant & 2) ? raster.Height() * 3 / 4 : raster.Height() / 4);
}

void ExpectQuadrants(const TBitmap& raster, bool transparentCorner, int tolerance = 28) {
  for (int q = 0; q < 4; ++q) {
    const TRGB want = transparentCorner && q == 3 ? RGBWhite : QuadrantColour(q), got = Centre(raster, q);
    EXPECT_NEAR(got.R, want.R, tolerance) << "quadrant " << q;
    EXPECT_NEAR(got.G, want.G, tolerance) << "quadrant " << q;
    EXPECT_NEAR(got.B, want.B, tolerance) << "quadrant " << q;
  }
}

const TBytes SourceProfile = FakeRGBProfile(9);

// The sources of the table, by name: a phone-like HEIC (turned by its boxes, a profile,
// EXIF with a date and GPS saying orientation 6, which must not turn it again), an AVIF
// of Display P3 numbers with alpha, an animated WebP, a PNG with alpha, a TIFF turned by
// its tag.
TBytes Source(const std::string& name) {
  if (name == "phone.heic") {
    THeifFixture f;
    f.Orientation = 6;
    f.ICCProfile = SourceProfile;
    f.Exif = ExifBlock("2024:05:06 07:08:09", 6);
    return MakeHeif(f);
  }
  if (name == "p3.avif") {
    THeifFixture f;
    f.Avif = true, f.Alpha = true, f.Primaries = 12, f.Transfer = 13;
    return MakeHeif(f);
  }
  if (name == "moving.webp") return MakeWebP(48, 32, false, 2);
  if (name == "web.png") return MakePNG(48, 32, TPNGKind::RGBA);
  return MakeTIFF(48, 32, TTIFFKind::RGB, 8);
}

struct TConvertCase {
  std::string Name;
  std::string Source;
  TArguments Options;
  int Width, Height;
  int Quality;
  std::string Sampling;
  bool SourceProfile = false;  // the source's profile carried byte for byte
  bool MadeProfile = false;    // a profile made for the source's numbers
  // Metadata keys that must be there, and that must not.
  std::vector<std::string> Kept, Dropped;
};
std::ostream& operator<<(std::ostream& out, const TConvertCase& c) { return out << c.Name; }

class Convert : public testing::TestWithParam<TConvertCase> {
protected:
  TTempFolder Work;
};

// Each source written as <stem>.jpg under the options: its size as shown, its quality
// and sampling, its profile, its metadata by the JPEG rules, its pixels upright on white.
TEST_P(Convert, WritesTheSourceAsAJpeg) {
  const TConvertCase& c = GetParam();
  const std::string source = Work / c.Source;
  WriteAll(source, Source(c.Source));
  const TBytes before = ReadAll(source);
  TArguments arguments = {"--no-settings", "--convert"};
  arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
  arguments.push_back(source);
  const auto run = RunBatch(arguments);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(ReadAll(source), before);
  const std::string result = Work / (c.Source.substr(0, c.Source.rfind('.')) + ".jpg");
  const TWritten w = Written(result);
  EXPECT_EQ(w.Width, c.Width);
  EXPECT_EQ(w.Height, c.Height);
  EXPECT_TRUE(WrittenAtQuality(result, c.Quality)) << c.Quality;
  EXPECT_EQ(w.Sampling, c.Sampling);
  if (c.SourceProfile) {
    EXPECT_EQ(w.ICCProfile, SourceProfile);
  } else if (c.MadeProfile) {
    EXPECT_GT(w.ICCProfile.size(), 128u);
  } else {
    EXPECT_TRUE(w.ICCProfile.empty());
  }
  for (const std::string& key : c.Kept) EXPECT_EQ(w.Metadata.count(key), 1u) << key;
  for (const std::string& key : c.Dropped) EXPECT_EQ(w.Metadata.count(key), 0u) << key;
  if (w.Metadata.count("Exif.Image.Orientation")) {
    EXPECT_EQ(w.Metadata.at("Exif.Image.Orientation"), "1");
  }
  const bool captioned = std::find(c.Options.begin(), c.Options.end(), "--caption") != c.Options.end();
  if (!captioned) ExpectQuadrants(w.Raster, c.Source == "p3.avif" || c.Source == "web.png");
}

INSTANTIATE_TEST_SUITE_P(
    SourcesAndOptions, Convert,
    testing::Values(
        TConvertCase{"Heic", "phone.heic", {}, 48, 32, 90, "4:4:4", true, false, {}, {"Exif.Photo.DateTimeOriginal"}},
        TConvertCase{"HeicKeepMetadata", "phone.heic", {"--keep-metadata"}, 48, 32, 90, "4:4:4", true, false,
                     {"Exif.Photo.DateTimeOriginal", "Exif.Image.Orientation"}, {"Exif.GPSInfo.GPSLatitude"}},
        TConvertCase{"HeicKeepGps", "phone.heic", {"--keep-metadata", "--keep-gps"}, 48, 32, 90, "4:4:4", true, false,
                     {"Exif.GPSInfo.GPSLatitude"}, {}},
        TConvertCase{"HeicFitSmooth", "phone.heic", {"--size", "24x24", "--fit", "--filter", "smooth"}, 24, 16, 60,
                     "4:2:0", true, false, {}, {}},
        TConvertCase{"HeicQualityGiven", "phone.heic", {"--quality", "75"}, 48, 32, 75, "4:2:0", true, false, {}, {}},
        TConvertCase{"HeicSampling", "phone.heic", {"--sampling", "4:2:2"}, 48, 32, 90, "4:2:2", true, false, {}, {}},
        TConvertCase{"HeicCaptionTaken", "phone.heic", {"--date", "yyyy", "--date-from", "taken", "--caption", "x"}, 48,
                     32, 90, "4:4:4", true, false, {}, {}},
        TConvertCase{"AvifDisplayP3Alpha", "p3.avif", {}, 48, 32, 90, "4:4:4", false, true, {}, {}},
        TConvertCase{"WebPAnimation", "moving.webp", {"--size", "96x96", "--fit", "--no-enlarge"}, 48, 32, 90, "4:4:4",
                     false, false, {}, {}},
        TConvertCase{"WebPStretched", "moving.webp", {"--size", "96x64", "--quality", "92"}, 96, 64, 92, "4:4:4", false,
                     false, {}, {}},
        TConvertCase{"PNGAlphaSmoothHigh", "web.png", {"--size", "24x24", "--fit", "--filter", "smooth", "--quality", "95"},
                     24, 16, 95, "4:4:4", false, false, {}, {}},
        TConvertCase{"TIFFTurned", "scan.tif", {}, 48, 32, 90, "4:4:4", false, false, {}, {}},
        TConvertCase{"TIFFSampling", "scan.tif", {"--sampling", "4:2:0"}, 48, 32, 90, "4:2:0", false, false, {}, {}}),
    [](const auto& info) { return info.param.Name; });

class ConvertRules : public testing::Test {
protected:
  std::string Put(const std::string& name, const TBytes& bytes) {
    WriteAll(Work / name, bytes);
    return Work / name;
  }
  TTempFolder Work;
};

// Without --convert such pictures are skipped as before, and the summary says what
// would take them.
TEST_F(ConvertRules, WithoutConvertSkipsWithAHint) {
  const std::string png = Put("a.png", MakePNG(16, 16, TPNGKind::RGB));
  const auto run = RunBatch({"--no-settings", "--size", "8x8", png});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_FALSE(FileExists(Work / "a.jpg"));
  EXPECT_NE(run.Err.find("1 skipped entries are pictures of other formats: --convert takes them"), std::string::npos)
      << run.Err;
  const auto dry = RunBatch({"--no-settings", "-n", png});
  EXPECT_EQ(dry.Out, png + ": skipped (a PNG picture: --convert takes it)\n");
}

// A folder walk takes the other formats' pictures with --convert, and leaves them
// alone without it.
TEST_F(ConvertRules, FolderWalkTakesThemWithConvert) {
  std::filesystem::create_directory(Work / "phone");
  Put("phone/a.png", MakePNG(16, 16, TPNGKind::RGB));
  Put("phone/b.webp", MakeWebP(16, 16, false));
  const auto without = RunBatch({"--no-settings", "--size", "8x8", "-r", Work / "phone"});
  EXPECT_EQ(without.ExitCode, 0) << without.Err;
  EXPECT_FALSE(FileExists(Work / "phone/a.jpg"));
  const auto with = RunBatch({"--no-settings", "--size", "8x8", "--convert", "-r", Work / "phone"});
  EXPECT_EQ(with.ExitCode, 0) << with.Err;
  EXPECT_TRUE(FileExists(Work / "phone/a.jpg"));
  EXPECT_TRUE(FileExists(Work / "phone/b.jpg"));
}

// An existing <stem>.jpg is kept and the entry fails, unless --overwrite; the source is
// never replaced, not even through a link of the result's name.
TEST_F(ConvertRules, KeepsAnExistingResultUnlessOverwrite) {
  const std::string png = Put("b.png", MakePNG(16, 16, TPNGKind::RGB));
  WriteText(Work / "b.jpg", "mine");
  const auto kept = RunBatch({"--no-settings", "--convert", png});
  EXPECT_EQ(kept.ExitCode, 1);
  EXPECT_NE(kept.Err.find(png + ": File \"" + Work / "b.jpg" + "\" exists already; --overwrite replaces it"),
            std::string::npos)
      << kept.Err;
  EXPECT_EQ(ReadText(Work / "b.jpg"), "mine");
  const auto replaced = RunBatch({"--no-settings", "--convert", "--overwrite", png});
  EXPECT_EQ(replaced.ExitCode, 0) << replaced.Err;
  EXPECT_EQ(Written(Work / "b.jpg").Width, 16);

  const std::string tif = Put("c.tif", MakeTIFF(16, 16, TTIFFKind::RGB));
  const TBytes source = ReadAll(tif);
  ASSERT_EQ(symlink("c.tif", (Work / "c.jpg").c_str()), 0);
  const auto itself = RunBatch({"--no-settings", "--convert", "--overwrite", tif});
  EXPECT_EQ(itself.ExitCode, 1);
  EXPECT_NE(itself.Err.find("is the picture itself; it is only read"), std::string::npos) << itself.Err;
  EXPECT_EQ(ReadAll(tif), source);
}

// Two sources of one stem: the first in the list is written, the later fails, with any
// number of workers.
TEST_F(ConvertRules, FirstOfOneStemWinsWhateverTheWorkers) {
  const std::string png = Put("d.png", MakePNG(20, 12, TPNGKind::RGB));
  const std::string webp = Put("d.webp", MakeWebP(12, 20, false));
  for (const std::string jobs : {"1", "4"}) {
    unlink((Work / "d.jpg").c_str());
    const auto run = RunBatch({"--no-settings", "--convert", "-j", jobs, png, webp});
    EXPECT_EQ(run.ExitCode, 1) << jobs;
    EXPECT_NE(run.Err.find(webp + ": File \"" + Work / "d.jpg" + "\" is the result of \"" + png + "\" in this run"),
              std::string::npos)
        << run.Err;
    EXPECT_EQ(Written(Work / "d.jpg").Width, 20) << jobs;
  }
}

// A .heic that holds a JPEG is converted as the JPEG it is; a .jpg that holds a PNG is
// named as such; a cut or empty file fails naming it, and nothing is written.
TEST_F(ConvertRules, ContentDecidesAndDamageFailsCleanly) {
  TFixtureOptions options;
  options.ExifPayload = OrientationExif(6);
  const std::string jpegInside = Put("e.heic", EncodeFixture(40, 20, options));
  const std::string pngInside = Put("f.jpg", MakePNG(16, 16, TPNGKind::RGB));
  const TBytes whole = MakeHeif({});
  const std::string cut = Put("g.heic", TBytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)));
  const std::string empty = Put("h.webp", {});
  const auto run = RunBatch({"--no-settings", "--convert", jpegInside, pngInside, cut, empty});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(Written(Work / "e.jpg").Width, 20);
  EXPECT_NE(run.Err.find(pngInside + ": File \"" + pngInside + "\" is a PNG picture, not a JPEG"), std::string::npos)
      << run.Err;
  EXPECT_NE(run.Err.find(cut + ": Cannot read the HEIF picture \"" + cut + "\""), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find(empty + ": File \"" + empty + "\" is empty"), std::string::npos) << run.Err;
  EXPECT_FALSE(FileExists(Work / "g.jpg"));
  EXPECT_FALSE(FileExists(Work / "h.jpg"));
  EXPECT_NE(run.Err.find("1 done, 0 skipped, 3 failed"), std::string::npos) << run.Err;
}

// Of several pictures the first is taken, and both --dry-run and the summary say so; a
// dry run writes nothing.
TEST_F(ConvertRules, SaysWhenOnlyTheFirstPictureIsTaken) {
  THeifFixture burst;
  burst.Images = 2;
  const std::string heic = Put("i.heic", MakeHeif(burst));
  const std::string out = Work / "out";
  const auto dry = RunBatch({"--no-settings", "--convert", "-n", "--output-dir", out, heic});
  EXPECT_EQ(dry.Out, heic + ": convert the HEIF picture, only the first of its 2 pictures, write to " + out + "/i.jpg\n");
  EXPECT_FALSE(FileExists(out + "/i.jpg"));
  const auto run = RunBatch({"--no-settings", "--convert", "--output-dir", out, heic});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_TRUE(FileExists(out + "/i.jpg"));
  EXPECT_NE(run.Err.find("1 converted files held several pictures"), std::string::npos) << run.Err;
}

// A TIFF's metadata is kept by the JPEG rules, without the tags that describe the
// TIFF's own pixel data.
TEST_F(ConvertRules, KeepsTiffMetadataWithoutItsImageStructure) {
  const std::string tif = Put("scan.tif", MakeTIFF(24, 16, TTIFFKind::RGB));
  WriteMetadata(tif, {{{"Exif.Image.Artist", "Someone"}, {"Exif.Photo.DateTimeOriginal", "2023:01:02 03:04:05"}}, {}, ""});
  const auto run = RunBatch({"--no-settings", "--convert", "--keep-metadata", tif});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const auto metadata = Written(Work / "scan.jpg").Metadata;
  EXPECT_EQ(metadata.count("Exif.Image.Artist"), 1u);
  EXPECT_EQ(metadata.count("Exif.Photo.DateTimeOriginal"), 1u);
  for (const char* key : {"Exif.Image.Compression", "Exif.Image.StripOffsets", "Exif.Image.BitsPerSample",
                          "Exif.Image.SamplesPerPixel", "Exif.Image.PhotometricInterpretation"}) {
    EXPECT_EQ(metadata.count(key), 0u) << key;
  }
}

// --sampling applies to every JPEG written, a JPEG's own rewrite included; without it
// the nearest resize stays 4:2:0.
TEST_F(ConvertRules, SamplingAppliesToJpegRewrites) {
  const std::string a = Work / "j.jpg", b = Work / "k.jpg";
  MakePicture(a, 64, 48);
  MakePicture(b, 64, 48);
  ASSERT_EQ(RunBatch({"--no-settings", "--size", "32x24", "--sampling", "4:4:4", a}).ExitCode, 0);
  ASSERT_EQ(RunBatch({"--no-settings", "--size", "32x24", b}).ExitCode, 0);
  EXPECT_EQ(SamplingOf(ReadAll(a)), "4:4:4");
  EXPECT_EQ(SamplingOf(ReadAll(b)), "4:2:0");
  const auto bad = RunBatch({"--no-settings", "--sampling", "4:1:1", a});
  EXPECT_EQ(bad.ExitCode, 2);
}

}  // namespace
