// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Two JPEG files compared block by block on their quantised coefficients, read with
// libjpeg's coefficient interface: what a caption painted into a few blocks may change
// and what it must keep.

#include <set>
#include <string>
#include <utility>
#include <vector>

using TCoefficientBytes = std::vector<unsigned char>;

struct TCoefficientComparison {
  // Empty when both have the same size, components, sampling factors and tables; else
  // what differs, and nothing below is filled.
  std::string LayoutDifference;
  int McuWidth = 0, McuHeight = 0;  // in pixels
  // The MCUs (column, row) holding at least one block whose coefficients differ.
  std::set<std::pair<int, int>> DifferingMcus;
  size_t DifferingBlocks = 0;
  size_t Blocks = 0;
};

// Raises std::runtime_error where a file cannot be read.
TCoefficientComparison CompareCoefficients(const TCoefficientBytes& a, const TCoefficientBytes& b);
