// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// One 8 x 8 block of a JPEG component between its quantised coefficients and its
// samples, and the colour conversion of JFIF, for repainting a few blocks of a file
// without decoding the rest. Plain arithmetic: no codec library.

#include <cstdint>

// The samples (0 to 255, level shift undone, rounded and clamped) of a block whose
// quantised coefficients and table are given in natural (row-major) order.
void InverseBlock(const int16_t* coefficients, const uint16_t* table, uint8_t* samples);

// The quantised coefficients of 64 samples (0 to 255), row-major, under table.
void ForwardBlock(const float* samples, const uint16_t* table, int16_t* coefficients);

// JFIF's full-range conversions.
struct TYCbCr {
  float Y, Cb, Cr;
};
TYCbCr ToYCbCr(uint8_t r, uint8_t g, uint8_t b);
void ToRGB(float y, float cb, float cr, uint8_t* rgb);
