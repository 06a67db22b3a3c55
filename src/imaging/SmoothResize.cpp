// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SmoothResize.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <vector>

#include "Orientation.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double Lobes = 3.0;
// What the Lanczos filter is left at least, shrinking, after the DCT scaling and the
// box average; the box average leaves it less than twice this. Scales between the
// powers of two (3/8, 6/8) at a margin of 1.5 were tried: faster, but at that margin
// they lose the promised quality on SmoothResizeTest's photo-like picture.
constexpr double FilterMargin = 2.0;

// Light and weights as 16-bit fixed point: One is 1.0. Sums of products are exact in
// 32 bits, so the bytes are the same on every run, thread and processor, with or
// without vector instructions; and half the bytes of floats go through the caches,
// which bound the passes. A step of light near black is five units.
constexpr int FractionBits = 14;
constexpr int32_t One = 1 << FractionBits;
constexpr int32_t Half = One / 2;

// A row as the filter carries it: three planes (R, G, B; a grey picture's three equal)
// of Lanes-value blocks, each padded with zeros by at least a block: the pass across
// reads its taps a block at a time. The planes together are padded to Block values.
constexpr size_t Lanes = 8;
constexpr size_t Block = 16;

size_t PlaneLength(int pixels) { return (static_cast<size_t>(pixels) + 2 * Lanes - 1) / Lanes * Lanes; }

size_t RowLength(int pixels) { return (3 * PlaneLength(pixels) + Block - 1) / Block * Block; }

int32_t Rounded(int32_t sum) { return (sum + Half) >> FractionBits; }

[[maybe_unused]] int16_t Saturated(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

#if defined(__SSE2__)
// Rounded, four at a time.
__m128i Rounded(__m128i sums) { return _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(Half)), FractionBits); }
#endif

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
// Weights[j * Stride ...] (zero where the window is narrower). Output j is centred at
// (j + 1/2) * Scale - 1/2 in source samples; a window cut by the picture's edge is
// weighted over what remains.
struct TAxisFilter {
  int Taps = 0;
  int Stride = 0;  // Taps padded with zero weights to whole blocks of Lanes
  std::vector<int> First;
  std::vector<int16_t> Weights;  // Stride to an output, summing to One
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
  filter.Stride = static_cast<int>((static_cast<size_t>(filter.Taps) + Lanes - 1) / Lanes * Lanes);
  filter.First.resize(static_cast<size_t>(outputs));
  filter.Weights.assign(static_cast<size_t>(outputs) * filter.Stride, 0);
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
    int16_t* out = filter.Weights.data() + static_cast<size_t>(j) * filter.Stride + (low[j] - first);
    if (sum <= 0) {
      const int nearest = std::clamp(static_cast<int>(std::lround(centre)), low[j], high[j]);
      out[nearest - low[j]] = static_cast<int16_t>(One);
      continue;
    }
    // Rounded, then what rounding lost or added goes to the largest weight: a flat area
    // stays exactly as flat. A window's weights lie well inside -1 ... 1.5 (it always
    // holds a sample within half a step of its centre); held there, no sum of products
    // overflows 32 bits.
    auto held = [](long w) { return static_cast<int16_t>(std::clamp<long>(w, -One, One + Half)); };
    int32_t total = 0;
    size_t largest = 0;
    for (size_t i = 0; i < weights.size(); ++i) {
      out[i] = held(std::lround(weights[i] / sum * One));
      total += out[i];
      if (std::fabs(weights[i]) > std::fabs(weights[largest])) largest = i;
    }
    out[largest] = held(out[largest] + One - total);
  }
  return filter;
}

// The filters of the last picture this thread resized: the pictures of a batch mostly
// share their size, and making the weights took a hundredth of the whole work.
const TAxisFilter& Filter(const TAxisPlan& plan, int axis) {
  struct TMade {
    int Boxes = -1, Outputs = -1;
    double Scale = 0;
    TAxisFilter Filter;
  };
  thread_local TMade made[2];
  TMade& last = made[axis];
  if (last.Boxes != plan.Boxes || last.Outputs != plan.Outputs || last.Scale != plan.Scale) {
    last.Filter = MakeFilter(plan);
    last.Boxes = plan.Boxes, last.Outputs = plan.Outputs, last.Scale = plan.Scale;
  }
  return last.Filter;
}

// Coded values to what the filter averages and back: linear light (the sRGB curve) or
// the coded values themselves, both as 0 to One. Back is to the nearest coded value:
// the one whose interval, between the values of the half-steps around it, holds the
// value. Every coded value comes back as itself: the narrowest interval, near black,
// is five units wide.
struct TTransfer {
  int16_t ToShort[256];
  uint8_t ToByte[One + 1];

  explicit TTransfer(bool linear) {
    auto toLight = [&](double v) { return !linear ? v : v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    for (int c = 0; c < 256; ++c) ToShort[c] = static_cast<int16_t>(std::lround(toLight(c / 255.0) * One));
    int c = 0;
    for (int32_t v = 0; v <= One; ++v) {
      while (c < 255 && v >= toLight((c + 0.5) / 255.0) * One) ++c;
      ToByte[v] = static_cast<uint8_t>(c);
    }
  }

  // Values below 0 and above One (the filter's overshoot) are held to 0 and One.
  uint8_t Byte(int32_t sum) const { return ToByte[std::clamp(Rounded(sum), 0, One)]; }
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

// Two 16-bit weights packed as one 32-bit value, low first: the weights of a pair of
// neighbouring rows, multiplied with the pair's values interleaved and summed in one
// instruction.
int32_t Pair(int16_t low, int16_t high) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                              static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16);
}

// Two rows filtered down in one pass over the window's rows, taken in pairs: outA[i] =
// the sum over pairs p < endA of weightsA[p] times rows 2p and 2p + 1 at i, outB[i] that
// over pairs from startB on with weightsB, each rounded back to 16 bits; for length
// values (a multiple of Block). The windows of neighbouring outputs share most of their
// rows, and the pass is bound by loading them: each is loaded once for both.
void FilterDownPair(const int16_t* const* rows, int pairs, int endA, int startB, const int32_t* weightsA,
                    const int32_t* weightsB, size_t length, int16_t* outA, int16_t* outB) {
#if defined(__SSE2__)
  auto load = [](const int16_t* from) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)); };
  auto store = [](int16_t* to, __m128i low, __m128i high) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_packs_epi32(Rounded(low), Rounded(high)));
  };
  for (size_t i = 0; i < length; i += Block) {
    __m128i a0 = _mm_setzero_si128(), a1 = a0, a2 = a0, a3 = a0, b0 = a0, b1 = a0, b2 = a0, b3 = a0;
    for (int p = 0; p < pairs; ++p) {
      const int16_t* first = rows[2 * p] + i;
      const int16_t* second = rows[2 * p + 1] + i;
      const __m128i x0 = load(first), x1 = load(first + 8), y0 = load(second), y1 = load(second + 8);
      const __m128i v0 = _mm_unpacklo_epi16(x0, y0), v1 = _mm_unpackhi_epi16(x0, y0);
      const __m128i v2 = _mm_unpacklo_epi16(x1, y1), v3 = _mm_unpackhi_epi16(x1, y1);
      if (p < endA) {
        const __m128i w = _mm_set1_epi32(weightsA[p]);
        a0 = _mm_add_epi32(a0, _mm_madd_epi16(v0, w)), a1 = _mm_add_epi32(a1, _mm_madd_epi16(v1, w));
        a2 = _mm_add_epi32(a2, _mm_madd_epi16(v2, w)), a3 = _mm_add_epi32(a3, _mm_madd_epi16(v3, w));
      }
      if (p >= startB) {
        const __m128i w = _mm_set1_epi32(weightsB[p]);
        b0 = _mm_add_epi32(b0, _mm_madd_epi16(v0, w)), b1 = _mm_add_epi32(b1, _mm_madd_epi16(v1, w));
        b2 = _mm_add_epi32(b2, _mm_madd_epi16(v2, w)), b3 = _mm_add_epi32(b3, _mm_madd_epi16(v3, w));
      }
    }
    store(outA + i, a0, a1), store(outA + i + 8, a2, a3);
    store(outB + i, b0, b1), store(outB + i + 8, b2, b3);
  }
#else
  auto term = [&](int32_t weights, int p, size_t i) {
    return rows[2 * p][i] * static_cast<int16_t>(weights & 0xffff) + rows[2 * p + 1][i] * (weights >> 16);
  };
  for (size_t i = 0; i < length; ++i) {
    int32_t a = 0, b = 0;
    for (int p = 0; p < pairs; ++p) {
      if (p < endA) a += term(weightsA[p], p, i);
      if (p >= startB) b += term(weightsB[p], p, i);
    }
    outA[i] = Saturated(Rounded(a)), outB[i] = Saturated(Rounded(b));
  }
#endif
}

// The two rows filtered down, columns[k] (three planes of planeLength), filtered across
// into out[k] as coded R, G, B: output pixel x takes stride values from first[x] on,
// with weights[x * stride ...]. The six planes share each block of weights loaded.
void FilterAcross(const int16_t* const* columns, size_t planeLength, const int* first, const int16_t* weights,
                  int stride, int outputs, const TTransfer& transfer, uint8_t* const* out) {
  const int16_t* bases[6];
  for (int q = 0; q < 6; ++q) bases[q] = columns[q / 3] + static_cast<size_t>(q % 3) * planeLength;
  for (int x = 0; x < outputs; ++x) {
    const int16_t* w = weights + static_cast<size_t>(x) * stride;
    const int16_t* planes[6];
#pragma GCC unroll 6
    for (int q = 0; q < 6; ++q) planes[q] = bases[q] + first[x];
#if defined(__SSE2__)
    auto load = [](const int16_t* from) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)); };
    __m128i s0 = _mm_setzero_si128(), s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0;
    for (int t = 0; t < stride; t += static_cast<int>(Lanes)) {
      const __m128i weight = load(w + t);
      s0 = _mm_add_epi32(s0, _mm_madd_epi16(load(planes[0] + t), weight));
      s1 = _mm_add_epi32(s1, _mm_madd_epi16(load(planes[1] + t), weight));
      s2 = _mm_add_epi32(s2, _mm_madd_epi16(load(planes[2] + t), weight));
      s3 = _mm_add_epi32(s3, _mm_madd_epi16(load(planes[3] + t), weight));
      s4 = _mm_add_epi32(s4, _mm_madd_epi16(load(planes[4] + t), weight));
      s5 = _mm_add_epi32(s5, _mm_madd_epi16(load(planes[5] + t), weight));
    }
    // Each vector's four partial sums added up, four vectors at a time.
    auto total = [](__m128i v0, __m128i v1, __m128i v2, __m128i v3) {
      const __m128i low = _mm_add_epi32(_mm_unpacklo_epi32(v0, v1), _mm_unpackhi_epi32(v0, v1));
      const __m128i high = _mm_add_epi32(_mm_unpacklo_epi32(v2, v3), _mm_unpackhi_epi32(v2, v3));
      return _mm_add_epi32(_mm_unpacklo_epi64(low, high), _mm_unpackhi_epi64(low, high));
    };
    // Rounded, held to 0 ... One as 16-bit values (R, G, B of both rows), then coded.
    __m128i light = _mm_packs_epi32(Rounded(total(s0, s1, s2, s3)), Rounded(total(s4, s5, s4, s5)));
    light = _mm_min_epi16(_mm_max_epi16(light, _mm_setzero_si128()), _mm_set1_epi16(static_cast<int16_t>(One)));
    uint8_t* const to0 = out[0] + static_cast<size_t>(x) * 3;
    uint8_t* const to1 = out[1] + static_cast<size_t>(x) * 3;
    to0[0] = transfer.ToByte[_mm_extract_epi16(light, 0)], to0[1] = transfer.ToByte[_mm_extract_epi16(light, 1)];
    to0[2] = transfer.ToByte[_mm_extract_epi16(light, 2)], to1[0] = transfer.ToByte[_mm_extract_epi16(light, 3)];
    to1[1] = transfer.ToByte[_mm_extract_epi16(light, 4)], to1[2] = transfer.ToByte[_mm_extract_epi16(light, 5)];
#else
    int32_t sums[6];
    for (int q = 0; q < 6; ++q) {
      sums[q] = 0;
      for (int t = 0; t < stride; ++t) sums[q] += planes[q][t] * w[t];
    }
    for (int q = 0; q < 6; ++q) out[q / 3][static_cast<size_t>(x) * 3 + q % 3] = transfer.Byte(sums[q]);
#endif
  }
}

// One decoded row, averaged across in boxes of box pixels, into the three planes of out.
void LineariseRow(const uint8_t* decoded, bool grey, int decodedWidth, int box, const int16_t* toShort,
                  size_t planeLength, int16_t* out) {
  int16_t* const red = out;
  int16_t* const green = out + planeLength;
  int16_t* const blue = out + 2 * planeLength;
  if (box == 1 && !grey) {
    int i = 0;
    // Four values to a store, put together in a 64-bit register (first value lowest, as
    // a little-endian store puts it first): the loop is bound by its stores, and
    // inserting values into vectors one by one cost more.
    auto four = [&](const uint8_t* d) {
      return static_cast<uint64_t>(static_cast<uint16_t>(toShort[d[0]])) |
             static_cast<uint64_t>(static_cast<uint16_t>(toShort[d[3]])) << 16 |
             static_cast<uint64_t>(static_cast<uint16_t>(toShort[d[6]])) << 32 |
             static_cast<uint64_t>(static_cast<uint16_t>(toShort[d[9]])) << 48;
    };
    if constexpr (std::endian::native == std::endian::little) {
      for (; i + 4 <= decodedWidth; i += 4, decoded += 12) {
        const uint64_t r = four(decoded), g = four(decoded + 1), b = four(decoded + 2);
        std::memcpy(red + i, &r, sizeof r), std::memcpy(green + i, &g, sizeof g), std::memcpy(blue + i, &b, sizeof b);
      }
    }
    for (; i < decodedWidth; ++i, decoded += 3) {
      red[i] = toShort[decoded[0]], green[i] = toShort[decoded[1]], blue[i] = toShort[decoded[2]];
    }
    return;
  }
  const int channels = grey ? 1 : 3;
  for (int from = 0, x = 0; from < decodedWidth; from += box, ++x) {
    const int to = std::min(from + box, decodedWidth), count = to - from;
    for (int c = 0; c < 3; ++c) {
      int32_t sum = 0;
      for (int i = from; i < to; ++i) sum += toShort[decoded[static_cast<size_t>(i) * channels + (grey ? 0 : c)]];
      out[static_cast<size_t>(c) * planeLength + x] = static_cast<int16_t>((sum + count / 2) / count);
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
  const uint64_t rowBytes = RowLength(plan.X.Boxes) * sizeof(int16_t);
  const uint64_t taps = static_cast<uint64_t>(std::min(plan.Y.Boxes, static_cast<int>(2 * Lobes * std::max(plan.Y.Scale, 1.0)) + 2));
  // How far the windows of two neighbouring outputs start apart, at most.
  const uint64_t step = static_cast<uint64_t>(std::ceil(std::max(plan.Y.Scale, 1.0))) + 1;
  const uint64_t tables = (static_cast<uint64_t>(plan.X.Outputs) + plan.Y.Outputs) *
                          (sizeof(int) + sizeof(int16_t) * (static_cast<uint64_t>(2 * Lobes * std::max(plan.X.Scale, plan.Y.Scale)) + 2 + Lanes));
  // The ring of two windows' rows, the two rows filtered down, the box row and its 32-bit
  // sums (two rows' worth), one row to spare; the decoded row; two output rows.
  return (taps + step + 6) * rowBytes + static_cast<uint64_t>(plan.X.Decoded) * 3 +
         2 * static_cast<uint64_t>(plan.X.Outputs) * 3 + tables;
}

namespace {

// The filter over the rows reader gives (the decoder's, or a raster's), stored
// storedWidth x storedHeight and shown as orientation turns them.
template <typename TRows>
TBitmap SmoothFrom(TRows& reader, const TSmoothPlan& plan, int orientation, int storedWidth, int storedHeight,
                   int width, int height) {
  const TAxisFilter &across = Filter(plan.X, 0), &down = Filter(plan.Y, 1);
  const bool linear = plan.X.Outputs < storedWidth || plan.Y.Outputs < storedHeight;
  const TTransfer& transfer = Transfer(linear);

  TBitmap target;
  target.Allocate(width, height, TPixelFormat::pf24bit);
  uint8_t* pixels = target.MutablePixels();
  const ptrdiff_t targetRowBytes = static_cast<ptrdiff_t>(target.RowBytes());
  const int inverse = InverseOrientation(orientation);

  const int decodedWidth = reader.Width(), decodedHeight = reader.Height();
  const bool grey = reader.PixelFormat() == TPixelFormat::pf8bit;
  const size_t planeLength = PlaneLength(plan.X.Boxes), rowLength = RowLength(plan.X.Boxes);
  std::vector<uint8_t> decoded(static_cast<size_t>(decodedWidth) * (grey ? 1 : 3));
  // Outputs go in pairs: the ring holds both windows.
  int windowStep = 0;  // how far the windows of neighbouring outputs start apart, at most
  for (size_t y = 1; y < down.First.size(); ++y) windowStep = std::max(windowStep, down.First[y] - down.First[y - 1]);
  const int ringRows = down.Taps + windowStep;
  std::vector<int16_t> ring(static_cast<size_t>(ringRows) * rowLength);
  std::vector<int16_t> columns(2 * rowLength);  // the rows of the windows filtered down to one each
  std::vector<int16_t> boxRow(plan.Y.Box > 1 ? rowLength : 0);
  std::vector<int32_t> boxSums(plan.Y.Box > 1 ? rowLength : 0);
  // The window's rows, one more when their count is odd (the last again, weighed 0), and
  // the weights of each pair of them.
  std::vector<const int16_t*> window(static_cast<size_t>(ringRows) + 1);
  std::vector<int32_t> pairsA(static_cast<size_t>(ringRows) / 2 + 1), pairsB(pairsA.size());
  const size_t outBytes = static_cast<size_t>(plan.X.Outputs) * 3;
  std::vector<uint8_t> bytes(2 * outBytes);  // output rows that do not lie along the target's rows

  // The next box row (Box decoded rows averaged, fewer at the bottom) into out.
  auto nextBoxRow = [&](int16_t* out) {
    const int rows = std::min(plan.Y.Box, decodedHeight - reader.NextRow());
    if (plan.Y.Box == 1) {
      reader.ReadRow(decoded.data());
      LineariseRow(decoded.data(), grey, decodedWidth, plan.X.Box, transfer.ToShort, planeLength, out);
      return;
    }
    std::fill(boxSums.begin(), boxSums.end(), 0);
    for (int r = 0; r < rows; ++r) {
      reader.ReadRow(decoded.data());
      LineariseRow(decoded.data(), grey, decodedWidth, plan.X.Box, transfer.ToShort, planeLength, boxRow.data());
      for (size_t i = 0; i < rowLength; ++i) boxSums[i] += boxRow[i];
    }
    for (size_t i = 0; i < rowLength; ++i) out[i] = static_cast<int16_t>((boxSums[i] + rows / 2) / rows);
  };

  // Output rows y ... y + rows - 1 (one or two) from the pair of windows filtered down,
  // columns, into the target.
  auto finishRows = [&](int y, int rows) {
    const int16_t* from[2] = {columns.data(), columns.data() + rowLength};
    uint8_t* to[2] = {bytes.data(), bytes.data() + outBytes};
    uint8_t* starts[2] = {nullptr, nullptr};
    ptrdiff_t steps[2] = {3, 3};
    for (int k = 0; k < rows; ++k) {
      // Stored row y of the target lies along a row or a column of the picture as shown.
      const TPixelPosition start = StoredPosition(inverse, 0, y + k, width, height);
      const TPixelPosition next = StoredPosition(inverse, plan.X.Outputs > 1 ? 1 : 0, y + k, width, height);
      steps[k] = (next.Y - start.Y) * targetRowBytes + (next.X - start.X) * 3;
      starts[k] = pixels + start.Y * targetRowBytes + start.X * 3;
      if (steps[k] == 3) to[k] = starts[k];
    }
    FilterAcross(from, planeLength, across.First.data(), across.Weights.data(), across.Stride, plan.X.Outputs,
                 transfer, to);
    for (int k = 0; k < rows; ++k) {
      if (steps[k] == 3) continue;
      uint8_t* out = starts[k];
      for (int x = 0; x < plan.X.Outputs; ++x, out += steps[k]) std::copy_n(to[k] + static_cast<size_t>(x) * 3, 3, out);
    }
  };

  reader.Start();
  int made = 0;  // box rows made so far; row r lives in slot r % ringRows of the ring
  for (int y = 0; y < plan.Y.Outputs;) {
    const bool pair = y + 1 < plan.Y.Outputs;
    const int first = down.First[static_cast<size_t>(y)];
    const int skip = pair ? down.First[static_cast<size_t>(y) + 1] - first : 0;
    const int count = skip + down.Taps, pairs = (count + 1) / 2;
    for (; made < first + count; ++made) {
      nextBoxRow(ring.data() + static_cast<size_t>(made % ringRows) * rowLength);
    }
    // The last output of an odd number is filtered twice over, as a pair with itself.
    const int16_t* a = down.Weights.data() + static_cast<size_t>(y) * down.Stride;
    const int16_t* b = pair ? a + down.Stride : a;
    // Window row r's weights for the two outputs (0 outside their windows).
    auto weightA = [&](int r) { return r < down.Taps ? a[r] : int16_t{0}; };
    auto weightB = [&](int r) { return r >= skip && r < count ? b[r - skip] : int16_t{0}; };
    for (int r = 0; r < 2 * pairs; ++r) {
      window[static_cast<size_t>(r)] = ring.data() + static_cast<size_t>((first + std::min(r, count - 1)) % ringRows) * rowLength;
    }
    for (int p = 0; p < pairs; ++p) {
      pairsA[static_cast<size_t>(p)] = Pair(weightA(2 * p), weightA(2 * p + 1));
      pairsB[static_cast<size_t>(p)] = Pair(weightB(2 * p), weightB(2 * p + 1));
    }
    FilterDownPair(window.data(), pairs, (down.Taps + 1) / 2, skip / 2, pairsA.data(), pairsB.data(), rowLength,
                   columns.data(), columns.data() + rowLength);
    finishRows(y, pair ? 2 : 1);
    y += pair ? 2 : 1;
  }
  reader.Finish();
  return target;
}

// A raster's rows, given as the decoder gives its own.
class TRasterRows {
public:
  explicit TRasterRows(const TBitmap& raster) : FRaster(raster) {}
  int Width() const { return FRaster.Width(); }
  int Height() const { return FRaster.Height(); }
  TPixelFormat PixelFormat() const { return TPixelFormat::pf24bit; }
  int NextRow() const { return FNext; }
  void Start() {}
  void ReadRow(uint8_t* row) { std::copy_n(FRaster.ScanLine(FNext++), FRaster.RowBytes(), row); }
  void Finish() {}

private:
  const TBitmap& FRaster;
  int FNext = 0;
};

}  // namespace

TBitmap DecodeSmooth(const TJPEGImage& source, int width, int height, int eighths) {
  const int orientation = source.Orientation();
  const TSmoothPlan plan = PlanOf(source.StoredWidth(), source.StoredHeight(), orientation, width, height, eighths);
  TJPEGRowReader reader(source, plan.Eighths);
  return SmoothFrom(reader, plan, orientation, source.StoredWidth(), source.StoredHeight(), width, height);
}

TBitmap ResizeSmooth(const TBitmap& raster, int width, int height) {
  const TSmoothPlan plan = PlanOf(raster.Width(), raster.Height(), 1, width, height, 8);
  TRasterRows rows(raster);
  return SmoothFrom(rows, plan, 1, raster.Width(), raster.Height(), width, height);
}
