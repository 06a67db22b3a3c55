// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Counts in the hook registry, for tests that check how many registrations exist.

#include "mdMsgCmp.h"

// Entries that still name the component.
inline int LiveEntriesOf(const TmdMsgComponent* component) {
  int n = 0;
  for (int32_t i = 0; i < MsgCmpList().Count(); ++i) {
    if (MsgCmpList().Items(i).Component == component) ++n;
  }
  return n;
}
