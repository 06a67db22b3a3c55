// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SmoothResize.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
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

// One pixel as the filter carries it: R, G, B and a lane kept at zero, so that each step
// of the filter is one vector operation on the whole pixel (plain SSE on x86-64, no
// fused multiply-add: the same sums in the same order on every run and thread).
using TPixelVec = float __attribute__((vector_size(16)));

TPixelVec Splat(float v) { return TPixelVec{v, v, v, v}; }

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
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    const int c = Start[static_cast<int>(v * Bins)];
    return static_cast<uint8_t>(c + (v >= Boundary[c + 1]));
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

// One decoded row, averaged across in boxes of box pixels, into out as light.
void LineariseRow(const uint8_t* decoded, bool grey, int decodedWidth, int box, const float* toFloat,
                  TPixelVec* out) {
  auto pixel = [&](int i) {
    if (grey) return Splat(toFloat[decoded[i]]);
    const uint8_t* p = decoded + static_cast<size_t>(i) * 3;
    return TPixelVec{toFloat[p[0]], toFloat[p[1]], toFloat[p[2]], 0.0f};
  };
  if (box == 1) {
    for (int i = 0; i < decodedWidth; ++i) out[i] = pixel(i);
    return;
  }
  for (int from = 0; from < decodedWidth; from += box, ++out) {
    const int to = std::min(from + box, decodedWidth);
    TPixelVec sum{};
    for (int i = from; i < to; ++i) sum += pixel(i);
    *out = to - from == 1 ? sum : sum * Splat(1.0f / static_cast<float>(to - from));
  }
}

// out[i] = the sum over t of weights[t] * rows[t][i], t in order, for count pixels;
// four pixels at a time, so that the sums of one tap do not wait on each other.
void FilterDown(const TPixelVec* const* rows, const float* weights, int taps, size_t count, TPixelVec* out) {
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    TPixelVec a0{}, a1{}, a2{}, a3{};
    for (int t = 0; t < taps; ++t) {
      const TPixelVec w = Splat(weights[t]);
      const TPixelVec* row = rows[t] + i;
      a0 += w * row[0], a1 += w * row[1], a2 += w * row[2], a3 += w * row[3];
    }
    out[i] = a0, out[i + 1] = a1, out[i + 2] = a2, out[i + 3] = a3;
  }
  for (; i < count; ++i) {
    TPixelVec a{};
    for (int t = 0; t < taps; ++t) a += Splat(weights[t]) * rows[t][i];
    out[i] = a;
  }
}

// One output pixel across: the taps summed in two interleaved halves, then together.
TPixelVec FilterAcross(const TPixelVec* in, const float* weights, int taps) {
  TPixelVec a0{}, a1{};
  int t = 0;
  for (; t + 2 <= taps; t += 2) {
    a0 += Splat(weights[t]) * in[t];
    a1 += Splat(weights[t + 1]) * in[t + 1];
  }
  if (t < taps) a0 += Splat(weights[t]) * in[t];
  return a0 + a1;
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
  const uint64_t rowBytes = static_cast<uint64_t>(plan.X.Boxes) * sizeof(TPixelVec);
  const uint64_t taps = static_cast<uint64_t>(std::min(plan.Y.Boxes, static_cast<int>(2 * Lobes * std::max(plan.Y.Scale, 1.0)) + 2));
  const uint64_t tables = (static_cast<uint64_t>(plan.X.Outputs) + plan.Y.Outputs) *
                          (sizeof(int) + sizeof(float) * static_cast<uint64_t>(2 * Lobes * std::max(plan.X.Scale, plan.Y.Scale) + 2));
  // The ring of taps rows, the column filtered down and the box row; the decoded row.
  return (taps + 2) * rowBytes + static_cast<uint64_t>(plan.X.Decoded) * 3 + tables;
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
  const size_t boxes = static_cast<size_t>(plan.X.Boxes);
  std::vector<uint8_t> decoded(static_cast<size_t>(decodedWidth) * (grey ? 1 : 3));
  std::vector<TPixelVec> ring(static_cast<size_t>(down.Taps) * boxes);
  std::vector<TPixelVec> column(boxes);  // the rows of the window filtered down to one
  std::vector<TPixelVec> boxRow(plan.Y.Box > 1 ? boxes : 0);
  std::vector<const TPixelVec*> window(static_cast<size_t>(down.Taps));

  // The next box row (Box decoded rows averaged, fewer at the bottom) into out.
  auto nextBoxRow = [&](TPixelVec* out) {
    const int rows = std::min(plan.Y.Box, decodedHeight - reader.NextRow());
    for (int r = 0; r < rows; ++r) {
      reader.ReadRow(decoded.data());
      TPixelVec* into = r == 0 ? out : boxRow.data();
      LineariseRow(decoded.data(), grey, decodedWidth, plan.X.Box, transfer.ToFloat, into);
      if (r > 0) {
        for (size_t i = 0; i < boxes; ++i) out[i] += into[i];
      }
    }
    if (rows > 1) {
      const TPixelVec scale = Splat(1.0f / static_cast<float>(rows));
      for (size_t i = 0; i < boxes; ++i) out[i] *= scale;
    }
  };

  reader.Start();
  int made = 0;  // box rows made so far; row r lives in slot r % Taps of the ring
  for (int y = 0; y < plan.Y.Outputs; ++y) {
    const int first = down.First[static_cast<size_t>(y)];
    for (; made < first + down.Taps; ++made) {
      nextBoxRow(ring.data() + static_cast<size_t>(made % down.Taps) * boxes);
    }
    for (int t = 0; t < down.Taps; ++t) {
      window[static_cast<size_t>(t)] = ring.data() + static_cast<size_t>((first + t) % down.Taps) * boxes;
    }
    FilterDown(window.data(), down.Weights.data() + static_cast<size_t>(y) * down.Taps, down.Taps, boxes,
               column.data());
    // Stored row y of the target lies along a row or a column of the picture as shown.
    const TPixelPosition start = StoredPosition(inverse, 0, y, width, height);
    const TPixelPosition next = StoredPosition(inverse, plan.X.Outputs > 1 ? 1 : 0, y, width, height);
    const ptrdiff_t step = (next.Y - start.Y) * targetRowBytes + (next.X - start.X) * 3;
    uint8_t* out = pixels + start.Y * targetRowBytes + start.X * 3;
    for (int x = 0; x < plan.X.Outputs; ++x, out += step) {
      const TPixelVec v = FilterAcross(column.data() + across.First[static_cast<size_t>(x)],
                                       across.Weights.data() + static_cast<size_t>(x) * across.Taps, across.Taps);
      out[0] = transfer.Byte(v[0]), out[1] = transfer.Byte(v[1]), out[2] = transfer.Byte(v[2]);
    }
  }
  reader.Finish();
  return target;
}
