// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Unit1.h"

#include <array>

#include "Application.h"
#include "ExtCtrls.h"
#include "FileStep.h"
#include "FileUtils.h"
#include "FormLoader.h"
#include "IniFiles.h"
#include "ProgramPlaces.h"
#include "RunSettings.h"
#include "Menus.h"
#include "mdDrop.h"
#include "SysUtils.h"
#include "Translations.h"
#include "WorkAhead.h"
#include "DropTarget.h"

TForm1* Form1 = nullptr;

namespace {

using TProps = std::vector<std::pair<std::string, std::string>>;

TComponentDescription Control(const char* kind, const char* name, const char* parent, int left, int top,
                              int width, int height, const char* text, int tabOrder, TProps properties = {},
                              TProps events = {}) {
  TComponentDescription row;
  row.Kind = kind;
  row.Name = name;
  row.Parent = parent;
  row.Left = left;
  row.Top = top;
  row.Width = width;
  row.Height = height;
  row.HasBounds = true;
  row.HasText = text != nullptr;
  row.Text = text ? text : "";
  row.TabOrder = tabOrder;
  row.Properties = std::move(properties);
  row.Events = std::move(events);
  return row;
}

TComponentDescription Component(const char* kind, const char* name, const char* parent, const char* text,
                                TProps properties = {}, TProps events = {}) {
  TComponentDescription row;
  row.Kind = kind;
  row.Name = name;
  row.Parent = parent;
  row.HasText = text != nullptr;
  row.Text = text ? text : "";
  row.Properties = std::move(properties);
  row.Events = std::move(events);
  return row;
}

}  // namespace

// The window's description, in the order its controls are listed. Positions inside a
// group box are relative to the box. Tab -1: no tab position.
const std::vector<TComponentDescription>& Form1Description() {
  static const std::vector<TComponentDescription> description = {
      Control("", "", "", 0, 0, 504, 384, N_("Quorvel Free - V2.2 - By Tandrel."), -1, {{"Color", "clBtnFace"}},
              {{"OnActivate", "FormActivate"}, {"OnMouseMove", "FormMouseMove"}, {"OnHelp", "Label3Click"}}),
      Control("TLabel", "Label1", "", 16, 16, 51, 13, N_("Image List:"), -1),
      Control("TImage", "Image1", "", 176, 224, 105, 33, nullptr, -1,
              {{"Visible", "false"}, {"AutoSize", "true"}, {"Stretch", "true"}}),
      Control("TLabel", "Label3", "", 456, 13, 35, 13, N_("[Help]"), -1,
              {{"Font.Style", "bold"}, {"Hint", N_("Click here for Help")}, {"ShowHint", "true"}},
              {{"OnClick", "Label3Click"}, {"OnMouseMove", "Label3MouseMove"}}),
      Control("TListBox", "ListBox1", "", 16, 32, 273, 201, nullptr, 0,
              {{"ItemHeight", "13"},
               {"Hint", N_("Drag JPG files here")},
               {"ShowHint", "true"},
               {"PopupMenu", "@PopupMenu1"},
               {"AccessibleName", N_("Image List")}}),
      Control("TGroupBox", "GroupBox1", "", 16, 256, 313, 89, N_("Caption Settings:"), 1),
      Control("TCheckBox", "CheckBox2", "GroupBox1", 16, 24, 193, 17, N_("Add a Date Caption - Date Format:"), 0, {},
              {{"OnClick", "CheckBox2Click"}}),
      Control("TEdit", "Edit1", "GroupBox1", 208, 22, 89, 21, "MM/DD/YY", 1,
              {{"Enabled", "false"}, {"AccessibleName", N_("Date Format")}}),
      Control("TCheckBox", "CheckBox3", "GroupBox1", 16, 56, 97, 17, N_("Add a Caption:"), 2, {},
              {{"OnClick", "CheckBox3Click"}}),
      Control("TEdit", "Edit2", "GroupBox1", 112, 54, 185, 21, "", 3, {{"Enabled", "false"}, {"AccessibleName", N_("Caption")}}),
      Control("TGroupBox", "GroupBox2", "", 320, 56, 169, 129, N_("Resize settings:"), 2),
      Control("TLabel", "Label2", "GroupBox2", 73, 99, 5, 13, "x", -1),
      Control("TRadioButton", "RadioButton1", "GroupBox2", 24, 24, 113, 17, N_("640 x 480  (small)"), 0,
              {{"Checked", "true"}, {"TabStop", "true"}, {"Enabled", "false"}}, {{"OnClick", "RadioButton1Click"}}),
      Control("TRadioButton", "RadioButton2", "GroupBox2", 24, 40, 113, 17, N_("800 x 600  (medium)"), 1,
              {{"Enabled", "false"}}, {{"OnClick", "RadioButton2Click"}}),
      Control("TRadioButton", "RadioButton3", "GroupBox2", 24, 56, 113, 17, N_("1024 x 768  (large)"), 2,
              {{"Enabled", "false"}}, {{"OnClick", "RadioButton3Click"}}),
      Control("TRadioButton", "RadioButton4", "GroupBox2", 24, 80, 121, 17, N_("Custom Size: (W x H)"), 3,
              {{"Enabled", "false"}}, {{"OnClick", "RadioButton4Click"}}),
      Control("TEdit", "Edit3", "GroupBox2", 32, 96, 33, 21, "", 4, {{"Enabled", "false"}, {"AccessibleName", N_("Width")}}),
      Control("TEdit", "Edit4", "GroupBox2", 88, 96, 33, 21, "", 5, {{"Enabled", "false"}, {"AccessibleName", N_("Height")}}),
      Control("TCheckBox", "CheckBox4", "", 320, 32, 97, 17, N_("Resize Images"), 3, {}, {{"OnClick", "CheckBox4Click"}}),
      Control("TBitBtn", "BitBtn1", "", 376, 264, 75, 41, N_("GO!"), 5, {}, {{"OnClick", "BitBtn1Click"}}),
      Control("TBitBtn", "BitBtn2", "", 376, 320, 75, 25, N_("Exit"), 6, {}, {{"OnClick", "BitBtn2Click"}}),
      Control("TListBox", "ListBox2", "", 208, 0, 81, 25, nullptr, 7, {{"Visible", "false"}, {"ItemHeight", "13"}}),
      Control("TEdit", "Edit5", "", 0, 360, 505, 21, "", 8,
              {{"ReadOnly", "true"},
               {"TabStop", "false"},
               {"Color", "cl3DLight"},
               {"AccessibleName", N_("Status")},
               {"StatusLine", "true"}}),
      Control("TCheckBox", "CheckBox5", "", 320, 200, 137, 17, N_("Backup Original Image"), 4),
      Component("TmdDropFiles", "mdDropFiles1", "", nullptr, {{"DropWindow", "@ListBox1"}},
                {{"OnFilesDroped", "mdDropFiles1FilesDroped"}}),
      Component("TPopupMenu", "PopupMenu1", "", nullptr),
      Component("TMenuItem", "Delete1", "PopupMenu1", N_("Remove from List"), {{"ShortCut", "Del"}},
                {{"OnClick", "Delete1Click"}}),
  };
  return description;
}

namespace {

using TForm1Bindings = TFormBindings<TForm1>;

// The window's fields and handlers, each named once; the description above refers to
// them by these names.
#define FORM1_FIELD(name) TForm1Bindings::Field(#name, &TForm1::name)
#define FORM1_HANDLER(name) TForm1Bindings::THandler{#name, &TForm1::name}
const TForm1Bindings& Form1Bindings() {
  static const TForm1Bindings bindings(
      {FORM1_FIELD(ListBox1),     FORM1_FIELD(Label1),       FORM1_FIELD(GroupBox1),    FORM1_FIELD(CheckBox2),
       FORM1_FIELD(Edit1),        FORM1_FIELD(CheckBox3),    FORM1_FIELD(Edit2),        FORM1_FIELD(GroupBox2),
       FORM1_FIELD(CheckBox4),    FORM1_FIELD(RadioButton1), FORM1_FIELD(RadioButton2), FORM1_FIELD(RadioButton3),
       FORM1_FIELD(RadioButton4), FORM1_FIELD(Edit3),        FORM1_FIELD(Label2),       FORM1_FIELD(Edit4),
       FORM1_FIELD(BitBtn1),      FORM1_FIELD(Image1),       FORM1_FIELD(BitBtn2),      FORM1_FIELD(mdDropFiles1),
       FORM1_FIELD(ListBox2),     FORM1_FIELD(Edit5),        FORM1_FIELD(PopupMenu1),   FORM1_FIELD(Delete1),
       FORM1_FIELD(CheckBox5),    FORM1_FIELD(Label3)},
      {FORM1_HANDLER(FormActivate),      FORM1_HANDLER(FormMouseMove),     FORM1_HANDLER(Label3MouseMove),
       FORM1_HANDLER(Label3Click),       FORM1_HANDLER(CheckBox2Click),    FORM1_HANDLER(CheckBox3Click),
       FORM1_HANDLER(CheckBox4Click),    FORM1_HANDLER(RadioButton1Click), FORM1_HANDLER(RadioButton2Click),
       FORM1_HANDLER(RadioButton3Click), FORM1_HANDLER(RadioButton4Click), FORM1_HANDLER(BitBtn1Click),
       FORM1_HANDLER(BitBtn2Click),      FORM1_HANDLER(mdDropFiles1FilesDroped), FORM1_HANDLER(Delete1Click)});
  return bindings;
}
#undef FORM1_HANDLER
#undef FORM1_FIELD

// The control that shows each option of the run, in the options' table order: an edit
// for a text, a check box or radio button for a flag. Walked by the reading of the
// controls and by their setting alike.
using TOptionControls = std::array<TControl*, std::size(RunSettings)>;

TOptionControls OptionControls(TForm1& form) {
  return {form.CheckBox2,    form.Edit1,        form.CheckBox3,    form.Edit2,
          form.CheckBox4,    form.RadioButton1, form.RadioButton2, form.RadioButton3,
          form.RadioButton4, form.Edit3,        form.Edit4,        form.CheckBox5};
}

// The options as the controls show them now.
TRunOptions ReadControls(TForm1& form) {
  TRunOptions options;
  const TOptionControls controls = OptionControls(form);
  for (size_t i = 0; i < controls.size(); ++i) {
    const TSetting& setting = RunSettings[i];
    if (setting.Kind == TSettingKind::Text) {
      options.*setting.Text = controls[i]->Text();
    } else {
      setting.SetFlagIn(options, dynamic_cast<TButtonControl&>(*controls[i]).Checked());
    }
  }
  return options;
}

// Sets the controls to show options, one by one in the table's order, each as a user's
// change would (a tick's handler runs).
void ShowOptions(TForm1& form, const TRunOptions& options) {
  const TOptionControls controls = OptionControls(form);
  for (size_t i = 0; i < controls.size(); ++i) {
    const TSetting& setting = RunSettings[i];
    if (setting.Kind == TSettingKind::Text) {
      controls[i]->SetText(options.*setting.Text);
    } else {
      dynamic_cast<TButtonControl&>(*controls[i]).SetChecked(setting.FlagIn(options));
    }
  }
}

// The window's part of the per-file step: the hidden image takes the size the resize read.
class TWindowStepHooks : public TFileStepHooks {
public:
  explicit TWindowStepHooks(TImage& image) : FImage(image) {}
  void Resized() override { FImage.SizeToPicture(); }

private:
  TImage& FImage;
};

}  // namespace

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) {
  Form1 = this;
  RegisterDropComponents();
  RegisterImageControl();
  LoadForm(*this, Form1Description());
  Form1Bindings().RequireAllFields(*this);
}

TNotifyEvent TForm1::FindNotifyMethod(const std::string& name) { return Form1Bindings().Notify(*this, name); }

TMouseMoveEvent TForm1::FindMouseMoveMethod(const std::string& name) { return Form1Bindings().MouseMove(*this, name); }

void TForm1::SetFieldReference(const std::string& name, TComponent* component) {
  Form1Bindings().SetField(*this, name, component);
}

void TForm1::ShowCountText() { Edit5->SetText(CountText(ListBox1->Items().Count())); }

void TForm1::FormActivate(TObject*) {
  SendMessageA(ListBox1->Handle(), LB_SETHORIZONTALEXTENT, 600, 0);
  {
    const TStringListUpdate update(ListBox1->Items());
    for (int i = 1; i <= Application->ParamCount(); ++i) ListBox1->Items().Add(Application->ParamStr(i));
  }
  ShowCountText();
  LoadSettings();
}

void TForm1::FormMouseMove(TObject*, TShiftState, int, int) {
  Screen->SetCursor(TCursor::crDefault);
  Label3->SetFontColor(clBlack);
}

void TForm1::Label3MouseMove(TObject*, TShiftState, int, int) {
  Screen->SetCursor(TCursor::crHandPoint);
  Label3->SetFontColor(clRed);
}

std::string HelpPageUrl() {
  // The page is <dir>/<help dir>/quorvel.html under the nearest folder <dir> above the
  // program that has it: the prefix of an installed program (<prefix>/bin/quorvel), the
  // build folder in a build tree, where the build keeps a copy of the page. No path of
  // the build is compiled in, so builds in different folders write the same program.
  // The page of the catalogue's language, <help dir>/<language>/quorvel.html, comes
  // first; a language without its page falls back to the English one.
  const std::string english = QUORVEL_HELP_DIR "/quorvel.html";
  const std::string programFolder = ProgramFolder();
  std::string page;
  if (const std::string language = CatalogueLanguage(); !language.empty()) {
    page = FindNearestAbove(programFolder, QUORVEL_HELP_DIR "/" + language + "/quorvel.html");
  }
  if (page.empty()) page = FindNearestAbove(programFolder, english);
  // None found: where an installed program's page would be.
  if (page.empty()) page = programFolder.substr(0, programFolder.rfind('/')) + "/" + english;
  return LocalFileUrl(page);
}

void TForm1::Label3Click(TObject*) { ShellOpen(HelpPageUrl()); }

void TForm1::CheckBox2Click(TObject*) {
  Edit1->SetEnabled(false);
  if (CheckBox2->Checked()) Edit1->SetEnabled(true);
}

void TForm1::CheckBox3Click(TObject*) {
  Edit2->SetEnabled(false);
  if (CheckBox3->Checked()) Edit2->SetEnabled(true);
}

void TForm1::CheckBox4Click(TObject*) {
  for (TRadioButton* button : {RadioButton1, RadioButton2, RadioButton3, RadioButton4}) button->SetEnabled(false);
  if (CheckBox4->Checked()) {
    for (TRadioButton* button : {RadioButton1, RadioButton2, RadioButton3, RadioButton4}) button->SetEnabled(true);
  }
}

void TForm1::RadioButton1Click(TObject*) {
  Edit3->SetEnabled(false);
  Edit4->SetEnabled(false);
}

void TForm1::RadioButton2Click(TObject* Sender) { RadioButton1Click(Sender); }

void TForm1::RadioButton3Click(TObject* Sender) { RadioButton1Click(Sender); }

void TForm1::RadioButton4Click(TObject*) {
  Edit3->SetEnabled(true);
  Edit4->SetEnabled(true);
}

void TForm1::SetRunning(bool running) {
  FRunning = running;
  // The list takes no drag while a run goes, so each listed file is processed once.
  SetTakesFileDrags(*ListBox1, !running);
}

// While it lives the window is running and shows the busy cursor; the cursor never
// stays over an idle window, whichever way the run ends.
class TForm1::TBusyRun {
public:
  explicit TBusyRun(TForm1& form) : FForm(form) {
    Screen->SetCursor(TCursor::crAppStart);
    FForm.SetRunning(true);
  }
  ~TBusyRun() {
    FForm.SetRunning(false);
    Screen->SetCursor(TCursor::crDefault);
  }
  TBusyRun(const TBusyRun&) = delete;
  TBusyRun& operator=(const TBusyRun&) = delete;

private:
  TForm1& FForm;
};

void TForm1::BitBtn1Click(TObject*) {
  // A "GO!" that the run's own message pump delivers would start a run inside the run.
  if (FRunning) return;

  // Sizes, font size and caption text hold for the whole run; a bad custom size stops
  // it here, before anything happens.
  const TRunPlan runPlan = FixRunPlan(ReadControls(*this), LocalToday(), Application->ScreenPixelsPerInch());
  TWindowStepHooks hooks(*Image1);

  {
    const TBusyRun busy(*this);
    const int count = ListBox1->Items().Count();
    // The files after the current one are made in memory meanwhile, on every processor;
    // each is backed up and replaced only at its turn, on this thread, so the run shows
    // and does what a run of one file after the other does. Gone before the busy state:
    // no work goes on behind an idle window.
    TWorkAhead ahead(ListBox1->Items().Items(), runPlan, AheadWorkers);
    struct TAheadShown {
      TWorkAhead*& Field;
      ~TAheadShown() { Field = nullptr; }
    } shown{FRunAhead};
    FRunAhead = &ahead;
    for (int i = 0; i < count; ++i) {
      Edit5->SetText(Format(_("Working on image %d of %d"), i + 1, ListBox1->Items().Count()));
      Edit5->Repaint();
      for (int pass = 0; pass < PumpPasses; ++pass) Application->ProcessMessages();

      // The ticks are read afresh for each file: a change made while the run pumps
      // applies to the files that follow.
      const TRunPlan plan = WithTicksOf(runPlan, ReadControls(*this));
      // A backup that cannot be made stops the run before the picture is touched: the
      // user asked to keep the original.
      ahead.Process(i, ListBox1->Items().Strings(i), plan, &Image1->Picture(), hooks);
    }
  }
  MessageBeep();
  if (ListBox1->Items().Count() > 0) Edit5->SetText(_("Done."));
  SaveSettings();
  ListBox1->Items().Clear();
}

void TForm1::BitBtn2Click(TObject*) { Close(); }

void TForm1::mdDropFiles1FilesDroped(TObject*) {
  const TStringListUpdate holding(ListBox2->Items());
  ListBox2->Items().Clear();
  const int count = ListBox1->Items().Count();
  for (int i = 0; i < count; ++i) {
    if (FileExists(ListBox1->Items().Strings(i))) ListBox2->Items().Add(ListBox1->Items().Strings(i));
  }
  {
    const TStringListUpdate update(ListBox1->Items());
    ListBox1->Items().Clear();
    for (const std::string& path : mdDropFiles1->Files.Items()) ListBox1->Items().Add(path);
    for (const std::string& path : ListBox2->Items().Items()) {
      if (FileExists(path)) ListBox1->Items().Add(path);
    }
  }
  ShowCountText();
}

void TForm1::Delete1Click(TObject*) {
  if (FRunning) return;
  int selected = -1;
  for (int i = 0; i < ListBox1->Items().Count(); ++i) {
    if (ListBox1->Selected(i)) selected = i;
  }
  if (selected >= 0) ListBox1->Items().Delete(selected);
  ShowCountText();
}

void TForm1::LoadSettings() { ShowOptions(*this, ReadRunOptions(TIniFile(SettingsFileName))); }

void TForm1::SaveSettings() {
  TIniFile ini(SettingsFileName);
  WriteRunOptions(ini, ReadControls(*this));
  ini.UpdateFile();
}
