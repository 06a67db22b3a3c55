// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Measures.h"

#include <algorithm>
#include <cmath>

namespace {

// Builds an unrounded reference resize and scores pictures against one another. LanczosReference
// takes sRGB samples to linear light, runs the one-axis filter twice and goes back to sRGB; each
// run transposes its output, so the second works along the other axis and restores the layout.
// PSNR and MeanSSIM stand apart and share no state with it; both expect two planes of the same
// size.
double ToLinear(double v) {
  v /= 255;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The clamp comes first because the kernel's negative lobes can push a sum slightly below 0 or
// above 1 beside sharp edges.
double FromLinear(double l) {
  l = std::clamp(l, 0.0, 1.0);
  return 255 * (l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055);
}

double Lanczos3(double x) {
  x = std::fabs(x);
  // The formula would be 0/0 at the centre, where the limit is 1.
  if (x < 1e-12) return 1;
  if (x >= 3) return 0;
  return 3 * std::sin(M_PI * x) * std::sin(M_PI * x / 3) / (M_PI * M_PI * x * x);
}

// One axis of a separable Lanczos-3, widened by the factor when shrinking, the window
// cut at the edges and weighted over what remains; lines x size becomes outputs x lines
// (transposed, so that the second call works along the other axis).
TPlane ResampleAndTurn(const TPlane& in, int size, int lines, int outputs) {
  TPlane out(static_cast<size_t>(outputs) * lines * 3);
  // Shrinking 48 to 16 gives scale 3 and width 3, so the kernel reaches 9 samples each way;
  // enlarging keeps width at 1 and so interpolates with the plain kernel.
  const double scale = static_cast<double>(size) / outputs, width = std::max(scale, 1.0);
  std::vector<double> weights;
  for (int j = 0; j < outputs; ++j) {
    // Pixel centres lie at half positions. For 48 to 16 and j = 0, centre is 0.5 * 3 - 0.5 = 1,
    // and the window of -8 to 10 is cut to 0 to 10.
    const double centre = (j + 0.5) * scale - 0.5;
    const int from = std::max(0, static_cast<int>(std::ceil(centre - 3 * width)));
    const int to = std::min(size - 1, static_cast<int>(std::floor(centre + 3 * width)));
    weights.clear();
    double sum = 0;
    for (int i = from; i <= to; ++i) sum += weights.emplace_back(Lanczos3((i - centre) / width));
    for (int line = 0; line < lines; ++line) {
      const double* row = &in[static_cast<size_t>(line) * size * 3];
      double r = 0, g = 0, b = 0;
      for (int i = from; i <= to; ++i) {
        const double w = weights[static_cast<size_t>(i - from)];
        r += w * row[i * 3], g += w * row[i * 3 + 1], b += w * row[i * 3 + 2];
      }
      // Output j becomes a row and line a column, which is the transposition.
      double* o = &out[(static_cast<size_t>(j) * lines + line) * 3];
      o[0] = r / sum, o[1] = g / sum, o[2] = b / sum;
    }
  }
  return out;
}

}  // namespace

TPlane LanczosReference(const TPlane& whole, int width, int height, int outWidth, int outHeight) {
  TPlane light(whole.size());
  for (size_t i = 0; i < whole.size(); ++i) light[i] = ToLinear(whole[i]);
  const TPlane turned = ResampleAndTurn(light, width, height, outWidth);   // outWidth x height, turned
  TPlane result = ResampleAndTurn(turned, height, outWidth, outHeight);     // back to outHeight rows
  for (double& v : result) v = FromLinear(v);
  return result;
}

double PSNR(const TPlane& a, const TPlane& b) {
  double squares = 0;
  for (size_t i = 0; i < a.size(); ++i) squares += (a[i] - b[i]) * (a[i] - b[i]);
  // The floor keeps equal pictures finite, at about 168 dB.
  return 10 * std::log10(255.0 * 255.0 / std::max(squares / static_cast<double>(a.size()), 1e-12));
}

double MeanSSIM(const TPlane& a3, const TPlane& b3, int w, int h) {
  const size_t n = static_cast<size_t>(w) * h;
  std::vector<double> a(n), b(n);
  for (size_t i = 0; i < n; ++i) {
    a[i] = 0.299 * a3[3 * i] + 0.587 * a3[3 * i + 1] + 0.114 * a3[3 * i + 2];
    b[i] = 0.299 * b3[3 * i] + 0.587 * b3[3 * i + 1] + 0.114 * b3[3 * i + 2];
  }
  double g[11], gsum = 0;
  // 4.5 is 2 * 1.5 squared; dividing by gsum later makes the weights add up to 1.
  for (int i = 0; i < 11; ++i) gsum += g[i] = std::exp(-(i - 5) * (i - 5) / 4.5);
  auto blur = [&](const std::vector<double>& in) {
    std::vector<double> across(n), out(n);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        double v = 0;
        // Clamping repeats the edge pixel, so windows at the border still hold 11 samples.
        for (int i = 0; i < 11; ++i) v += g[i] * in[static_cast<size_t>(y) * w + std::clamp(x + i - 5, 0, w - 1)];
        across[static_cast<size_t>(y) * w + x] = v / gsum;
      }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        double v = 0;
        for (int i = 0; i < 11; ++i) v += g[i] * across[static_cast<size_t>(std::clamp(y + i - 5, 0, h - 1)) * w + x];
        out[static_cast<size_t>(y) * w + x] = v / gsum;
      }
    return out;
  };
  std::vector<double> aa(n), bb(n), ab(n);
  for (size_t i = 0; i < n; ++i) aa[i] = a[i] * a[i], bb[i] = b[i] * b[i], ab[i] = a[i] * b[i];
  const auto ma = blur(a), mb = blur(b), saa = blur(aa), sbb = blur(bb), sab = blur(ab);
  const double c1 = 6.5025, c2 = 58.5225;
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    // Variance is the mean of squares less the square of the mean, and covariance likewise; equal
    // pictures therefore score 1 at each pixel.
    const double va = saa[i] - ma[i] * ma[i], vb = sbb[i] - mb[i] * mb[i], cab = sab[i] - ma[i] * mb[i];
    sum += (2 * ma[i] * mb[i] + c1) * (2 * cab + c2) / ((ma[i] * ma[i] + mb[i] * mb[i] + c1) * (va + vb + c2));
  }
  return sum / static_cast<double>(n);
}

