// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The application object over Qt: start-up without letting Qt take any argument, the
// main form, the message loop, one pass of the pump, the end, and the error box.

#include <memory>
#include <string>
#include <vector>

#include "Classes.h"
#include "PumpPacer.h"

class QApplication;
class TForm;

enum class TCursor { crDefault, crHandPoint, crAppStart };

class TApplication : public TComponent {
public:
  TApplication();
  ~TApplication() override;

  // Keeps every argument for ParamStr; Qt sees only the program's name. Takes the
  // layout direction from the catalogue in use (StartTranslations runs before).
  void Initialize(int argc, char** argv);
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& title) { FTitle = title; }

  // Makes the form, owned by the application; the first one made is the main form.
  template <class T>
  void CreateForm(T*& reference) {
    reference = new T(this);
    AddForm(reference);
  }
  TForm* MainForm() const { return FMainForm; }

  // Shows the main form and handles messages until Terminate; then frees the forms.
  void Run();
  // One pass of the pump: handles every message waiting and returns when the queue is
  // empty. Once an ask of the window system has found nothing, the next is made only
  // after PumpAskInterval; a pass in between returns at once. So what arrives waits at
  // most about that long while a handler pumps, and a pass that finds nothing costs an
  // atomic load, not a system call.
  void ProcessMessages() {
    if (FPumpPacer.Due()) AskForMessages();
  }
  static constexpr std::chrono::microseconds PumpAskInterval{250};
  // Ends the message loop once the handler that is running has returned.
  void Terminate();
  bool Terminated() const { return FTerminated; }

  // The error box: caption the title, error icon, one OK button.
  void ShowException(const std::string& message);

  int ParamCount() const { return static_cast<int>(FArguments.size()) - 1; }
  const std::string& ParamStr(int index) const { return FArguments.at(static_cast<size_t>(index)); }

  // Vertical logical resolution of the screen, 96 without a display.
  int ScreenPixelsPerInch() const;

private:
  void AddForm(TForm* form);
  void AskForMessages();

  std::string FTitle;
  std::vector<std::string> FArguments;
  TForm* FMainForm = nullptr;
  bool FTerminated = false;
  std::unique_ptr<QApplication> FQtApplication;  // null when Qt was started before
  int FQtArgc = 1;
  std::string FQtProgramName;
  char* FQtArgv[2] = {nullptr, nullptr};
  TPumpPacer FPumpPacer{PumpAskInterval};
};

extern TApplication* Application;

// The application-wide cursor: while it is not the default, every control of every
// window shows it.
class TScreen {
public:
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor cursor);

private:
  TCursor FCursor = TCursor::crDefault;
};

extern TScreen* Screen;

// The desktop's alert sound.
void MessageBeep();
// Opens an address with the desktop's handler for it; the result is not reported.
void ShellOpen(const std::string& url);
// The "file:" address of an absolute local path, as ShellOpen takes it.
std::string LocalFileUrl(const std::string& path);
// Registers the standard control kinds with the form loader, each with its peer, and
// installs the peers' accessibility factories. Once per Qt application object.
void RegisterStandardControls();
