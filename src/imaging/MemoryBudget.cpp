// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "MemoryBudget.h"

#include <sys/resource.h>

#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "SysUtils.h"
#include "Translations.h"

namespace {

// The value of a "Key:   1234 kB" line of a /proc file, in bytes; false when absent.
bool ReadKilobytes(const char* file, const std::string& key, uint64_t& bytes) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0 || line.size() <= key.size() || line[key.size()] != ':') continue;
    std::istringstream fields(line.substr(key.size() + 1));
    uint64_t kilobytes = 0;
    if (!(fields >> kilobytes)) return false;
    bytes = kilobytes * 1024;
    return true;
  }
  return false;
}

bool ReadNumber(const std::string& file, uint64_t& value) {
  std::ifstream in(file);
  return static_cast<bool>(in >> value);  // "max" fails to parse: no limit
}

// cgroup v2 only; a v1 hierarchy or none leaves the budget to MemAvailable.
bool CgroupRoom(uint64_t& room) {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("0::", 0) != 0) continue;
    const std::string folder = "/sys/fs/cgroup" + line.substr(3);
    uint64_t limit = 0, used = 0;
    if (!ReadNumber(folder + "/memory.max", limit) || !ReadNumber(folder + "/memory.current", used)) return false;
    room = limit > used ? limit - used : 0;
    return true;
  }
  return false;
}

}  // namespace

uint64_t AvailableMemory() {
  uint64_t available = std::numeric_limits<uint64_t>::max();
  uint64_t value = 0;
  if (ReadKilobytes("/proc/meminfo", "MemAvailable", value)) available = value;
  if (CgroupRoom(value) && value < available) available = value;
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    uint64_t mapped = 0;
    ReadKilobytes("/proc/self/status", "VmSize", mapped);
    const uint64_t room = limit.rlim_cur > mapped ? limit.rlim_cur - mapped : 0;
    if (room < available) available = room;
  }
  return available;
}

void EnsureMemoryAvailable(uint64_t bytes) {
  if (bytes > AvailableMemory()) throw EOutOfMemory(_(SOutOfMemory));
}
