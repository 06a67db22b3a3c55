// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The run of quorvel-batch: the options resolved against the saved ones, the entries
// collected, and the workers that call the per-file step.

#include <cstdio>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "FileStep.h"

// What the entry would get, as one line of --dry-run; earlier: the earlier entry whose
// result has the same name, if any.
std::string DryRunText(const TRunPlan& plan, const std::string& path, const std::string& earlier = {});

// The failure of an entry whose result's name an earlier entry has.
std::string SameResultText(const TRunPlan& plan, const std::string& path, const std::string& earlier);

// What --restore would do to the entry, as one line of --dry-run.
std::string RestoreText(const std::string& path);

// Runs the command line: messages and the progress line go to err (a terminal draws the
// line), the dry run's list to out. Returns the exit code.
int RunBatch(const TCommandLine& line, FILE* out, FILE* err, bool errIsTerminal);
