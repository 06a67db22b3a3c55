// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The program: initialise the application, set its title, create the main window
// and handle messages until it closes.

#include <csignal>
#include <cstdio>
#include <exception>

#include "Application.h"
#include "ImageOps.h"
#include "Translations.h"
#include "Unit1.h"

int main(int argc, char** argv) {
  // A file size limit must fail a write with an error, not end the program.
  std::signal(SIGXFSZ, SIG_IGN);
  StartTranslations();
  TApplication application;
  Application->Initialize(argc, argv);
  Application->SetTitle("Quorvel Free");
  SetScreenPixelsPerInch(Application->ScreenPixelsPerInch());
  try {
    Application->CreateForm(Form1);
  } catch (const std::exception& e) {
    // A window its description cannot build (a misspelt name) is the program's fault:
    // said on standard error, with a failure code, before any window shows.
    std::fprintf(stderr, "quorvel: %s\n", e.what());
    return 1;
  }
  Application->Run();
  return 0;
}
