// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What the fuzz targets share: the check that stops the run on a broken property, a
// private folder for the files they write, and whole-file reads and writes.

#include <cstddef>
#include <cstdint>
#include <string>

// A property that does not hold stops the fuzzer, which keeps the input.
void Require(bool condition);

// A fresh folder under the system's temporary folder, named after the target, removed
// with everything in it when the fuzzer exits. Made once per process.
const std::string& ScratchFolder(const char* target);

std::string ReadWhole(const std::string& path);
void WriteWhole(const std::string& path, const uint8_t* data, size_t size);
