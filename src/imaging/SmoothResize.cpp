// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SmoothResize.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "Orientation.h"

namespace {

constexpr double Lobes = 3.0;
// What the Lanczos filter is left at least, shrinking, after the DCT scaling and the
// box average; the box average leaves it less than twice this. Scales between the
// powers of two (3/8, 6/8) at a margin of 1.5 were tried: faster, but at that margin
// they lose the promised quality on SmoothResizeTest's photo-like picture.
constexpr double FilterMargin = 2.0;

// A row as the filter carries it: R, G, B as floats, pixel after pixel (greys as three
// equal values), padded with zeros to whole blocks of Block floats and at least one
// float more than its pixels: the pass across reads each pixel as four floats. Plain
// SSE vectors on x86-64 (wider ones slowed the whole process down on the processors
// measured) and no fused multiply-add: every value is the same sum of the same
// products in the same order, so the bytes are the same on every run and thread.
constexpr size_t Block = 16;

size_t RowFloats(int pixels) { return (static_cast<size_t>(pixels) * 3 + 1 + Block - 1) / Block * Block; }

// Four floats, loaded from and stored to floats at any alignment (through memcpy, which
// compilers turn into one unaligned load or store).
using TVec4 = float __attribute__((vector_size(16)));

TVec4 Load(const float* from) {
  TVec4 v;
  std::memcpy(&v, from, sizeof v);
  return v;
}

void Store(float* to, const TVec4& v) { std::memcpy(to, &v, sizeof v); }

void Splat(TVec4& out, float v) { out = TVec4{v, v, v, v}; }

double Lanczos(double x) {
  x = std::fabs(x);
  if (x < 1e-9) return 1.0;
  if (x >= Lobes) return 0.0;
  const double px = std::numbers::pi * x;
  return Lobes * std::sin(px) * std::sin(px / Lobes) / (px * px);
}

// One axis of the work: stored samples, decoded at eighths / 8, averaged in boxes of
// Box decoded samples, filtered to Outputs samples.
struct TAxisPlan {
  int Decoded = 0;  // libjpeg's reduced size: the stored size times eighths / 8, rounded up
  int Box = 1;
  int Boxes = 0;    // the box average's size
  int Outputs = 0;
  double Scale = 1;  // box samples per output sample
};

TAxisPlan PlanAxis(int stored, int eighths, int outputs) {
  TAxisPlan plan;
  plan.Decoded = static_cast<int>((static_cast<int64_t>(stored) * eighths + 7) / 8);
  plan.Outputs = outputs;
  // Decoded sample k covers stored samples k * 8 / eighths up to the next one, so the
  // decoded samples per output are the stored ones scaled, not the rounded-up size's.
  const double residual = static_cast<double>(stored) * eighths / (8.0 * outputs);
  plan.Box = std::max(1, static_cast<int>(residual / FilterMargin));
  plan.Boxes = (plan.Decoded + plan.Box - 1) / plan.Box;
  plan.Scale = residual / plan.Box;
  return plan;
}

// The filter along one axis: output j takes Taps source samples from First[j] on, with
// Weights[j * Taps ...] (zero where the window is narrower). Output j is centred at
// (j + 1/2) * Scale - 1/2 in source samples; a window cut by the picture's edge is
// weighted over what remains.
struct TAxisFilter {
  int Taps = 0;
  std::vector<int> First;
  std::vector<float> Weights;
};

TAxisFilter MakeFilter(const TAxisPlan& plan) {
  const int sources = plan.Boxes, outputs = plan.Outputs;
  const double width = std::max(plan.Scale, 1.0);
  const double support = Lobes * width;
  std::vector<int> low(static_cast<size_t>(outputs)), high(static_cast<size_t>(outputs));
  TAxisFilter filter;
  for (int j = 0; j < outputs; ++j) {
    const double centre = (j + 0.5) * plan.Scale - 0.5;
    low[j] = std::max(0, static_cast<int>(std::floor(centre - support)) + 1);
    high[j] = std::min(sources - 1, static_cast<int>(std::ceil(centre + support)) - 1);
    if (high[j] < low[j]) low[j] = high[j] = std::clamp(static_cast<int>(std::lround(centre)), 0, sources - 1);
    filter.Taps = std::max(filter.Taps, high[j] - low[j] + 1);
  }
  filter.First.resize(static_cast<size_t>(outputs));
  filter.Weights.assign(static_cast<size_t>(outputs) * filter.Taps, 0.0f);
  std::vector<double> weights;
  for (int j = 0; j < outputs; ++j) {
    const double centre = (j + 0.5) * plan.Scale - 0.5;
    weights.clear();
    double sum = 0;
    for (int i = low[j]; i <= high[j]; ++i) {
      weights.push_back(Lanczos((i - centre) / width));
      sum += weights.back();
    }
    // The window starts early enough that all its taps lie inside the picture.
    const int first = std::min(low[j], sources - filter.Taps);
    filter.First[j] = first;
    float* out = filter.Weights.data() + static_cast<size_t>(j) * filter.Taps + (low[j] - first);
    if (sum <= 0) {
      const int nearest = std::clamp(static_cast<int>(std::lround(centre)), low[j], high[j]);
      out[nearest - low[j]] = 1.0f;
      continue;
    }
    for (size_t i = 0; i < weights.size(); ++i) out[i] = static_cast<float>(weights[i] / sum);
  }
  return filter;
}

// Coded values to what the filter averages and back: linear light (the sRGB curve) or
// the coded values themselves, both as 0 to 1. Back is to the nearest coded value: the
// one whose interval, between the values of the half-steps around it, holds the value.
// A table of Bins steps gives the coded value at the start of each step; a step holds
// at most one boundary (the curve's steepest, near black, moves 0.8 coded values per
// step), so one comparison finishes. Small enough to stay in the first-level cache.
struct TTransfer {
  static constexpr int Bins = 4096;
  float ToFloat[256];
  float Boundary[257];  // Boundary[c]: where coded value c - 1/2 lies; the ends open
  uint8_t Start[Bins + 1];

  explicit TTransfer(bool linear) {
    auto toFloat = [&](double v) { return !linear ? v : v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    for (int c = 0; c < 256; ++c) ToFloat[c] = static_cast<float>(toFloat(c / 255.0));
    Boundary[0] = -std::numeric_limits<float>::infinity();
    Boundary[256] = std::numeric_limits<float>::infinity();
    for (int c = 1; c < 256; ++c) Boundary[c] = static_cast<float>(toFloat((c - 0.5) / 255.0));
    int c = 0;
    for (int i = 0; i <= Bins; ++i) {
      const float v = static_cast<float>(i) / Bins;
      while (v >= Boundary[c + 1]) ++c;
      Start[i] = static_cast<uint8_t>(c);
    }
  }

  uint8_t Byte(float v) const {
    // Values below 0 and above 1 (the filter's overshoot) are held to 0 and 1, and what
    // is not a number to 0; 0 lies below Boundary[1] and 1 below Boundary[256].
    v = std::min(std::max(0.0f, v), 1.0f);
    const int c = Start[static_cast<int>(v * Bins)];
    return static_cast<uint8_t>(c + (v >= Boundary[c + 1]));
  }

  void Bytes(const float* __restrict in, size_t count, uint8_t* __restrict out) const {
    for (size_t i = 0; i < count; ++i) out[i] = Byte(in[i]);
  }
};

const TTransfer& Transfer(bool linear) {
  static const TTransfer linearLight(true), coded(false);
  return linear ? linearLight : coded;
}

// The inverse of an orientation: where the shown picture's pixel goes back to.
int InverseOrientation(int orientation) {
  if (orientation == 6) return 8;
  if (orientation == 8) return 6;
  return orientation;
}

struct TSmoothPlan {
  int Eighths = 8;
  TAxisPlan X, Y;  // stored axes
};

TSmoothPlan PlanOf(int storedWidth, int storedHeight, int orientation, int width, int height, int eighths) {
  const bool swapped = OrientationSwapsAxes(orientation);
  const int outWidth = swapped ? height : width, outHeight = swapped ? width : height;
  TSmoothPlan plan;
  plan.Eighths = eighths > 0 ? eighths : ReducedScaleEighths(storedWidth, storedHeight, outWidth, outHeight);
  plan.X = PlanAxis(storedWidth, plan.Eighths, outWidth);
  plan.Y = PlanAxis(storedHeight, plan.Eighths, outHeight);
  return plan;
}

// Two rows filtered down in one pass over the window's rows: outA[i] = the sum over t of
// weightsA[t] * rows[t][i], outB[i] that of weightsB[t] * rows[skip + t][i], t in order
// up to taps (skip at most taps), for count floats (a multiple of Block). The windows of
// neighbouring outputs share most of their rows, and the pass is bound by loading them:
// each is loaded once for both. Four vectors at a time, so that the sums of one tap do
// not wait on each other.
void FilterDownPair(const float* const* rows, int skip, int taps, const float* weightsA, const float* weightsB,
                    size_t count, float* outA, float* outB) {
  for (size_t i = 0; i < count; i += Block) {
    TVec4 a0{}, a1{}, a2{}, a3{}, b0{}, b1{}, b2{}, b3{}, w;
    int r = 0;
    for (; r < skip; ++r) {
      Splat(w, weightsA[r]);
      const float* row = rows[r] + i;
      a0 += w * Load(row), a1 += w * Load(row + 4), a2 += w * Load(row + 8), a3 += w * Load(row + 12);
    }
    for (; r < taps; ++r) {
      const float* row = rows[r] + i;
      const TVec4 v0 = Load(row), v1 = Load(row + 4), v2 = Load(row + 8), v3 = Load(row + 12);
      Splat(w, weightsA[r]);
      a0 += w * v0, a1 += w * v1, a2 += w * v2, a3 += w * v3;
      Splat(w, weightsB[r - skip]);
      b0 += w * v0, b1 += w * v1, b2 += w * v2, b3 += w * v3;
    }
    for (; r < taps + skip; ++r) {
      Splat(w, weightsB[r - skip]);
      const float* row = rows[r] + i;
      b0 += w * Load(row), b1 += w * Load(row + 4), b2 += w * Load(row + 8), b3 += w * Load(row + 12);
    }
    Store(outA + i, a0), Store(outA + i + 4, a1), Store(outA + i + 8, a2), Store(outA + i + 12, a3);
    Store(outB + i, b0), Store(outB + i + 4, b1), Store(outB + i + 8, b2), Store(outB + i + 12, b3);
  }
}

// The rows filtered down, columns[0 ... rows - 1], filtered across into out[k]: output
// pixel x takes taps pixels from pixel first[x] on, with weights[x * taps ...], summed
// in two interleaved halves (even taps, odd taps), then together; it lands in out[k][3x
// ...] (one spare float after the last). The rows share each weight loaded.
template <int Rows>
void FilterAcross(const float* const* columns, const int* first, const float* weights, int taps, int outputs,
                  float* const* out) {
  for (int x = 0; x < outputs; ++x) {
    const size_t from = static_cast<size_t>(first[x]) * 3;
    const float* w = weights + static_cast<size_t>(x) * taps;
    TVec4 a0[Rows]{}, a1[Rows]{}, w0, w1;
    auto pixel = [&](int k, int t) { return Load(columns[k] + from + static_cast<size_t>(t) * 3); };
    int t = 0;
    for (; t + 2 <= taps; t += 2) {
      Splat(w0, w[t]), Splat(w1, w[t + 1]);
      for (int k = 0; k < Rows; ++k) a0[k] += w0 * pixel(k, t), a1[k] += w1 * pixel(k, t + 1);
    }
    if (t < taps) {
      Splat(w0, w[t]);
      for (int k = 0; k < Rows; ++k) a0[k] += w0 * pixel(k, t);
    }
    for (int k = 0; k < Rows; ++k) Store(out[k] + static_cast<size_t>(x) * 3, a0[k] + a1[k]);
  }
}

// One decoded row, averaged across in boxes of box pixels, into out as light.
void LineariseRow(const uint8_t* decoded, bool grey, int decodedWidth, int box, const float* toFloat, float* out) {
  if (box == 1 && !grey) {
    // Four values to a store: the loop is bound by its stores.
    const size_t n = static_cast<size_t>(decodedWidth) * 3;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      Store(out + i, TVec4{toFloat[decoded[i]], toFloat[decoded[i + 1]], toFloat[decoded[i + 2]],
                           toFloat[decoded[i + 3]]});
    }
    for (; i < n; ++i) out[i] = toFloat[decoded[i]];
    return;
  }
  auto value = [&](int i, int c) { return toFloat[grey ? decoded[i] : decoded[static_cast<size_t>(i) * 3 + c]]; };
  for (int from = 0; from < decodedWidth; from += box, out += 3) {
    const int to = std::min(from + box, decodedWidth);
    for (int c = 0; c < 3; ++c) {
      float sum = 0.0f;
      for (int i = from; i < to; ++i) sum += value(i, c);
      out[c] = to - from == 1 ? sum : sum * (1.0f / static_cast<float>(to - from));
    }
  }
}

}  // namespace

int ReducedScaleEighths(int storedWidth, int storedHeight, int targetWidth, int targetHeight) {
  for (int eighths = 1; eighths < 8; eighths *= 2) {
    if (static_cast<double>(storedWidth) * eighths >= FilterMargin * 8 * targetWidth &&
        static_cast<double>(storedHeight) * eighths >= FilterMargin * 8 * targetHeight) {
      return eighths;
    }
  }
  return 8;
}

uint64_t SmoothResizeWorkBytes(const TJPEGHeader& source, int width, int height) {
  const TSmoothPlan plan = PlanOf(source.StoredWidth, source.StoredHeight, source.Orientation, width, height, 0);
  const uint64_t rowBytes = RowFloats(plan.X.Boxes) * sizeof(float);
  const uint64_t taps = static_cast<uint64_t>(std::min(plan.Y.Boxes, static_cast<int>(2 * Lobes * std::max(plan.Y.Scale, 1.0)) + 2));
  // How far the windows of two neighbouring outputs start apart, at most.
  const uint64_t step = static_cast<uint64_t>(std::ceil(std::max(plan.Y.Scale, 1.0))) + 1;
  const uint64_t tables = (static_cast<uint64_t>(plan.X.Outputs) + plan.Y.Outputs) *
                          (sizeof(int) + sizeof(float) * static_cast<uint64_t>(2 * Lobes * std::max(plan.X.Scale, plan.Y.Scale) + 2));
  // The ring of two windows' rows, the two rows filtered down and the box row; the
  // decoded row; two output rows filtered across, as floats, and one as bytes.
  return (taps + step + 3) * rowBytes + static_cast<uint64_t>(plan.X.Decoded) * 3 +
         RowFloats(plan.X.Outputs) * (2 * sizeof(float) + 1) + tables;
}

TBitmap DecodeSmooth(const TJPEGImage& source, int width, int height, int eighths) {
  const int orientation = source.Orientation();
  const TSmoothPlan plan = PlanOf(source.StoredWidth(), source.StoredHeight(), orientation, width, height, eighths);
  TJPEGRowReader reader(source, plan.Eighths);
  const TAxisFilter across = MakeFilter(plan.X), down = MakeFilter(plan.Y);
  const bool linear = plan.X.Outputs < source.StoredWidth() || plan.Y.Outputs < source.StoredHeight();
  const TTransfer& transfer = Transfer(linear);

  TBitmap target;
  target.Allocate(width, height, TPixelFormat::pf24bit);
  uint8_t* pixels = target.MutablePixels();
  const ptrdiff_t targetRowBytes = static_cast<ptrdiff_t>(target.RowBytes());
  const int inverse = InverseOrientation(orientation);

  const int decodedWidth = reader.Width(), decodedHeight = reader.Height();
  const bool grey = reader.PixelFormat() == TPixelFormat::pf8bit;
  const size_t rowFloats = RowFloats(plan.X.Boxes);
  std::vector<uint8_t> decoded(static_cast<size_t>(decodedWidth) * (grey ? 1 : 3));
  // Outputs go in pairs: the ring holds both windows.
  int windowStep = 0;  // how far the windows of neighbouring outputs start apart, at most
  for (size_t y = 1; y < down.First.size(); ++y) windowStep = std::max(windowStep, down.First[y] - down.First[y - 1]);
  const int ringRows = down.Taps + windowStep;
  std::vector<float> ring(static_cast<size_t>(ringRows) * rowFloats);
  std::vector<float> columns(2 * rowFloats);  // the rows of the windows filtered down to one each
  std::vector<float> boxRow(plan.Y.Box > 1 ? rowFloats : 0);
  std::vector<const float*> window(static_cast<size_t>(ringRows));
  const size_t outFloats = static_cast<size_t>(plan.X.Outputs) * 3;
  const size_t outRowFloats = RowFloats(plan.X.Outputs);
  std::vector<float> filtered(2 * outRowFloats);  // two output rows, filtered across
  std::vector<uint8_t> bytes(outFloats);

  // The next box row (Box decoded rows averaged, fewer at the bottom) into out.
  auto nextBoxRow = [&](float* out) {
    const int rows = std::min(plan.Y.Box, decodedHeight - reader.NextRow());
    for (int r = 0; r < rows; ++r) {
      reader.ReadRow(decoded.data());
      float* into = r == 0 ? out : boxRow.data();
      LineariseRow(decoded.data(), grey, decodedWidth, plan.X.Box, transfer.ToFloat, into);
      if (r > 0) {
        for (size_t i = 0; i < rowFloats; ++i) out[i] += into[i];
      }
    }
    if (rows > 1) {
      const float scale = 1.0f / static_cast<float>(rows);
      for (size_t i = 0; i < rowFloats; ++i) out[i] *= scale;
    }
  };

  // Output rows y ... y + rows - 1 (one or two) from the pair of windows filtered down,
  // columns, into the target.
  auto finishRows = [&](int y, int rows) {
    const float* from[2] = {columns.data(), columns.data() + rowFloats};
    float* to[2] = {filtered.data(), filtered.data() + outRowFloats};
    FilterAcross<2>(from, across.First.data(), across.Weights.data(), across.Taps, plan.X.Outputs, to);
    for (int k = 0; k < rows; ++k) {
      // Stored row y of the target lies along a row or a column of the picture as shown.
      const TPixelPosition start = StoredPosition(inverse, 0, y + k, width, height);
      const TPixelPosition next = StoredPosition(inverse, plan.X.Outputs > 1 ? 1 : 0, y + k, width, height);
      const ptrdiff_t step = (next.Y - start.Y) * targetRowBytes + (next.X - start.X) * 3;
      uint8_t* out = pixels + start.Y * targetRowBytes + start.X * 3;
      uint8_t* converted = step == 3 ? out : bytes.data();
      transfer.Bytes(to[k], outFloats, converted);
      if (step != 3) {
        for (int x = 0; x < plan.X.Outputs; ++x, out += step) std::copy_n(bytes.data() + static_cast<size_t>(x) * 3, 3, out);
      }
    }
  };

  reader.Start();
  int made = 0;  // box rows made so far; row r lives in slot r % ringRows of the ring
  for (int y = 0; y < plan.Y.Outputs;) {
    const bool pair = y + 1 < plan.Y.Outputs;
    const int first = down.First[static_cast<size_t>(y)];
    const int skip = pair ? down.First[static_cast<size_t>(y) + 1] - first : 0;
    for (; made < first + skip + down.Taps; ++made) {
      nextBoxRow(ring.data() + static_cast<size_t>(made % ringRows) * rowFloats);
    }
    for (int r = 0; r < skip + down.Taps; ++r) {
      window[static_cast<size_t>(r)] = ring.data() + static_cast<size_t>((first + r) % ringRows) * rowFloats;
    }
    // The last row of an odd count is filtered twice over, as a pair with itself.
    const float* weights = down.Weights.data() + static_cast<size_t>(y) * down.Taps;
    FilterDownPair(window.data(), skip, down.Taps, weights, pair ? weights + down.Taps : weights, rowFloats,
                   columns.data(), columns.data() + rowFloats);
    finishRows(y, pair ? 2 : 1);
    y += pair ? 2 : 1;
  }
  reader.Finish();
  return target;
}
