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

// For each entry, the first earlier entry whose result goes to the same path of the
// output folder (empty for none, and always without an output folder): two results of
// one name would overwrite each other, so only the first is written.
std::vector<std::string> EarlierSameResult(const TRunPlan& plan, const std::vector<std::string>& entries);

// The failure of an entry whose result's name an earlier entry has.
std::string SameResultText(const TRunPlan& plan, const std::string& path, const std::string& earlier);

// What --restore would do to the entry, as one line of --dry-run.
std::string RestoreText(const std::string& path);

// Runs the command line: messages and the progress line go to err (a terminal draws the
// line), the dry run's list to out. Returns the exit code.
int RunBatch(const TCommandLine& line, FILE* out, FILE* err, bool errIsTerminal);
