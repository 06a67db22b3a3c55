// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ColourProfiles.h"

#include <lcms2.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace {

// Turns a pair of primaries and transfer codes into the bytes of an ICC profile.
// ProfileForPrimaries looks the pair up in a map shared by the whole process and has MakeProfile
// fill in a missing entry. MakeProfile joins a row of the primaries table with the curve from
// CurveOf and lets lcms2 serialise the result. An empty vector means that no profile is to be
// attached, and it is remembered like any other answer.
struct TPrimaries {
  int Code;
  const char* Name;
  cmsCIExyY White, Red, Green, Blue;
};

// H.273's colour primaries, as CIE xy chromaticities.
const TPrimaries PrimariesTable[] = {
    {1, "BT.709", {0.3127, 0.3290, 1}, {0.640, 0.330, 1}, {0.300, 0.600, 1}, {0.150, 0.060, 1}},
    {5, "BT.601 625", {0.3127, 0.3290, 1}, {0.640, 0.330, 1}, {0.290, 0.600, 1}, {0.150, 0.060, 1}},
    {6, "BT.601 525", {0.3127, 0.3290, 1}, {0.630, 0.340, 1}, {0.310, 0.595, 1}, {0.155, 0.070, 1}},
    {7, "SMPTE 240M", {0.3127, 0.3290, 1}, {0.630, 0.340, 1}, {0.310, 0.595, 1}, {0.155, 0.070, 1}},
    {9, "BT.2020", {0.3127, 0.3290, 1}, {0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}},
    {11, "DCI-P3", {0.314, 0.351, 1}, {0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}},
    {12, "Display P3", {0.3127, 0.3290, 1}, {0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}},
};

// The decoding curve of a transfer code as lcms2's parametric type 4 (Y = (aX + b)^g
// above d, cX below) or a plain power (type 1); false for codes not described here.
bool CurveOf(int transfer, int& type, double (&p)[5]) {
  switch (transfer) {
    case 1: case 6: case 14: case 15:  // BT.709 and its kin: the inverse of their camera curve
      // The two parts meet at 0.081, where the linear one gives 0.018 and the power one nearly the
      // same.
      type = 4, p[0] = 1 / 0.45, p[1] = 1 / 1.099, p[2] = 0.099 / 1.099, p[3] = 1 / 4.5, p[4] = 0.081;
      return true;
    case 2: case 13:  // unspecified, as sRGB; sRGB
      type = 4, p[0] = 2.4, p[1] = 1 / 1.055, p[2] = 0.055 / 1.055, p[3] = 1 / 12.92, p[4] = 0.04045;
      return true;
    case 4: type = 1, p[0] = 2.2; return true;
    case 5: type = 1, p[0] = 2.8; return true;
    case 8: type = 1, p[0] = 1.0; return true;
    default: return false;
  }
}

std::vector<unsigned char> MakeProfile(int primariesCode, int transfer) {
  const TPrimaries* primaries = nullptr;
  for (const TPrimaries& p : PrimariesTable) {
    // Unspecified primaries (2) are taken as BT.709.
    if (p.Code == (primariesCode == 2 ? 1 : primariesCode)) primaries = &p;
  }
  int type = 0;
  double parameters[5] = {};
  if (!primaries || !CurveOf(transfer, type, parameters)) return {};
  // Tests the row found, not the argument, so that unspecified primaries with the sRGB curve count
  // as sRGB too.
  if (primaries->Code == 1 && (transfer == 2 || transfer == 13)) return {};

  using TCurve = std::unique_ptr<cmsToneCurve, decltype(&cmsFreeToneCurve)>;
  // One curve serves all three channels. The owners here release what lcms2 allocated on every
  // early return.
  const TCurve curve(cmsBuildParametricToneCurve(nullptr, type, parameters), cmsFreeToneCurve);
  if (!curve) return {};
  cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
  const cmsCIExyYTRIPLE triple{primaries->Red, primaries->Green, primaries->Blue};
  using TProfile = std::unique_ptr<void, decltype(&cmsCloseProfile)>;
  const TProfile profile(cmsCreateRGBProfile(&primaries->White, &triple, curves), cmsCloseProfile);
  if (!profile) return {};
  using TText = std::unique_ptr<cmsMLU, decltype(&cmsMLUfree)>;
  const TText description(cmsMLUalloc(nullptr, 1), cmsMLUfree);
  // The name is only a label: without memory for it the profile is still made.
  if (description) {
    cmsMLUsetASCII(description.get(), "en", "US", primaries->Name);
    cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, description.get());
  }
  cmsUInt32Number size = 0;
  // Called without a buffer this only reports the size needed; the second call fills the bytes.
  if (!cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0) return {};
  std::vector<unsigned char> bytes(size);
  if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size)) return {};
  bytes.resize(size);
  return bytes;
}

}  // namespace

// CurveOf has no case for these two codes either, so ProfileForPrimaries answers them with an
// empty vector.
bool IsHighDynamicRangeTransfer(int transfer) { return transfer == 16 || transfer == 18; }

std::vector<unsigned char> ProfileForPrimaries(int primaries, int transfer) {
  static std::mutex lock;
  static std::map<std::pair<int, int>, std::vector<unsigned char>> made;
  // Held while the profile is made as well, so two threads asking for the same new pair do not
  // both build it. The caller gets a copy, made before the lock is released.
  const std::lock_guard<std::mutex> guard(lock);
  const auto key = std::make_pair(primaries, transfer);
  auto it = made.find(key);
  if (it == made.end()) it = made.emplace(key, MakeProfile(primaries, transfer)).first;
  return it->second;
}
