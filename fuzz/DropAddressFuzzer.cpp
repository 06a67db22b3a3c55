// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Any bytes as one dropped address: only absolute local paths come out, and a path that
// comes out goes back into an address and out again unchanged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FileUri.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view uri(reinterpret_cast<const char*>(data), size);
  const std::string path = LocalPathOfFileUri(uri, "fuzzhost");
  if (path.empty()) return 0;
  Require(path[0] == '/');
  Require(path.find('\0') == std::string::npos);
  Require(uri.find_first_of("?#") == std::string_view::npos);
  Require(LocalPathOfFileUri(FileUriOfLocalPath(path), "fuzzhost") == path);
  return 0;
}
