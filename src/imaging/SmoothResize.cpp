// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SmoothResize.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "Orientation.h"

namespace {

constexpr double Lobes = 3.0;
// What the Lanczos filter is left at least, shrinking, after the DCT scaling and the
// box average; the box average leaves it less than twice this.
constexpr double FilterMargin = 2.0;

double Lanczos(double x) {
  x = std::fabs(x);
  if (x < 1e-9) return 1.0;
  if (x >= Lobes) return 0.0;
  const double px = std::numbers::pi * x;
  return Lobes * std::sin(px) * std::sin(px / Lobes) / (px * px);
}

// One axis of the work: stored samples, decoded at 1/denominator, averaged in boxes of
// Box decoded samples, filtered to Outputs samples.
struct TAxisPlan {
  int Decoded = 0;  // libjpeg's reduced size: the stored size over the denominator, rounded up
  int Box = 1;
  int Boxes = 0;    // the box average's size
  int Outputs = 0;
  double Scale = 1;  // box samples per output sample
};

TAxisPlan PlanAxis(int stored, int denominator, int outputs) {
  TAxisPlan plan;
  plan.Decoded = (stored + denominator - 1) / denominator;
  plan.Outputs = outputs;
  const double residual = static_cast<double>(stored) / (static_cast<double>(outputs) * denominator);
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
// the coded values themselves, both as 0 to 1. Back goes through 65536 steps, fine
// enough that every coded value comes back as itself.
struct TTransfer {
  float ToFloat[256];
  std::vector<uint8_t> ToByte;

  explicit TTransfer(bool linear) : ToByte(65536) {
    for (int c = 0; c < 256; ++c) {
      const double v = c / 255.0;
      ToFloat[c] = static_cast<float>(!linear ? v : v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    for (int i = 0; i < 65536; ++i) {
      const double l = i / 65535.0;
      const double v = !linear ? l : l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
      ToByte[static_cast<size_t>(i)] = static_cast<uint8_t>(std::clamp(std::lround(v * 255), 0L, 255L));
    }
  }

  uint8_t Byte(float v) const {
    const int i = v <= 0.0f ? 0 : v >= 1.0f ? 65535 : static_cast<int>(v * 65535.0f + 0.5f);
    return ToByte[static_cast<size_t>(i)];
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
  int Denominator = 1;
  TAxisPlan X, Y;  // stored axes
};

TSmoothPlan PlanOf(int storedWidth, int storedHeight, int orientation, int width, int height, int denominator) {
  const bool swapped = OrientationSwapsAxes(orientation);
  const int outWidth = swapped ? height : width, outHeight = swapped ? width : height;
  TSmoothPlan plan;
  plan.Denominator =
      denominator > 0 ? denominator : ReducedScaleDenominator(storedWidth, storedHeight, outWidth, outHeight);
  plan.X = PlanAxis(storedWidth, plan.Denominator, outWidth);
  plan.Y = PlanAxis(storedHeight, plan.Denominator, outHeight);
  return plan;
}

}  // namespace

int ReducedScaleDenominator(int storedWidth, int storedHeight, int targetWidth, int targetHeight) {
  int denominator = 1;
  for (int d = 2; d <= 8; d *= 2) {
    if (storedWidth < FilterMargin * d * targetWidth || storedHeight < FilterMargin * d * targetHeight) break;
    denominator = d;
  }
  return denominator;
}

uint64_t SmoothResizeWorkBytes(const TJPEGHeader& source, int width, int height) {
  const TSmoothPlan plan = PlanOf(source.StoredWidth, source.StoredHeight, source.Orientation, width, height, 0);
  const uint64_t rowFloats = static_cast<uint64_t>(plan.X.Boxes) * 3;
  const uint64_t taps = static_cast<uint64_t>(std::min(plan.Y.Boxes, static_cast<int>(2 * Lobes * std::max(plan.Y.Scale, 1.0)) + 2));
  const uint64_t tables = (static_cast<uint64_t>(plan.X.Outputs) + plan.Y.Outputs) *
                          (sizeof(int) + sizeof(float) * static_cast<uint64_t>(2 * Lobes * std::max(plan.X.Scale, plan.Y.Scale) + 2));
  return (taps + 2) * rowFloats * sizeof(float) + static_cast<uint64_t>(plan.X.Decoded) * 3 + tables;
}

TBitmap DecodeSmooth(const TJPEGImage& source, int width, int height, int denominator) {
  const int orientation = source.Orientation();
  const TSmoothPlan plan =
      PlanOf(source.StoredWidth(), source.StoredHeight(), orientation, width, height, denominator);
  TJPEGRowReader reader(source, plan.Denominator);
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
  const size_t rowFloats = static_cast<size_t>(plan.X.Boxes) * 3;
  std::vector<uint8_t> decoded(static_cast<size_t>(decodedWidth) * (grey ? 1 : 3));
  std::vector<float> ring(static_cast<size_t>(down.Taps) * rowFloats);
  std::vector<float> column(rowFloats);  // the rows of the window filtered down to one
  std::vector<float> boxRow(plan.X.Box > 1 || plan.Y.Box > 1 ? rowFloats : 0);

  // One decoded row into out: averaged across in boxes, as floats of three channels.
  auto linearise = [&](float* out) {
    const int box = plan.X.Box;
    for (int b = 0; b < plan.X.Boxes; ++b, out += 3) {
      const int from = b * box, to = std::min(from + box, decodedWidth);
      float r = 0, g = 0, bl = 0;
      for (int i = from; i < to; ++i) {
        if (grey) {
          const float v = transfer.ToFloat[decoded[static_cast<size_t>(i)]];
          r += v, g += v, bl += v;
        } else {
          const uint8_t* p = decoded.data() + static_cast<size_t>(i) * 3;
          r += transfer.ToFloat[p[0]], g += transfer.ToFloat[p[1]], bl += transfer.ToFloat[p[2]];
        }
      }
      const float scale = to - from == 1 ? 1.0f : 1.0f / static_cast<float>(to - from);
      out[0] = r * scale, out[1] = g * scale, out[2] = bl * scale;
    }
  };
  // The next box row (Box decoded rows averaged, fewer at the bottom) into out.
  auto nextBoxRow = [&](float* out) {
    const int rows = std::min(plan.Y.Box, decodedHeight - reader.NextRow());
    for (int r = 0; r < rows; ++r) {
      reader.ReadRow(decoded.data());
      if (r == 0) {
        linearise(out);
        continue;
      }
      linearise(boxRow.data());
      for (size_t i = 0; i < rowFloats; ++i) out[i] += boxRow[i];
    }
    if (rows > 1) {
      const float scale = 1.0f / static_cast<float>(rows);
      for (size_t i = 0; i < rowFloats; ++i) out[i] *= scale;
    }
  };

  reader.Start();
  int made = 0;  // box rows made so far; row r lives in slot r % Taps of the ring
  for (int y = 0; y < plan.Y.Outputs; ++y) {
    const int first = down.First[static_cast<size_t>(y)];
    for (; made < first + down.Taps; ++made) {
      nextBoxRow(ring.data() + static_cast<size_t>(made % down.Taps) * rowFloats);
    }
    const float* weights = down.Weights.data() + static_cast<size_t>(y) * down.Taps;
    std::fill(column.begin(), column.end(), 0.0f);
    for (int t = 0; t < down.Taps; ++t) {
      const float w = weights[t];
      if (w == 0.0f) continue;
      const float* row = ring.data() + static_cast<size_t>((first + t) % down.Taps) * rowFloats;
      float* out = column.data();
      for (size_t i = 0; i < rowFloats; ++i) out[i] += w * row[i];
    }
    // Stored row y of the target lies along a row or a column of the picture as shown.
    const TPixelPosition start = StoredPosition(inverse, 0, y, width, height);
    const TPixelPosition next = StoredPosition(inverse, plan.X.Outputs > 1 ? 1 : 0, y, width, height);
    const ptrdiff_t step = (next.Y - start.Y) * targetRowBytes + (next.X - start.X) * 3;
    uint8_t* out = pixels + start.Y * targetRowBytes + start.X * 3;
    for (int x = 0; x < plan.X.Outputs; ++x, out += step) {
      const float* w = across.Weights.data() + static_cast<size_t>(x) * across.Taps;
      const float* in = column.data() + static_cast<size_t>(across.First[static_cast<size_t>(x)]) * 3;
      float r = 0, g = 0, b = 0;
      for (int t = 0; t < across.Taps; ++t, in += 3) {
        r += w[t] * in[0], g += w[t] * in[1], b += w[t] * in[2];
      }
      out[0] = transfer.Byte(r), out[1] = transfer.Byte(g), out[2] = transfer.Byte(b);
    }
  }
  reader.Finish();
  return target;
}
