// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The main window: its controls, built from the description in Unit1.cpp, and every
// handler of the program.

#include <string>
#include <vector>

#include "Controls.h"
#include "StdCtrls.h"

class TImage;
class TWorkAhead;
class TPopupMenu;
class TMenuItem;
class TmdDropFiles;
struct TComponentDescription;

class TForm1 : public TForm {
public:
  // Builds the window from its description; the application owns and frees it.
  explicit TForm1(TComponent* AOwner);

  // Filled from the description through the window's one table of fields and handlers
  // (Unit1.cpp): a component without a field, a field without a component or a handler
  // name without a method fails construction with a message naming it.
  TListBox* ListBox1 = nullptr;
  TLabel* Label1 = nullptr;
  TGroupBox* GroupBox1 = nullptr;
  TCheckBox* CheckBox2 = nullptr;
  TEdit* Edit1 = nullptr;
  TCheckBox* CheckBox3 = nullptr;
  TEdit* Edit2 = nullptr;
  TGroupBox* GroupBox2 = nullptr;
  TCheckBox* CheckBox4 = nullptr;
  TRadioButton* RadioButton1 = nullptr;
  TRadioButton* RadioButton2 = nullptr;
  TRadioButton* RadioButton3 = nullptr;
  TRadioButton* RadioButton4 = nullptr;
  TEdit* Edit3 = nullptr;
  TLabel* Label2 = nullptr;
  TEdit* Edit4 = nullptr;
  TBitBtn* BitBtn1 = nullptr;
  TImage* Image1 = nullptr;
  TBitBtn* BitBtn2 = nullptr;
  TmdDropFiles* mdDropFiles1 = nullptr;
  TListBox* ListBox2 = nullptr;
  TEdit* Edit5 = nullptr;
  TPopupMenu* PopupMenu1 = nullptr;
  TMenuItem* Delete1 = nullptr;
  TCheckBox* CheckBox5 = nullptr;
  TLabel* Label3 = nullptr;

  void FormActivate(TObject* Sender);
  void FormMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void Label3MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void Label3Click(TObject* Sender);
  void CheckBox2Click(TObject* Sender);
  void CheckBox3Click(TObject* Sender);
  void CheckBox4Click(TObject* Sender);
  void RadioButton1Click(TObject* Sender);
  void RadioButton2Click(TObject* Sender);
  void RadioButton3Click(TObject* Sender);
  void RadioButton4Click(TObject* Sender);
  void BitBtn1Click(TObject* Sender);
  void BitBtn2Click(TObject* Sender);
  void mdDropFiles1FilesDroped(TObject* Sender);
  void Delete1Click(TObject* Sender);

  void LoadSettings();
  void SaveSettings();

  // True while "GO!" is processing the list: the list then takes no drop, removal does
  // nothing and a second "GO!" does nothing, so each entry is processed once.
  bool Running() const { return FRunning; }
  // Pump passes before each file; the run lets the window handle its messages then.
  int PumpPasses = 100000;
  // Threads that make the files after the current one ahead of their turn (0: one per
  // processor).
  unsigned AheadWorkers = 0;
  // The run's work made ahead, while a run is under way (null otherwise); for tests that
  // act once work is made.
  TWorkAhead* RunAhead() const { return FRunAhead; }

  TNotifyEvent FindNotifyMethod(const std::string& name) override;
  TMouseMoveEvent FindMouseMoveMethod(const std::string& name) override;
  void SetFieldReference(const std::string& name, TComponent* component) override;

private:
  class TBusyRun;

  void ShowCountText();
  void SetRunning(bool running);

  bool FRunning = false;
  TWorkAhead* FRunAhead = nullptr;
};

extern TForm1* Form1;

// The rows the window is built from: the window's own first, then its components in
// the order they are listed.
const std::vector<TComponentDescription>& Form1Description();

// The address of the help page: the installed copy, or the repository's copy when the
// program runs from its build tree.
std::string HelpPageUrl();
