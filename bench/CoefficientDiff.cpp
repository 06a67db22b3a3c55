// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// coefficient_diff SOURCE RESULT: compares two JPEG files block by block and prints the
// MCUs whose coefficients differ, as "mcu COLUMN ROW (x0,y0)-(x1,y1)", then a total
// line. Exit 0 when the layouts match, 1 when they do not, 2 on bad usage or a file
// that cannot be read.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "Coefficients.h"

namespace {

TCoefficientBytes ReadBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot open ") + path);
  return TCoefficientBytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: coefficient_diff SOURCE RESULT\n");
    return 2;
  }
  try {
    const TCoefficientComparison c = CompareCoefficients(ReadBytes(argv[1]), ReadBytes(argv[2]));
    if (!c.LayoutDifference.empty()) {
      std::printf("layout differs: %s\n", c.LayoutDifference.c_str());
      return 1;
    }
    for (const auto& [column, row] : c.DifferingMcus) {
      std::printf("mcu %d %d (%d,%d)-(%d,%d)\n", column, row, column * c.McuWidth, row * c.McuHeight,
                  (column + 1) * c.McuWidth, (row + 1) * c.McuHeight);
    }
    std::printf("%zu of %zu blocks differ, in %zu MCUs of %d x %d\n", c.DifferingBlocks, c.Blocks,
                c.DifferingMcus.size(), c.McuWidth, c.McuHeight);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "coefficient_diff: %s\n", e.what());
    return 2;
  }
}
