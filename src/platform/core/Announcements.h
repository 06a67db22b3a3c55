// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// How often a changing status reaches a screen reader. Each message a reader hears
// takes it a second or two to speak, and a run changes the status for every file. A
// burst of changes lasts until the program waits for the user again: its first
// message is spoken at once, the next only when the interval since the last spoken
// one has passed, and the others are held, the newest replacing the older. When the
// program waits again, the held message is spoken at once, so the last message of a
// burst ("Done.") is always heard, and each change the user causes on its own (a
// removed entry) is spoken at once.

#include <chrono>
#include <optional>
#include <string>

class TAnnouncementPacer {
public:
  using TClock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds Interval{5};

  // The message to speak now, or nothing: it is held.
  std::optional<std::string> Offer(std::string message, TClock::time_point now);
  // The program is about to wait for the user: the held message, to speak now. The
  // next message starts a new burst.
  std::optional<std::string> Idle();

private:
  std::optional<TClock::time_point> FLastSpoken;
  std::optional<std::string> FHeld;
};
