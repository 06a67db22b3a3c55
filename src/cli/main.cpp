// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// quorvel-batch: the window's run on the files given, without the window.

#include <unistd.h>

#include <iostream>

#include "BatchRun.h"
#include "Translations.h"

int main(int argc, char** argv) {
  StartTranslations();
  int exitCode = 0;
  const std::optional<TCommandLine> line = ParseCommandLine(argc, argv, std::cout, std::cerr, exitCode);
  if (!line) return exitCode;
  return RunBatch(*line, stdout, stderr, isatty(STDERR_FILENO) == 1);
}
