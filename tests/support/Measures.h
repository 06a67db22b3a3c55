// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Measures of a resized picture for the tests and the benchmark: a float Lanczos-3
// reference in linear light, PSNR and the mean SSIM. Pictures are planes of doubles,
// three channels (R, G, B; 0 to 255) per pixel, row by row.

#include <vector>

using TPlane = std::vector<double>;

// The picture width x height resized to outWidth x outHeight through a separable
// Lanczos-3 in linear light (the sRGB curve), widened by the factor when shrinking, a
// window cut by the edge weighted over what remains; all in double, not rounded.
TPlane LanczosReference(const TPlane& picture, int width, int height, int outWidth, int outHeight);

double PSNR(const TPlane& a, const TPlane& b);

// Mean SSIM of the luma (Rec. 601) of a and b, width x height: Gaussian windows of
// 11 x 11 pixels (sigma 1.5), as the measure's authors set it.
double MeanSSIM(const TPlane& a, const TPlane& b, int width, int height);
