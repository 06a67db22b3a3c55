// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "BlockCodec.h"

#include <algorithm>
#include <cmath>

namespace {

// Basis[u][x] = C(u) / 2 x cos((2x + 1) u pi / 16): both transforms are two passes of it.
struct TBasis {
  // Each row is one frequency u, each column one sample position x. The rows are orthonormal, so
  // the same table serves both ways: ForwardBlock sums over positions, InverseBlock over
  // frequencies.
  float Value[8][8];
  TBasis() {
    for (int u = 0; u < 8; ++u) {
      // The constant row needs the smaller factor to have unit length like the others: 8 x 0.3536
      // squared is 1. Otherwise the two transforms would not undo each other.
      const double scale = u == 0 ? 0.5 / std::sqrt(2.0) : 0.5;
      for (int x = 0; x < 8; ++x) Value[u][x] = static_cast<float>(scale * std::cos((2 * x + 1) * u * M_PI / 16));
    }
  }
};

const TBasis Basis;

uint8_t ClampedSample(float value) { return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

}  // namespace

// Dequantises each row as it goes, then transforms rows before columns. A lone first coefficient
// of 10 with a table entry of 16 gives 160, then 56.57 across, then 20 down: all samples become
// 148.
void InverseBlock(const int16_t* coefficients, const uint16_t* table, uint8_t* samples) {
  float rows[8][8];  // rows[v][x]: the horizontal pass
  for (int v = 0; v < 8; ++v) {
    float f[8];
    for (int u = 0; u < 8; ++u) f[u] = static_cast<float>(coefficients[v * 8 + u]) * table[v * 8 + u];
    for (int x = 0; x < 8; ++x) {
      float sum = 0;
      for (int u = 0; u < 8; ++u) sum += Basis.Value[u][x] * f[u];
      rows[v][x] = sum;
    }
  }
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      float sum = 0;
      for (int v = 0; v < 8; ++v) sum += Basis.Value[v][y] * rows[v][x];
      samples[y * 8 + x] = ClampedSample(sum + 128);
    }
  }
}

void ForwardBlock(const float* samples, const uint16_t* table, int16_t* coefficients) {
  float rows[8][8];  // rows[y][u]
  for (int y = 0; y < 8; ++y) {
    for (int u = 0; u < 8; ++u) {
      float sum = 0;
      for (int x = 0; x < 8; ++x) sum += Basis.Value[u][x] * (samples[y * 8 + x] - 128);
      rows[y][u] = sum;
    }
  }
  for (int v = 0; v < 8; ++v) {
    for (int u = 0; u < 8; ++u) {
      float sum = 0;
      for (int y = 0; y < 8; ++y) sum += Basis.Value[v][y] * rows[y][u];
      const long q = std::lround(sum / table[v * 8 + u]);
      // Clamped before narrowing, so that a large quotient cannot wrap round to the other sign.
      coefficients[v * 8 + u] = static_cast<int16_t>(std::clamp(q, -32767L, 32767L));
    }
  }
}

// The luma weights sum to 1 and each chroma row to 0, so a grey keeps its value in Y and has Cb
// and Cr at 128.
TYCbCr ToYCbCr(uint8_t r, uint8_t g, uint8_t b) {
  return TYCbCr{0.299f * r + 0.587f * g + 0.114f * b, -0.168736f * r - 0.331264f * g + 0.5f * b + 128,
                0.5f * r - 0.418688f * g - 0.081312f * b + 128};
}

void ToRGB(float y, float cb, float cr, uint8_t* rgb) {
  rgb[0] = ClampedSample(y + 1.402f * (cr - 128));
  rgb[1] = ClampedSample(y - 0.344136f * (cb - 128) - 0.714136f * (cr - 128));
  rgb[2] = ClampedSample(y + 1.772f * (cb - 128));
}
