// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Any bytes as a picture file, through the steps of a run: the probe, the resize to a
// small target and the caption. Checked on every input: a step that fails leaves the
// file byte for byte as it was and no other file in its folder; a step that succeeds
// gives a picture of the expected size.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "FuzzSupport.h"
#include "ImageOps.h"
#include "Picture.h"
#include "SysUtils.h"

namespace {

// Pictures larger than this are probed but not decoded: the fuzzer's memory limit is
// there to find leaks and overruns, not to measure the size of pictures it invents.
constexpr long long kMaxPixels = 512 * 512;
constexpr int kTargetWidth = 64, kTargetHeight = 48;

const std::string& Folder() { return ScratchFolder("jpeg"); }

std::set<std::string> Names() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Folder())) names.insert(entry.path().filename());
  return names;
}

// Runs one step; on failure the file must be as it was and alone. Whether it succeeded.
template <typename TStep>
bool Step(const std::string& path, TStep step) {
  const std::string before = ReadWhole(path);
  try {
    step();
    return true;
  } catch (const Exception&) {
    Require(ReadWhole(path) == before);
    Require(Names() == std::set<std::string>{"fuzz.jpg"});
    return false;
  }
}

// The stored size of the picture now in the file.
std::pair<int, int> StoredSize(const std::string& path) {
  TPictureHolder probe(0, 0);
  probe.LoadFromFile(path);
  return {probe.Width(), probe.Height()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Folder() + "/fuzz.jpg";
  WriteWhole(path, data, size);
  // As the window's image control: its own size until a picture gives one.
  TPictureHolder image1(105, 33);
  if (!Step(path, [&] { image1.LoadFromFile(path); })) return 0;
  if (static_cast<long long>(image1.Width()) * image1.Height() > kMaxPixels) return 0;

  const bool portrait = image1.Height() > image1.Width();
  if (Step(path, [&] { ResizeImage(image1, path, kTargetWidth, kTargetHeight); })) {
    const std::pair<int, int> expected =
        portrait ? std::pair{kTargetHeight, kTargetWidth} : std::pair{kTargetWidth, kTargetHeight};
    Require(StoredSize(path) == expected);
    Require(Names() == std::set<std::string>{"fuzz.jpg"});
  }

  // The caption on the input itself as well, so that its decoder sees every input.
  WriteWhole(path, data, size);
  const std::pair<int, int> stored = StoredSize(path);
  if (Step(path, [&] { AddCaption(path, "12/16/2026 Fuzz", 12); })) {
    Require(StoredSize(path) == stored);
    Require(Names() == std::set<std::string>{"fuzz.jpg"});
  }
  return 0;
}
