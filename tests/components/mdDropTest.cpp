// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mdDrop.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "Controls.h"
#include "FormLoader.h"
#include "ShellApi.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "RegistryProbe.h"
#include "Windows.h"

namespace {

using TPaths = std::vector<std::string>;

// One log for the whole test program, outside any object, because the probe component still writes
// to it from its destructor and the test reads it after the form is gone. Tests clear it before
// the part they want to record.
std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// Logs what reaches it and what it holds at the steps of its own end.
class TProbeDropFiles : public TmdDropFiles {
public:
  using TmdDropFiles::TmdDropFiles;
  // This body runs before the base destructor, so the entry shows what the component still held
  // when its end began.
  ~TProbeDropFiles() override {
    Log().push_back("destroy, hooked " + std::to_string(HookedWindow()) + ", drop window " +
                    (DropWindow() ? "set" : "empty"));
  }
  void Notification(TComponent* AComponent, TOperation Operation) override {
    // The comparison has to come before the inherited call, which may clear DropWindow; afterwards
    // the leaving component could no longer be recognised. The hooked window is logged after the
    // call to show its effect.
    const bool dropWindow = AComponent == static_cast<TComponent*>(DropWindow());
    TmdDropFiles::Notification(AComponent, Operation);
    if (dropWindow) Log().push_back("drop window left, hooked " + std::to_string(HookedWindow()));
  }

protected:
  // A message is logged before it is handled, so a log without "message" entries proves that none
  // reached the component.
  void DispatchByNumber(TMessage& Message) override {
    Log().push_back("message " + std::to_string(Message.Msg));
    TmdDropFiles::DispatchByNumber(Message);
  }
};

// The main window's arrangement: a list, and the component that takes drops on it.
class TDropForm : public TForm {
public:
  TDropForm() : TForm(nullptr) {}

  TListBox* ListBox1 = nullptr;
  TmdDropFiles* mdDropFiles1 = nullptr;
  int Events = 0;
  std::vector<TPaths> Seen;  // Files as the handler saw them, one per event
  std::function<void()> Fail;

  // An unknown name gives an empty event, which is how MissingHandlerNamed makes loading fail. The
  // handler copies Files while it runs, so Seen shows whether the list was filled before the
  // event.
  TNotifyEvent FindNotifyMethod(const std::string& name) override {
    if (name != "mdDropFiles1FilesDroped") return {};
    return [this](TObject* Sender) {
      EXPECT_EQ(Sender, mdDropFiles1);
      ++Events;
      Seen.push_back(mdDropFiles1->Files.Items());
      // Fail comes last, so an event whose handler throws is still counted and recorded.
      if (Fail) Fail();
    };
  }
  // The casts give null for a component of another class, and the fixture's SetUp stops the test
  // on that. TProbeDropFiles passes because it derives from TmdDropFiles.
  void SetFieldReference(const std::string& name, TComponent* component) override {
    if (name == "ListBox1") ListBox1 = dynamic_cast<TListBox*>(component);
    if (name == "mdDropFiles1") mdDropFiles1 = dynamic_cast<TmdDropFiles*>(component);
  }
};

// The list box comes before the component that refers to it by "@ListBox1". The extra properties
// follow DropWindow, so a case can give DropWindow a second time, and the drop component stays
// last because MissingHandlerNamed changes it through back().
std::vector<TComponentDescription> Description(const std::string& dropKind = "TmdDropFiles",
                                               std::vector<std::pair<std::string, std::string>> extra = {}) {
  TComponentDescription list;
  list.Kind = "TListBox";
  list.Name = "ListBox1";
  TComponentDescription drop;
  drop.Kind = dropKind;
  drop.Name = "mdDropFiles1";
  drop.Properties = {{"DropWindow", "@ListBox1"}};
  drop.Properties.insert(drop.Properties.end(), extra.begin(), extra.end());
  drop.Events = {{"OnFilesDroped", "mdDropFiles1FilesDroped"}};
  return {TComponentDescription{}, list, drop};
}

class DropFilesTest : public ::testing::Test {
protected:
  // LoadForm makes components from their Kind text, so the classes must be registered before the
  // first form is loaded.
  static void SetUpTestSuite() {
    RegisterDropComponents();
    RegisterComponentClass<TListBox>("TListBox");
    RegisterComponentClass<TProbeDropFiles>("TProbeDropFiles");
  }

  void SetUp() override {
    Log().clear();
    LoadForm(*Form, Description());
    ASSERT_NE(Form->ListBox1, nullptr);
    ASSERT_NE(Form->mdDropFiles1, nullptr);
  }
  // Form is null after FormDestructionOrder, which frees it itself. The count is checked after
  // every test of this fixture, so a drop whose data was not released fails the test that made it.
  void TearDown() override {
    if (Form) Form->Free();
    EXPECT_EQ(PendingDropCount(), 0u) << "drop data left behind";
  }

  // The result says whether the window took the drop, not whether the component used it: with
  // Accept off and the window's flag forced on it is still true.
  bool Drop(const TPaths& paths, TPoint point = {}) { return DeliverFileDrop(List(), paths, point); }
  HWND List() { return Form->ListBox1->Handle(); }
  TmdDropFiles& Component() { return *Form->mdDropFiles1; }

  TDropForm* Form = new TDropForm();
};

// Loading alone must do all of this: the description never sets Accept, yet the component ends up
// with it on, with one registration and with the list's procedure replaced by the shared one.
TEST_F(DropFilesTest, LoadedFormHooksTheListAndTakesDrops) {
  EXPECT_EQ(Component().DropWindow(), Form->ListBox1);
  EXPECT_TRUE(Component().Accept());
  EXPECT_EQ(Component().OwnerForm(), Form);
  EXPECT_EQ(Component().HookedWindow(), List());
  EXPECT_EQ(LiveEntriesOf(&Component()), 1);
  EXPECT_EQ(GetWindowLongA(List(), GWL_WNDPROC), reinterpret_cast<intptr_t>(&MsgCmpWndProc));
  EXPECT_TRUE(WindowAcceptsDrops(List()));
  EXPECT_TRUE(Component().Files.Items().empty());
}

struct TDropCase {
  const char* Name;
  std::vector<TPaths> Drops;
  TPaths Files;  // after the last drop
  int Events;
};

std::ostream& operator<<(std::ostream& out, const TDropCase& c) { return out << c.Name; }

// The fixture already derives from Test, so only the parameter interface is added to it.
class DropSequenceTest : public DropFilesTest, public ::testing::WithParamInterface<TDropCase> {};

TEST_P(DropSequenceTest, FilesAfterEachDrop) {
  for (const TPaths& paths : GetParam().Drops) EXPECT_TRUE(Drop(paths));
  EXPECT_EQ(Component().Files.Items(), GetParam().Files);
  EXPECT_EQ(Form->Events, GetParam().Events);
  // back() on an empty vector is undefined, so the test has to stop here if no event came.
  ASSERT_FALSE(Form->Seen.empty());
  EXPECT_EQ(Form->Seen.back(), GetParam().Files) << "the handler reads the filled list";
}

// This path has 11 + 290 + 12 = 313 characters, more than the 260 of MAX_PATH. The one below has
// MAX_DROP_PATH - 1, which leaves room for a closing null.
const std::string kLongPath = "/home/user/" + std::string(290, 'n') + "/picture.jpg";
const std::string kLongestPath = "/" + std::string(MAX_DROP_PATH - 2, 'p');

// A drop of P, Q, R is stored as R, Q, P, and the next drop with files replaces the list instead
// of adding to it. A drop without files leaves the list as it was but still fires the event, so
// after {P, Q} and {} the list is Q, P with two events. The last case holds bytes that are not
// valid UTF-8, which must come through unchanged.
INSTANTIATE_TEST_SUITE_P(
    DropFiles, DropSequenceTest,
    ::testing::Values(
        TDropCase{"ReverseOfTheDropsOrder", {{"/P", "/Q", "/R"}}, {"/R", "/Q", "/P"}, 1},
        TDropCase{"SecondDropReplacesAll", {{"/P", "/Q"}, {"/S"}}, {"/S"}, 2},
        TDropCase{"EmptyDropKeepsPreviousAndFires", {{"/P", "/Q"}, {}}, {"/Q", "/P"}, 2},
        TDropCase{"EmptyFirstDropFires", {{}}, {}, 1},
        TDropCase{"DuplicatesKept", {{"/P", "/P"}}, {"/P", "/P"}, 1},
        TDropCase{"LongPathsWhole", {{kLongPath, kLongestPath}}, {kLongestPath, kLongPath}, 1},
        TDropCase{"BytesKeptAsTheyCame", {{"/tmp/caf\xc3\xa9.jpg", "/tmp/\xff\xfe.jpg"}},
                  {"/tmp/\xff\xfe.jpg", "/tmp/caf\xc3\xa9.jpg"}, 1}),
    [](const ::testing::TestParamInfo<TDropCase>& info) { return std::string(info.param.Name); });

// The negative coordinate shows that the point keeps its sign.
TEST_F(DropFilesTest, DropPointRecorded) {
  EXPECT_TRUE(Drop({"/a"}, {17, -4}));
  EXPECT_EQ(Component().DropPoint().X, 17);
  EXPECT_EQ(Component().DropPoint().Y, -4);
}

TEST_F(DropFilesTest, AcceptOffLeavesDropsAlone) {
  EXPECT_TRUE(Drop({"/a"}));
  Component().SetAccept(false);
  EXPECT_FALSE(WindowAcceptsDrops(List()));
  EXPECT_FALSE(Drop({"/b"})) << "the window takes no drops";
  EXPECT_EQ(LiveEntriesOf(&Component()), 1) << "the registration stays";

  // A drop that arrives all the same is not touched; the layer still releases it.
  SetWindowAcceptsDrops(List(), true);
  // The result is true because the window's flag was forced on. The checks after it show that the
  // component ignored the drop: no second event, the old list, and the point still at 0 from the
  // first drop rather than 5.
  EXPECT_TRUE(Drop({"/c"}, {5, 5}));
  EXPECT_EQ(Form->Events, 1);
  EXPECT_EQ(Component().Files.Items(), TPaths{"/a"});
  EXPECT_EQ(Component().DropPoint().X, 0);

  // Turning Accept on again needs no new registration, since the old one stayed; the next drop
  // replaces the list from before the pause.
  Component().SetAccept(true);
  EXPECT_TRUE(Drop({"/d"}));
  EXPECT_EQ(Component().Files.Items(), TPaths{"/d"});
}

// Accept true when it already is runs EnableDrop again: a window that lost its drop
// flag gets it back, and no second registration is made.
TEST_F(DropFilesTest, RepeatedSettersChangeNothing) {
  Component().SetDropWindow(Form->ListBox1);
  EXPECT_EQ(LiveEntriesOf(&Component()), 1);
  SetWindowAcceptsDrops(List(), false);
  Component().SetAccept(true);
  EXPECT_TRUE(WindowAcceptsDrops(List()));
  EXPECT_EQ(LiveEntriesOf(&Component()), 1);
  EXPECT_EQ(Component().HookedWindow(), List());
}

// An exception of the Exception family thrown by the handler stops at the component: the drop
// counts as taken, its data is released, and the application's error handler hears nothing. The
// list keeps the new files because it is filled before the event.
TEST_F(DropFilesTest, HandlerErrorSwallowedAndNextDropHandled) {
  std::string shown;
  SetApplicationErrorHandler([&shown](const std::string& message) { shown = message; });
  Form->Fail = [] { throw EListError("List index out of bounds (3)"); };
  EXPECT_TRUE(Drop({"/P", "/Q"}));
  EXPECT_EQ(PendingDropCount(), 0u);
  EXPECT_EQ(Component().Files.Items(), (TPaths{"/Q", "/P"}));

  Form->Fail = nullptr;
  EXPECT_TRUE(Drop({"/R"}));
  EXPECT_EQ(Form->Events, 2);
  EXPECT_EQ(Component().Files.Items(), TPaths{"/R"});
  EXPECT_EQ(shown, "");
  // The handler refers to the local string shown, so it must be removed before the test returns.
  SetApplicationErrorHandler(nullptr);
}

// Out of memory is not the handler's failure to hide: it goes on to the caller, which
// reports it, and the drop data is released all the same.
TEST_F(DropFilesTest, ErrorOutsideTheFamilyPassesOnAfterRelease) {
  Form->Fail = [] { throw std::bad_alloc(); };
  EXPECT_THROW(Drop({"/P"}), std::bad_alloc);
  EXPECT_EQ(PendingDropCount(), 0u);
}

// When its control is freed, the component moves its hook to the form's window and still has one
// live registration. Accept stays on, but the form takes drops only after SetAccept(true) is
// called again.
TEST_F(DropFilesTest, DropControlFreedWhileTheFormLives) {
  Form->ListBox1->Free();
  // The form's field would otherwise point at the freed list box.
  Form->ListBox1 = nullptr;
  EXPECT_EQ(Component().DropWindow(), nullptr);
  EXPECT_EQ(Component().HookedWindow(), Form->Handle());
  EXPECT_EQ(LiveEntriesOf(&Component()), 1);
  EXPECT_FALSE(WindowAcceptsDrops(Form->Handle())) << "drops are not turned on for the form";
  EXPECT_TRUE(Component().Accept());

  Component().SetAccept(true);
  EXPECT_TRUE(DeliverFileDrop(Form->Handle(), {"/F"}, {}));
  EXPECT_EQ(Component().Files.Items(), TPaths{"/F"});
}

// Clearing the drop window by hand differs from losing it: here drops are turned off for the list
// and on for the form at once.
TEST_F(DropFilesTest, NoDropWindowTakesTheFormsOwn) {
  Component().SetDropWindow(nullptr);
  EXPECT_FALSE(WindowAcceptsDrops(List()));
  EXPECT_EQ(Component().HookedWindow(), Form->Handle());
  EXPECT_TRUE(WindowAcceptsDrops(Form->Handle()));
}

// The owner is a plain component, so there is no form to fall back on: SetAccept finds no window
// and registers nothing.
TEST(DropFilesNoFormTest, NeitherDropControlNorFormDoesNothing) {
  TComponent owner(nullptr);
  auto* drop = new TmdDropFiles(&owner);
  drop->SetAccept(true);
  EXPECT_EQ(drop->HookedWindow(), 0u);
  EXPECT_EQ(LiveEntriesOf(drop), 0);
}

// The form's end: windows go first and their last messages reach no component; then
// the list is freed, which lets the component go of its window; the component last.
TEST_F(DropFilesTest, FormDestructionOrder) {
  // The form from SetUp holds the ordinary component, so it is replaced by one whose description
  // names the probe class.
  Form->Free();
  Form = new TDropForm();
  LoadForm(*Form, Description("TProbeDropFiles"));
  // The handle is kept because the form can no longer be asked for it after Free.
  const HWND list = List();
  Log().clear();
  Form->Free();
  Form = nullptr;
  // The first entry comes from Notification when the list box goes and already shows window 0; the
  // second comes from the destructor. No "message" entry stands before or between them.
  EXPECT_EQ(Log(), (std::vector<std::string>{"drop window left, hooked 0", "destroy, hooked 0, drop window empty"}));
  EXPECT_FALSE(IsWindow(list));
}

struct TLoadCase {
  const char* Name;
  std::vector<std::pair<std::string, std::string>> Extra;
  std::string Error;  // empty: loads
  bool TakesDrops;
};

std::ostream& operator<<(std::ostream& out, const TLoadCase& c) { return out << c.Name; }

class DropFilesLoadTest : public ::testing::TestWithParam<TLoadCase> {
protected:
  static void SetUpTestSuite() {
    RegisterDropComponents();
    RegisterComponentClass<TListBox>("TListBox");
  }
};

// A case that expects an error but loads fails at the comparison with the empty text. When loading
// throws, TakesDrops is not compared, so its value matters only in cases without an error.
TEST_P(DropFilesLoadTest, ReadsItsDescription) {
  auto* form = new TDropForm();
  try {
    LoadForm(*form, Description("TmdDropFiles", GetParam().Extra));
    EXPECT_EQ(GetParam().Error, "");
    EXPECT_EQ(WindowAcceptsDrops(form->ListBox1->Handle()), GetParam().TakesDrops);
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), GetParam().Error);
  }
  // The form is freed on both paths, also when loading stopped halfway.
  form->Free();
}

// In DropWindowNotAControl the second DropWindow refers to the component itself, which is no
// control. The error text names the target without its "@".
INSTANTIATE_TEST_SUITE_P(
    DropFiles, DropFilesLoadTest,
    ::testing::Values(TLoadCase{"AcceptTrue", {{"Accept", "true"}}, "", true},
                      TLoadCase{"AcceptFalse", {{"Accept", "false"}}, "", false},
                      TLoadCase{"AcceptNotBoolean", {{"Accept", "1"}}, "Invalid property value Accept = 1", false},
                      TLoadCase{"DropWindowNotAControl",
                                {{"DropWindow", "@mdDropFiles1"}},
                                "Invalid property value DropWindow = mdDropFiles1",
                                false},
                      TLoadCase{"UnknownProperty", {{"Target", "x"}}, "Property Target does not exist", false}),
    [](const ::testing::TestParamInfo<TLoadCase>& info) { return std::string(info.param.Name); });

TEST(DropFilesLoadErrorTest, MissingHandlerNamed) {
  RegisterDropComponents();
  RegisterComponentClass<TListBox>("TListBox");
  auto description = Description();
  description.back().Events = {{"OnFilesDroped", "NoSuchHandler"}};
  auto* form = new TDropForm();
  try {
    LoadForm(*form, description);
    // Without this line the test would pass if the missing handler were silently accepted.
    ADD_FAILURE() << "loaded";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Method NoSuchHandler not found");
  }
  form->Free();
}

}  // namespace
