// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Linux grants almost any allocation and kills the process when the pages are touched,
// so a picture too large for the machine must be refused before its buffers are made.

#include <cstdint>

// What the system can still hand out: MemAvailable, lowered by the cgroup's limit and
// the address-space limit where those are set.
uint64_t AvailableMemory();

// Raises EOutOfMemory when bytes do not fit in AvailableMemory().
void EnsureMemoryAvailable(uint64_t bytes);
