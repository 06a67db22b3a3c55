// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Coefficients.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>

namespace {

// Compares two JPEG files by their quantised coefficients, without decoding them to pixels.
// CompareCoefficients reads both files whole, stops if their layouts differ, and otherwise walks
// the blocks of each component, collecting the MCUs where the bytes differ. Errors in libjpeg
// leave by longjmp to a guard function, which returns false, and the comparison turns that into an
// exception.
struct TError {
  // Must stay the first member: libjpeg knows only the address of Pub, and Leave casts it back to
  // the whole TError.
  jpeg_error_mgr Pub;
  jmp_buf Jump;
};

void Leave(j_common_ptr info) { longjmp(reinterpret_cast<TError*>(info->err)->Jump, 1); }
void Quiet(j_common_ptr, int) {}

// One file's coefficients, read whole.
struct TCoefficientFile {
  jpeg_decompress_struct Info{};
  TError Error{};
  jvirt_barray_ptr* Arrays = nullptr;

  TCoefficientFile() {
    Info.err = jpeg_std_error(&Error.Pub);
    Error.Pub.error_exit = Leave;
    Error.Pub.emit_message = Quiet;
    jpeg_create_decompress(&Info);
  }
  ~TCoefficientFile() { jpeg_destroy_decompress(&Info); }
  // Info.err points into this object's own Error, so a copy would report its errors to the
  // original.
  TCoefficientFile(const TCoefficientFile&) = delete;
  TCoefficientFile& operator=(const TCoefficientFile&) = delete;
};

bool ReadGuarded(TCoefficientFile& file, const TCoefficientBytes& bytes) {
  if (setjmp(file.Error.Jump)) return false;
  jpeg_mem_src(&file.Info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&file.Info, TRUE);
  file.Arrays = jpeg_read_coefficients(&file.Info);
  return true;
}

bool RowGuarded(TCoefficientFile& file, int component, JDIMENSION row, JBLOCKARRAY* blocks) {
  // Set anew for each call, because the jump target set in ReadGuarded died when that function
  // returned.
  if (setjmp(file.Error.Jump)) return false;
  *blocks = (*file.Info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&file.Info),
                                                  file.Arrays[component], row, 1, FALSE);
  return true;
}

std::string LayoutDifference(const jpeg_decompress_struct& a, const jpeg_decompress_struct& b) {
  if (a.image_width != b.image_width || a.image_height != b.image_height) return "size";
  if (a.num_components != b.num_components) return "components";
  for (int c = 0; c < a.num_components; ++c) {
    const jpeg_component_info& x = a.comp_info[c];
    const jpeg_component_info& y = b.comp_info[c];
    if (x.h_samp_factor != y.h_samp_factor || x.v_samp_factor != y.v_samp_factor) return "sampling";
    if (std::memcmp(x.quant_table->quantval, y.quant_table->quantval, sizeof x.quant_table->quantval) != 0) {
      return "quantisation table";
    }
  }
  return {};
}

}  // namespace

TCoefficientComparison CompareCoefficients(const TCoefficientBytes& a, const TCoefficientBytes& b) {
  TCoefficientFile first, second;
  if (!ReadGuarded(first, a)) throw std::runtime_error("cannot read the first file's coefficients");
  if (!ReadGuarded(second, b)) throw std::runtime_error("cannot read the second file's coefficients");
  TCoefficientComparison result;
  result.LayoutDifference = LayoutDifference(first.Info, second.Info);
  if (!result.LayoutDifference.empty()) return result;
  const jpeg_decompress_struct& info = first.Info;
  result.McuWidth = info.max_h_samp_factor * DCTSIZE;
  result.McuHeight = info.max_v_samp_factor * DCTSIZE;
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& component = info.comp_info[c];
    for (JDIMENSION row = 0; row < component.height_in_blocks; ++row) {
      JBLOCKARRAY x = nullptr, y = nullptr;
      if (!RowGuarded(first, c, row, &x) || !RowGuarded(second, c, row, &y)) {
        throw std::runtime_error("cannot read a row of blocks");
      }
      // width_in_blocks leaves out the padding blocks that complete a last MCU, so these are
      // neither compared nor counted.
      for (JDIMENSION column = 0; column < component.width_in_blocks; ++column) {
        ++result.Blocks;
        if (std::memcmp(x[0][column], y[0][column], sizeof(JBLOCK)) == 0) continue;
        ++result.DifferingBlocks;
        // With 2x2 sampling, block (5, 3) of that component belongs to MCU (2, 1). A differing
        // block (2, 1) of a component sampled 1x1 gives the same pair, which the set keeps once.
        result.DifferingMcus.insert({static_cast<int>(column) / component.h_samp_factor,
                                     static_cast<int>(row) / component.v_samp_factor});
      }
    }
  }
  return result;
}
