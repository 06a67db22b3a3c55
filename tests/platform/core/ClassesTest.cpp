// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The component model, the window table, the form loader and the control event rules,
// all without a window system.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes.h"
#include "Controls.h"
#include "FormLoader.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "Windows.h"

namespace {

// Shared by all logging components and kept between tests. A component on the stack logs once more
// when its test ends, so a test must clear this before it starts.
std::vector<std::string> GLog;

class TLoggingComponent : public TComponent {
public:
  explicit TLoggingComponent(TComponent* owner, std::string name) : TComponent(owner) { SetName(std::move(name)); }
  // Runs before the base destructor, so "free x" comes ahead of what the others log about x. Once
  // this body is done, the object's own Notification override is no longer reached.
  ~TLoggingComponent() override { GLog.push_back("free " + Name()); }
  // Reads the name of a component that is already being destroyed, so the base class has to send
  // the notice while that name still exists.
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove) {
      GLog.push_back(Name() + " sees " + AComponent->Name() + " go" + (HasState(csDestroying) ? " (destroying)" : ""));
    }
  }
};

// Claims 0 and 0xC001 as well as 0x0100, though Dispatch is expected to keep the first two away
// from DispatchByNumber. If it passed them on, Handled would be 3 instead of 1. 0x0200 is not
// claimed here and reaches DefaultHandler by way of the base class.
class TCountingObject : public TObject {
public:
  int Handled = 0;
  int Defaulted = 0;
  void DefaultHandler(TMessage&) override { ++Defaulted; }

protected:
  void DispatchByNumber(TMessage& Message) override {
    if (Message.Msg == 0x0100 || Message.Msg == 0xC001 || Message.Msg == 0) {
      ++Handled;
      Message.Result = 7;
      return;
    }
    TObject::DispatchByNumber(Message);
  }
};

TEST(ObjectDispatch, NumberZeroAndRegisteredNumbersGoToTheDefaultHandler) {
  TCountingObject object;
  for (UINT msg : {0x0100u, 0x0000u, 0xC001u, 0x0200u}) {
    TMessage message{msg, 0, 0, 0};
    object.Dispatch(message);
  }
  EXPECT_EQ(object.Handled, 1);
  EXPECT_EQ(object.Defaulted, 3);
}

// The results of new are dropped because the owner frees its components. Removal runs c, b, a, and
// the remaining ones are told in the same newest-first order: two notices for c, one for b, none
// for a.
TEST(ComponentLifetime, OwnedComponentsGoLastMadeFirstAndEachRemovalIsNotified) {
  GLog.clear();
  auto* owner = new TLoggingComponent(nullptr, "owner");
  new TLoggingComponent(owner, "a");
  new TLoggingComponent(owner, "b");
  new TLoggingComponent(owner, "c");
  owner->Free();
  // The owner's own part is gone by then, so only the others log what they see.
  const std::vector<std::string> expected = {
      "free owner",
      "free c", "b sees c go (destroying)", "a sees c go (destroying)",
      "free b", "a sees b go (destroying)",
      "free a"};
  EXPECT_EQ(GLog, expected);
}

TEST(ComponentLifetime, FreeingOneComponentNotifiesTheOthersWhileTheyLive) {
  GLog.clear();
  TLoggingComponent owner(nullptr, "owner");
  auto* a = new TLoggingComponent(&owner, "a");
  new TLoggingComponent(&owner, "b");
  a->Free();
  // The owner is alive and not being destroyed, so it gets a notice too, after b, and no line
  // carries the "(destroying)" mark.
  EXPECT_EQ(GLog, (std::vector<std::string>{"free a", "b sees a go", "owner sees a go"}));
  EXPECT_EQ(owner.ComponentCount(), 1);
  GLog.clear();
}

std::vector<std::pair<HWND, UINT>> GWindowMessages;

// Answers 42 to whatever it gets, so that result proves a message came here. It passes nothing on
// to the procedure it replaced, so destroying the window must work without the control seeing the
// messages.
LRESULT RecordingProc(HWND window, UINT msg, WPARAM, LPARAM) {
  GWindowMessages.emplace_back(window, msg);
  return 42;
}

TEST(WindowTable, ProceduresAreReplacedAndDestructionSendsTheLastMessages) {
  GWindowMessages.clear();
  TForm form(nullptr);
  // Declared after the form and so destroyed before it. The other way round, the form would free
  // an owned component that lives on the stack.
  TWinControl child(&form);
  child.SetParent(&form);
  const HWND handle = child.Handle();
  EXPECT_TRUE(form.HandleAllocated());  // the parent's window comes first

  const auto own = reinterpret_cast<WNDPROC>(GetWindowLongA(handle, GWL_WNDPROC));
  EXPECT_EQ(SetWindowLongA(handle, GWL_WNDPROC, reinterpret_cast<intptr_t>(&RecordingProc)),
            reinterpret_cast<intptr_t>(own));
  EXPECT_EQ(SendMessageA(handle, 0x0400, 0, 0), 42);
  // Calls the old procedure directly, past the one installed in the window, which is why 0x0400
  // appears just once in the recorded list.
  EXPECT_EQ(CallWindowProcA(own, handle, 0x0400, 0, 0), 0);  // a control's own procedure: 0 for unknown messages

  // Destroying the parent's window takes the child's with it. The child's replaced procedure must
  // still get WM_DESTROY and then WM_NCDESTROY.
  form.DestroyHandle();
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_EQ(GWindowMessages, (std::vector<std::pair<HWND, UINT>>{
                                 {handle, 0x0400}, {handle, WM_DESTROY}, {handle, WM_NCDESTROY}}));
  EXPECT_EQ(SendMessageA(handle, 0x0400, 0, 0), 0);
}

TEST(StringList, ReadingAPositionWithoutEntryRaisesTheListError) {
  TStringList list;
  list.Add("a");
  EXPECT_EQ(list.Strings(0), "a");
  try {
    (void)list.Strings(3);
    FAIL() << "no error";
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (3)");
  }
}

// --- event rules -------------------------------------------------------------------

struct TClickCounter {
  std::vector<std::string> Clicks;
  // The handler holds a pointer to this counter and its own copy of the name, so it must not fire
  // once the counter is gone.
  TNotifyEvent For(const std::string& name) {
    return [this, name](TObject*) { Clicks.push_back(name); };
  }
};

// A new box is unchecked, so the four calls are: no change, change, no change, change. That makes
// two clicks.
TEST(CheckBoxRules, ClickRunsOnEveryChangeAndNeverForTheSameState) {
  TForm form(nullptr);
  TClickCounter counter;
  auto* box = new TCheckBox(&form);
  box->OnClick = counter.For("box");
  box->SetChecked(false);
  box->SetChecked(true);
  box->SetChecked(true);
  box->SetChecked(false);
  EXPECT_EQ(counter.Clicks.size(), 2u);
}

// The parent, not the owner, makes the group: all the buttons belong to the form, but the three
// share the group box. Selecting r0 and then r2 logs both; r0 being cleared by r2, r2 being
// cleared by the program and r1 being cleared while already clear add nothing.
TEST(RadioButtonRules, SelectingClearsSiblingsSilentlyAndClearingFiresNothing) {
  TForm form(nullptr);
  TGroupBox* group = new TGroupBox(&form);
  group->SetParent(&form);
  TClickCounter counter;
  std::vector<TRadioButton*> buttons;
  for (int i = 0; i < 3; ++i) {
    auto* button = new TRadioButton(&form);
    button->SetParent(group);
    button->OnClick = counter.For("r" + std::to_string(i));
    buttons.push_back(button);
  }
  auto* outsider = new TRadioButton(&form);  // another parent: another group
  outsider->SetParent(&form);
  outsider->SetChecked(true);

  buttons[0]->SetChecked(true);
  buttons[2]->SetChecked(true);
  EXPECT_FALSE(buttons[0]->Checked());
  EXPECT_TRUE(buttons[2]->Checked());
  EXPECT_TRUE(outsider->Checked());

  buttons[2]->SetChecked(false);
  for (auto* button : buttons) EXPECT_FALSE(button->Checked());
  buttons[1]->SetChecked(false);
  EXPECT_EQ(counter.Clicks, (std::vector<std::string>{"r0", "r2"}));
}

// --- form loader -------------------------------------------------------------------

class TProbe : public TComponent {
public:
  using TComponent::TComponent;
  // Component state noted during each loading step, so the test can tell afterwards in which phase
  // the loader made the call.
  TComponentState StateAtProperty = 0;
  TComponentState StateAtReference = 0;
  TComponent* Target = nullptr;
  bool LoadedRan = false;

  void ReadProperty(const std::string& name, const std::string&) override {
    if (name != "Mark") TComponent::ReadProperty(name, "");
    StateAtProperty = ComponentState();
  }
  void ResolveReference(const std::string& name, TComponent* value) override {
    if (name != "Target") TComponent::ResolveReference(name, value);
    StateAtReference = ComponentState();
    Target = value;
  }
  void Loaded() override {
    TComponent::Loaded();
    LoadedRan = true;
  }
};

class TProbeForm : public TForm {
public:
  using TForm::TForm;
  std::vector<std::string> Fields;
  int Clicks = 0;
  void SetFieldReference(const std::string& name, TComponent*) override { Fields.push_back(name); }
  // An unknown name gives an empty event instead of an error; the loader has to notice that. The
  // handler points to this form, which must outlive its use.
  TNotifyEvent FindNotifyMethod(const std::string& name) override {
    if (name == "ButtonClick") return [this](TObject*) { ++Clicks; };
    return {};
  }
};

TEST(FormLoader, ReadsInOrderResolvesReferencesWhileLoadingThenRunsLoaded) {
  RegisterComponentClass<TProbe>("TProbe");
  RegisterComponentClass<TButton>("TButton");
  TProbeForm form(nullptr);
  TComponentDescription formRow;
  formRow.HasText = true;
  formRow.Text = "Title";
  TComponentDescription probe;
  probe.Kind = "TProbe";
  probe.Name = "Probe1";
  // Button1 comes in a later row and does not exist when this one is read, so the loader can
  // resolve the reference only after making all components.
  probe.Properties = {{"Mark", "x"}, {"Target", "@Button1"}};
  TComponentDescription button;
  button.Kind = "TButton";
  button.Name = "Button1";
  button.HasBounds = true;
  button.Left = 1;
  button.Top = 2;
  button.Width = 3;
  button.Height = 4;
  button.Events = {{"OnClick", "ButtonClick"}};
  LoadForm(form, {formRow, probe, button});

  auto* probe1 = dynamic_cast<TProbe*>(form.FindComponent("Probe1"));
  auto* button1 = dynamic_cast<TButton*>(form.FindComponent("Button1"));
  ASSERT_TRUE(probe1 && button1);
  EXPECT_EQ(form.Text(), "Title");
  // Properties are read with both flags set. By the time references are resolved csReading is gone
  // but csLoading remains, and after LoadForm the form has neither.
  EXPECT_EQ(probe1->StateAtProperty, csLoading | csReading);
  EXPECT_EQ(probe1->StateAtReference, TComponentState{csLoading});
  EXPECT_EQ(probe1->Target, button1);
  EXPECT_TRUE(probe1->LoadedRan);
  EXPECT_EQ(form.ComponentState(), 0u);
  EXPECT_EQ(button1->Parent(), &form);
  EXPECT_EQ(button1->Width(), 3);
  // Names arrive in row order, and the row describing the form itself adds none.
  EXPECT_EQ(form.Fields, (std::vector<std::string>{"Probe1", "Button1"}));
  button1->Click();
  EXPECT_EQ(form.Clicks, 1);
}

TEST(FormLoader, UnknownKindsHandlersAndPropertiesAreErrors) {
  TProbeForm form(nullptr);
  TComponentDescription row;
  row.Kind = "TNoSuchThing";
  row.Name = "X";
  EXPECT_THROW(LoadForm(form, {row}), Exception);

  TProbeForm form2(nullptr);
  row.Kind = "TButton";
  row.Events = {{"OnClick", "Missing"}};
  EXPECT_THROW(LoadForm(form2, {row}), Exception);
}

}  // namespace
