// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The exact bytes that the two operations write for sources without an orientation tag
// and without a colour profile. They were recorded from the full-raster implementation;
// any later way of producing them (streaming, skipping rows) must give the same bytes,
// so a file run through a newer build looks exactly as it did before.

#include <openssl/sha.h>

#include <cstdio>

#include "ImageOps.h"
#include "ImagingTestSupport.h"
#include "JPEGImage.h"
#include "Picture.h"
#include "TextStamp.h"
#include "WholePicture.h"

using namespace imagingtest;

namespace {

std::string Sha256Hex(const TBytes& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(bytes.data(), bytes.size(), digest);
  std::string hex;
  char pair[3];
  for (unsigned char byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}

// Pattern with edges and texture, so that a row or column taken from the wrong place,
// or a skipped row decoded differently, changes the output.
TRGB Texture(int x, int y) {
  return TRGB{static_cast<uint8_t>((x * 7 + y * 3) ^ (x / 5 * 40)), static_cast<uint8_t>(y * 5 + (x % 13) * 9),
              static_cast<uint8_t>(((x / 8 + y / 8) % 2) * 160 + x)};
}

struct TSource {
  int Width, Height;
  TFixtureOptions Options;
  double KeepFraction = 1;  // below 1: the file is cut short at that share of its bytes
};

TBytes MakeSource(const TSource& source) {
  TFixtureOptions options = source.Options;
  options.Pattern = Texture;
  TBytes bytes = EncodeFixture(source.Width, source.Height, options);
  if (source.KeepFraction < 1) {
    bytes.resize(static_cast<size_t>(static_cast<double>(bytes.size()) * source.KeepFraction));
  }
  return bytes;
}

TFixtureOptions Sampling(int h, int v, bool progressive = false) {
  TFixtureOptions options;
  options.LumaH = h;
  options.LumaV = v;
  options.Progressive = progressive;
  return options;
}

TFixtureOptions Restarts() {
  TFixtureOptions options;
  options.RestartRows = 1;
  return options;
}

// One step of a case: a resize to Width x Height, or a caption of FontSize points.
struct TStep {
  bool Resize;
  int Width = 0, Height = 0, FontSize = 0;
  TResizeFilter Filter = TResizeFilter::Nearest;
};

TStep Resize(int width, int height) { return TStep{true, width, height, 0}; }
TStep SmoothResize(int width, int height) { return TStep{true, width, height, 0, TResizeFilter::Smooth}; }
TStep Caption(int fontSize) { return TStep{false, 0, 0, fontSize}; }

struct THashCase {
  std::string Name;
  TSource Source;
  std::vector<TStep> Steps;
  std::string Sha256;
};

std::ostream& operator<<(std::ostream& out, const THashCase& c) { return out << c.Name; }

class OutputHash : public ::testing::TestWithParam<THashCase> {};

TEST_P(OutputHash, BytesWrittenAreUnchanged) {
  const THashCase& c = GetParam();
  TTempFolder folder;
  const std::string path = folder / "pic.jpg";
  WriteAll(path, MakeSource(c.Source));
  TPictureHolder image1(105, 33);
  for (const TStep& step : c.Steps) {
    if (step.Resize && step.Filter == TResizeFilter::Smooth) {
      TImageJob job;
      job.Resize = true;
      job.Width = step.Width;
      job.Height = step.Height;
      job.Filter = TResizeFilter::Smooth;
      WriteRewrittenPicture(path, RewritePicture(&image1, path, job));
    } else if (step.Resize) {
      ResizeImage(image1, path, step.Width, step.Height);
    } else {
      AddCaption(path, "12/31/99 Hash", step.FontSize, 96);
    }
  }
  EXPECT_EQ(Sha256Hex(ReadAll(path)), c.Sha256);
}

const TFixtureOptions Plain;

INSTANTIATE_TEST_SUITE_P(
    Table, OutputHash,
    ::testing::Values(
        // Resizing: down, up, odd sizes, every sampling, far down (whole rows unused).
        THashCase{"ResizeBaselineDown", {333, 250, Plain}, {Resize(160, 120)},
                  "7306bc8e0cc0750951f1034c06f4fb4f025e59c461bf800a74442f5cbec03690"},
        THashCase{"ResizeProgressiveDown", {333, 250, Progressive()}, {Resize(160, 120)},
                  "7306bc8e0cc0750951f1034c06f4fb4f025e59c461bf800a74442f5cbec03690"},
        THashCase{"ResizeGreyscaleDown", {333, 250, Greyscale()}, {Resize(160, 120)},
                  "3207c59faab6ad0851569a0d47a204f86cfcf219f561d52567049a0cf3326019"},
        THashCase{"ResizeGreyscaleProgressiveFarDown", {400, 640, Greyscale(true)}, {Resize(60, 20)},
                  "8e96a424b87c3cfdf60d83089c98e78f574b63e9980d2424241d853554640bc6"},
        THashCase{"ResizeGreyscaleUp", {45, 31, Greyscale()}, {Resize(200, 150)},
                  "7314ccd6f56f10073967b206097a50a2f5ecda6a2f1709274b5357d776b15c3e"},
        THashCase{"ResizeUp", {40, 30, Plain}, {Resize(640, 480)},
                  "0cdd4da77bed985b5365c07cff416a063c61249a2de30badcb77cb06fd537a10"},
        THashCase{"ResizeOddSizes", {97, 61, Plain}, {Resize(53, 37)},
                  "a5b81b382c4b79cd88c6a26e4a6b4e061213bc8380de739ca380823346d2e77f"},
        THashCase{"ResizePortraitTurnsTarget", {300, 400, Plain}, {Resize(80, 60)},
                  "08c06df18cd3e63dfb88c4b37003477e524b9c12dd724512111d6f7cb930303d"},
        THashCase{"ResizeSampling444FarDown", {400, 320, Sampling(1, 1)}, {Resize(80, 12)},
                  "251689f4343b56294af2900c95a1030264aaddf807f5dd8a71a1fd694be4703e"},
        THashCase{"ResizeSampling422FarDown", {400, 320, Sampling(2, 1)}, {Resize(80, 12)},
                  "a6a565571073d30e55f9191936f3be5a2fee139acb4d556c29cfb98ed52582f7"},
        THashCase{"ResizeSampling420FarDown", {400, 320, Sampling(2, 2)}, {Resize(80, 12)},
                  "05fa2489755ba8f546d11feb4f929ce3c2dbd1786c71b4e49c0fe46f25516831"},
        THashCase{"ResizeSampling440FarDown", {400, 320, Sampling(1, 2)}, {Resize(80, 12)},
                  "551e5cd9a06e1e804d972845905e56d67f3e8b25ba06e36c478ae72423b0586e"},
        THashCase{"ResizeSampling411FarDown", {400, 320, Sampling(4, 1)}, {Resize(80, 12)},
                  "684a6578c69815f934901a7b7693ca2099ab064f5316b0baa8184f543dce4fda"},
        THashCase{"ResizeProgressive420FarDown", {400, 320, Sampling(2, 2, true)}, {Resize(80, 12)},
                  "05fa2489755ba8f546d11feb4f929ce3c2dbd1786c71b4e49c0fe46f25516831"},
        THashCase{"ResizeProgressive422FarDown", {400, 320, Sampling(2, 1, true)}, {Resize(80, 12)},
                  "a6a565571073d30e55f9191936f3be5a2fee139acb4d556c29cfb98ed52582f7"},
        THashCase{"ResizeTallFarDown", {300, 1200, Plain}, {Resize(64, 48)},
                  "d6053604d18bd6e42da19c2430bc7c376cad3d717aae43303d4838a365dd0be8"},
        THashCase{"ResizeRestartMarkers", {200, 150, Restarts()}, {Resize(64, 48)},
                  "3645167ff362156e25ec9668cfb1eff767e0cf63c5986d4af677215445f31bec"},
        THashCase{"ResizeTruncated", {200, 150, Plain, 0.6}, {Resize(64, 48)},
                  "85fdc72db0adf488af8cf148c7680b46ecd4781c6dd358a66c5bbde65de9bff4"},
        THashCase{"ResizeProgressiveTruncated", {200, 150, Progressive(), 0.5}, {Resize(64, 48)},
                  "cc1c5c08da21d214d4663356f9f9bf2e746bfbd331540dd508834684aa0045c4"},
        // Captions: the three sizes, every kind of source, pictures smaller than the box.
        THashCase{"Caption12", {200, 150, Plain}, {Caption(12)},
                  "f1af21bad03f628431ed62f65247ab6e91b9c0ad971ab8eae367812b0519f7ed"},
        THashCase{"Caption14", {200, 150, Plain}, {Caption(14)},
                  "b7dc65e0fb22a79d3e6f4ff2bbc00c010e3852ec034f525f89871bad67ab7077"},
        THashCase{"Caption18", {200, 150, Plain}, {Caption(18)},
                  "dfb689958bbd69b59c4e40abd1009de0434c090caf6c0613cfa49f31a76ab59a"},
        THashCase{"CaptionProgressive", {200, 150, Progressive()}, {Caption(18)},
                  "9eacac72ba3a941fc6d8393a92b8692c31b1596c792584ce5bd1cf21c04df0cc"},
        THashCase{"CaptionGreyscale", {200, 150, Greyscale()}, {Caption(14)},
                  "85285e6ee3c15a35c8c71b58a4a0c688482461cedce2a3bea259c81fcdd84a57"},
        THashCase{"CaptionGreyscaleProgressive", {120, 90, Greyscale(true)}, {Caption(12)},
                  "d4e484c407caaaf853069824a98c29a1ca411bfc86935b75f065bae5e6e51401"},
        THashCase{"CaptionSampling422", {97, 61, Sampling(2, 1)}, {Caption(14)},
                  "2892bf0cac3dd27dfe441f2aa166f02992cc8d2520bc1e9c598afc2f9da38bbb"},
        THashCase{"CaptionSampling444", {97, 61, Sampling(1, 1)}, {Caption(12)},
                  "54025d63c2075e6bcb4e426adb2d16a201435759df81ed527415e0d2048c4b4e"},
        THashCase{"CaptionRestartMarkers", {200, 150, Restarts()}, {Caption(12)},
                  "f1af21bad03f628431ed62f65247ab6e91b9c0ad971ab8eae367812b0519f7ed"},
        THashCase{"CaptionTruncated", {200, 150, Plain, 0.6}, {Caption(12)},
                  "254a9c24c14824536df807d3ed84cec24594c6bcd58c91c22f556f92ed5d5ddc"},
        THashCase{"CaptionShorterThanBox", {200, 12, Plain}, {Caption(18)},
                  "7246d10cf526814042305529e4d4c68b71c308cf52e0a51eca3c7e4f6ac8cb18"},
        THashCase{"CaptionNarrowerThanOrigin", {5, 40, Plain}, {Caption(12)},
                  "a50c1464f7e79dd518ee78f50a0f5c1849a27c1a236e38025b2b3d49b96834e7"},
        // The smooth filter: exact integer sums, so the same bytes from its vector and
        // its plain loops (the sanitizer build runs the plain ones) and on any processor.
        THashCase{"SmoothDown", {333, 250, Plain}, {SmoothResize(160, 120)}, "a0937d5ac5846f6555a0307a059f8f937d4732c4b0daba8683498ef36a17eef3"},
        THashCase{"SmoothFarDownSampling444", {400, 320, Sampling(1, 1)}, {SmoothResize(80, 12)}, "f91ffa3660c796c69c19a9645e02952718645f587aa1aedaed8dacfe4defaaa4"},
        THashCase{"SmoothGreyscaleDown", {333, 250, Greyscale()}, {SmoothResize(97, 61)}, "2553284ec43834a7a4e8d8b087e50d29c27444e97f18a0f4462dfa53325fb8be"},
        THashCase{"SmoothUp", {40, 30, Plain}, {SmoothResize(123, 77)}, "3487aea544d570bffb51e0af1f21084acbb971bba6f624c8e8ab0e34b40ed8c3"},
        THashCase{"SmoothProgressiveTruncated", {200, 150, Progressive(), 0.5}, {SmoothResize(64, 48)}, "9d943fad03a423a90f3f15010512e07fe7a70db30af4009a1a2abce92fece721"},
        // Both, as a run does them.
        THashCase{"ResizeThenCaption", {640, 480, Sampling(2, 1)}, {Resize(320, 240), Caption(12)},
                  "70b87aff38b2547215fe0b736c97cf94897760d4df7539a54b0d7b467eec2834"},
        THashCase{"ResizeThenCaptionPortrait", {240, 320, Progressive()}, {Resize(160, 120), Caption(14)},
                  "f273be23c083c52862ca8738c452c12ed8746b0a4ab4c5dd231be253211f802e"}),
    [](const auto& info) { return info.param.Name; });

// Skipping rows must give the pixels that decoding them all gives, also where libjpeg
// smooths blocks of an unfinished progressive file or restarts its decoder: the
// streamed resize writes what stretching the whole decoded picture writes.
class StreamedResize : public ::testing::TestWithParam<THashCase> {};

TEST_P(StreamedResize, WritesWhatTheWholeDecodedPictureGives) {
  const THashCase& c = GetParam();
  TTempFolder folder;
  const std::string path = folder / "pic.jpg";
  const TBytes source = MakeSource(c.Source);
  WriteAll(path, source);
  TPictureHolder image1(105, 33);
  ResizeImage(image1, path, c.Steps[0].Width, c.Steps[0].Height);
  EXPECT_EQ(ReadAll(path), WholePictureResize(source, c.Steps[0].Width, c.Steps[0].Height));
}

INSTANTIATE_TEST_SUITE_P(
    Sources, StreamedResize,
    ::testing::Values(THashCase{"ProgressiveCutShortFarDown", {480, 1200, Progressive(), 0.4}, {Resize(40, 30)}, ""},
                      THashCase{"ProgressiveCutEarlyFarDown", {480, 1200, Progressive(), 0.15}, {Resize(40, 30)}, ""},
                      THashCase{"BaselineCutShortFarDown", {480, 1200, Plain, 0.5}, {Resize(40, 30)}, ""},
                      THashCase{"RestartMarkersFarDown", {480, 1200, Restarts()}, {Resize(40, 30)}, ""},
                      THashCase{"Progressive411FarDown", {1001, 777, Sampling(4, 1, true)}, {Resize(37, 23)}, ""},
                      THashCase{"Sampling440OddFarDown", {1001, 777, Sampling(1, 2)}, {Resize(37, 23)}, ""},
                      THashCase{"GreyscaleCutShortFarDown", {480, 1200, Greyscale(true), 0.4}, {Resize(40, 30)}, ""}),
    [](const auto& info) { return info.param.Name; });

// The streamed caption writes what stamping the whole decoded picture writes, for a
// picture stored as shown and for one shown mirrored, whose rows are turned on the way.
class StreamedCaption : public ::testing::TestWithParam<THashCase> {};

TEST_P(StreamedCaption, WritesWhatTheWholeDecodedPictureGives) {
  const THashCase& c = GetParam();
  TTempFolder folder;
  const std::string path = folder / "pic.jpg";
  const TBytes source = MakeSource(c.Source);
  WriteAll(path, source);
  AddCaption(path, "12/31/99 Hash", c.Steps[0].FontSize, 96);
  EXPECT_EQ(ReadAll(path), WholePictureCaption(source, "12/31/99 Hash", c.Steps[0].FontSize, 96));
}

TFixtureOptions Mirrored(TFixtureOptions options) {
  options.ExifPayload = OrientationExif(2);
  return options;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, StreamedCaption,
    ::testing::Values(THashCase{"Baseline", {200, 150, Plain}, {Caption(18)}, ""},
                      THashCase{"Mirrored", {201, 151, Mirrored(Plain)}, {Caption(14)}, ""},
                      THashCase{"MirroredProgressive", {97, 61, Mirrored(Progressive())}, {Caption(12)}, ""},
                      THashCase{"MirroredGreyscale", {120, 90, Mirrored(Greyscale())}, {Caption(18)}, ""},
                      THashCase{"MirroredShorterThanBox", {200, 9, Mirrored(Plain)}, {Caption(18)}, ""}),
    [](const auto& info) { return info.param.Name; });

}  // namespace
