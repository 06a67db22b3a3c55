// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Announcements.h"

#include <utility>

// Spaces out messages by the time of the last spoken one: an offer 4 seconds after it replaces the
// held message, one 5 seconds after it is spoken.
std::optional<std::string> TAnnouncementPacer::Offer(std::string message, TClock::time_point now) {
  if (FLastSpoken && now - *FLastSpoken < Interval) {
    FHeld = std::move(message);
    return std::nullopt;
  }
  FHeld.reset();
  FLastSpoken = now;
  return message;
}

std::optional<std::string> TAnnouncementPacer::Idle() {
  FLastSpoken.reset();
  std::optional<std::string> held = std::move(FHeld);
  // A moved-from optional still counts as filled, so without this the next Idle would return a
  // message again.
  FHeld.reset();
  return held;
}
