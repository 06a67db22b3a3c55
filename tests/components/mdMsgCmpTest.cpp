// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mdMsgCmp.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Controls.h"
#include "RegistryProbe.h"
#include "Windows.h"

namespace {

// These tests send messages to windows hooked through the shared registry and compare a text log
// of who heard them, in which order and with which starting Result. Listeners and window
// procedures write to the same log, and the return value of SendMessageA tells which procedure
// answered. The registry outlives each test and keeps its entries, so tests compare counts from
// before and after a step rather than fixed totals. The last group checks the search for the form
// that owns a component.
constexpr UINT kProbe = 0x0400;
// The two results differ from each other and from the 0 a message starts with, so the sender's
// result shows which procedure answered.
constexpr LRESULT kOwnResult = 7;
constexpr LRESULT kPartyResult = 9;

// Listeners and window procedures share this log, so one comparison covers both who was reached
// and in which order.
std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

LRESULT OwnProc(HWND, UINT msg, WPARAM, LPARAM) {
  Log().push_back("own:" + std::to_string(msg));
  return kOwnResult;
}

// A procedure some other party puts in place, without chaining to the one it replaced.
LRESULT PartyProc(HWND, UINT msg, WPARAM, LPARAM) {
  Log().push_back("party:" + std::to_string(msg));
  return kPartyResult;
}

WNDPROC ProcedureOf(HWND window) { return reinterpret_cast<WNDPROC>(GetWindowLongA(window, GWL_WNDPROC)); }

// Logs "<tag>:<msg>:<Result it found>" for every message, then runs OnMessage.
class TListener : public TmdMsgComponent {
public:
  // The listener belongs to its owner unless a test deletes it first. The using lines below make
  // the hooking methods callable from the tests.
  TListener(TComponent* owner, std::string tag) : TmdMsgComponent(owner), FTag(std::move(tag)) {}
  using TmdMsgComponent::AssignWindow;
  using TmdMsgComponent::HookWindow;
  using TmdMsgComponent::UnhookWindow;

  std::function<void(TMessage&)> OnMessage;

protected:
  // The entry is written before OnMessage runs, so it holds the Result left by earlier listeners,
  // and because OnMessage may delete this listener. Nothing is touched after that call.
  void DispatchByNumber(TMessage& message) override {
    Log().push_back(FTag + ":" + std::to_string(message.Msg) + ":" + std::to_string(message.Result));
    if (OnMessage) OnMessage(message);
  }

private:
  std::string FTag;
};

// A control whose own procedure logs what reaches it.
class TLoggingControl : public TWinControl {
public:
  using TWinControl::TWinControl;

protected:
  // The inherited procedure is not called, so the log is the only effect of a message here.
  void WndProc(TMessage& message) override { Log().push_back("own:" + std::to_string(message.Msg)); }
};

// FindEntry looks behind the given index and returns -1 at the end, so starting from -1 visits
// each entry of the window once. This counts by window, while LiveEntriesOf counts by component.
int EntriesFor(HWND window) {
  int n = 0;
  for (int32_t i = MsgCmpList().FindEntry(-1, window); i != -1; i = MsgCmpList().FindEntry(i, window)) ++n;
  return n;
}

class RegistryTest : public ::testing::Test {
public:
  // Listeners belong to Owner, which frees them before the window goes.
  std::unique_ptr<TComponent> Owner = std::make_unique<TComponent>(nullptr);
  HWND Window = CreateWindowHandle(&OwnProc, nullptr);
  HWND OtherWindow = CreateWindowHandle(&OwnProc, nullptr);

  // A window of 0 stands for Window here, so a test that wants to let go of a window calls
  // AssignWindow(0) itself. Owner frees the listener, but a test may delete it earlier.
  TListener* Listen(const std::string& tag, HWND window = 0) {
    auto* listener = new TListener(Owner.get(), tag);
    listener->AssignWindow(window ? window : Window);
    return listener;
  }

  LRESULT Send(UINT msg = kProbe) { return SendMessageA(Window, msg, 0, 0); }

protected:
  void SetUp() override { Log().clear(); }
  void TearDown() override {
    // Listeners have to go first, so that the windows' destruction messages find none of them.
    Owner.reset();
    DestroyWindowHandle(Window);
    DestroyWindowHandle(OtherWindow);
  }
};

// Arrange gets the fixture itself, which is why the fixture's windows and helpers are public. A
// case may hook, delete or replace whatever it likes before the one message is sent.
struct TRegistryCase {
  const char* Name;
  std::function<void(RegistryTest&)> Arrange;
  std::vector<std::string> Expected;  // the log of one kProbe message
  LRESULT Result;
};

std::ostream& operator<<(std::ostream& out, const TRegistryCase& c) { return out << c.Name; }

class RegistryCaseTest : public RegistryTest, public ::testing::WithParamInterface<TRegistryCase> {};

// Each arrangement ends with one message to the hooked window: who hears it, in which
// order and with which starting Result, and what the sender gets back.
TEST_P(RegistryCaseTest, ListenersHearThenWindowAnswers) {
  const TRegistryCase& c = GetParam();
  c.Arrange(*this);
  // Messages sent while arranging must not count as part of the expected log.
  Log().clear();
  EXPECT_EQ(Send(), c.Result);
  EXPECT_EQ(Log(), c.Expected);
  EXPECT_EQ(ProcedureOf(Window), &MsgCmpWndProc) << "a hooked window keeps the shared procedure";
}

// The log writes numbers in decimal, and kProbe, 0x0400, is 1024.
const std::string kOwn = "own:1024";

// In each expected log the listeners come in order of registration and the window's saved
// procedure comes last. Its result is what the sender gets, whatever the listeners put in Result.
INSTANTIATE_TEST_SUITE_P(
    Registry, RegistryCaseTest,
    ::testing::Values(
        TRegistryCase{"TwoListenersOldestFirst",
                      [](RegistryTest& t) {
                        t.Listen("A");
                        t.Listen("B");
                      },
                      {"A:1024:0", "B:1024:0", kOwn}, kOwnResult},
        TRegistryCase{"ListenerResultOnlySeedsTheNext",
                      [](RegistryTest& t) {
                        // B finds the 5 that A left, but the sender still gets 7 from the window's
                        // own procedure.
                        t.Listen("A")->OnMessage = [](TMessage& m) { m.Result = 5; };
                        t.Listen("B");
                      },
                      {"A:1024:0", "B:1024:5", kOwn}, kOwnResult},
        TRegistryCase{"OnlyListenerDestroyedWindowAsBefore",
                      [](RegistryTest& t) { delete t.Listen("A"); },
                      {kOwn}, kOwnResult},
        TRegistryCase{"NewListenerAfterDestroyedOneNoLoop",
                      [](RegistryTest& t) {
                        // The window keeps the shared procedure after A is gone. B must therefore
                        // not end up with that procedure as the one to call next, or the message
                        // would go round without end; the log shows OwnProc reached once.
                        delete t.Listen("A");
                        t.Listen("B");
                      },
                      {"B:1024:0", kOwn}, kOwnResult},
        TRegistryCase{"DestroyingListenerSkipped",
                      [](RegistryTest& t) {
                        // A still exists and is still registered, but once marked as being
                        // destroyed it is passed over.
                        t.Listen("A")->Destroying();
                        t.Listen("B");
                      },
                      {"B:1024:0", kOwn}, kOwnResult},
        TRegistryCase{"WindowZeroLetsGo",
                      [](RegistryTest& t) { t.Listen("A")->AssignWindow(0); },
                      {kOwn}, kOwnResult},
        TRegistryCase{"MovedListenerLeavesOldWindow",
                      [](RegistryTest& t) { t.Listen("A")->AssignWindow(t.OtherWindow); },
                      {kOwn}, kOwnResult},
        TRegistryCase{"UnhookUndoesHook",
                      [](RegistryTest& t) {
                        // A starts on the other window, so the extra hook on Window is the only
                        // one that could make it hear the probe.
                        auto* a = t.Listen("A", t.OtherWindow);
                        a->HookWindow(t.Window);
                        a->UnhookWindow(t.Window);
                      },
                      {kOwn}, kOwnResult},
        TRegistryCase{"ReplacedProcedureSavedOnReregistration",
                      [](RegistryTest& t) {
                        t.Listen("A");
                        // After this call the window no longer uses the shared procedure.
                        // Registering B puts it back and saves PartyProc as the one to call, so
                        // both listeners hear the message and the answer is 9. OwnProc stays
                        // silent because PartyProc does not chain to it.
                        SetWindowLongA(t.Window, GWL_WNDPROC, reinterpret_cast<intptr_t>(&PartyProc));
                        t.Listen("B");
                      },
                      {"A:1024:0", "B:1024:0", "party:1024"}, kPartyResult},
        TRegistryCase{"ListenerAddedMidMessageHearsItOnce",
                      [](RegistryTest& t) {
                        // B is registered while the message is being handed round and is reached
                        // in the same round. The flag lives in the lambda, so A adds B only once.
                        t.Listen("A")->OnMessage = [&t, added = false](TMessage&) mutable {
                          if (!added) t.Listen("B");
                          added = true;
                        };
                      },
                      {"A:1024:0", "B:1024:0", kOwn}, kOwnResult},
        TRegistryCase{"NestedMessageRunsItsOwnWalk",
                      [](RegistryTest& t) {
                        t.Listen("A")->OnMessage = [&t](TMessage& m) {
                          // Only the first message sends another, which ends the nesting. The
                          // inner message, 1025, runs through A and the window completely before
                          // the outer one reaches the window.
                          if (m.Msg == kProbe) t.Send(kProbe + 1);
                        };
                      },
                      {"A:1024:0", "A:1025:0", "own:1025", kOwn}, kOwnResult},
        TRegistryCase{"ListenerFreedByItsOwnHandler",
                      [](RegistryTest& t) {
                        auto* a = t.Listen("A");
                        // Deleting A in the middle of the message must not break the round: B,
                        // registered after it, still hears the message.
                        a->OnMessage = [a](TMessage&) { delete a; };
                        t.Listen("B");
                      },
                      {"A:1024:0", "B:1024:0", kOwn}, kOwnResult}),
    [](const ::testing::TestParamInfo<TRegistryCase>& info) { return std::string(info.param.Name); });

TEST_F(RegistryTest, AssignWindowWithRecordedWindowDoesNothing) {
  TListener* hooked = Listen("A");
  const int32_t before = MsgCmpList().Count();
  hooked->AssignWindow(Window);
  EXPECT_EQ(MsgCmpList().Count(), before);

  // A listener in the loading state only records its window, so neither the first call nor the
  // repeated one adds an entry, although HookedWindow already returns the window.
  auto* loading = new TListener(Owner.get(), "B");
  loading->IncludeState(csLoading);
  loading->AssignWindow(Window);
  loading->AssignWindow(Window);
  EXPECT_EQ(MsgCmpList().Count(), before) << "while loading the window is only recorded";
  EXPECT_EQ(loading->HookedWindow(), Window);
}

// Several assignments while loading leave only the last one in force: Loaded clears the state and
// registers for Window alone, and OtherWindow never gets an entry.
TEST_F(RegistryTest, AssignWindowWhileLoadingRegistersOnceAtLoaded) {
  auto* listener = new TListener(Owner.get(), "A");
  listener->IncludeState(csLoading);
  listener->AssignWindow(OtherWindow);
  listener->AssignWindow(Window);
  EXPECT_EQ(EntriesFor(Window), 0);
  EXPECT_EQ(EntriesFor(OtherWindow), 0);
  listener->Loaded();
  EXPECT_FALSE(listener->HasState(csLoading));
  EXPECT_EQ(EntriesFor(Window), 1);
  EXPECT_EQ(LiveEntriesOf(listener), 1);
  Log().clear();
  Send();
  EXPECT_EQ(Log(), (std::vector<std::string>{"A:1024:0", kOwn}));
}

TEST_F(RegistryTest, DestroyedListenerLeavesItsEntryEmpty) {
  TListener* listener = Listen("A");
  const int32_t count = MsgCmpList().Count();
  delete listener;
  EXPECT_EQ(MsgCmpList().Count(), count) << "entries are never taken out";
  // Listen added its entry at the end, so count - 1 is the entry of the deleted listener. Its
  // component is cleared, but the saved procedure stays.
  EXPECT_EQ(MsgCmpList().Items(count - 1).Component, nullptr);
  EXPECT_EQ(MsgCmpList().Items(count - 1).OldWndProc, &OwnProc);
}

// Windows hooked through HookWindow and never unhooked must not keep a freed listener.
TEST_F(RegistryTest, DestroyedListenerLetsGoOfEveryWindow) {
  // The listener is now registered for two windows by different calls, and deleting it has to
  // clear both entries. The message to the second window then reaches only its own procedure.
  TListener* listener = Listen("A");
  listener->HookWindow(OtherWindow);
  delete listener;
  Log().clear();
  EXPECT_EQ(SendMessageA(OtherWindow, kProbe, 0, 0), kOwnResult);
  EXPECT_EQ(Log(), std::vector<std::string>{kOwn});
}

TEST_F(RegistryTest, SearchAndDetachEdges) {
  Listen("A");
  const int32_t last = MsgCmpList().Count() - 1;
  // The search begins behind the given index, so nothing is left after the last entry; a start
  // beyond the end and an unknown window give -1 as well.
  EXPECT_EQ(MsgCmpList().FindEntry(last, Window), -1);
  EXPECT_EQ(MsgCmpList().FindEntry(last + 5, Window), -1);
  EXPECT_EQ(MsgCmpList().FindEntry(-1, 0xFFFFFFFF), -1);
  // This listener was never registered, so detaching it finds no entry, and the message below
  // shows that A's registration was not disturbed.
  TListener stranger(nullptr, "S");
  EXPECT_EQ(MsgCmpList().DetachEntry(&stranger, Window), -1);
  Log().clear();
  Send();
  EXPECT_EQ(Log(), (std::vector<std::string>{"A:1024:0", kOwn}));
}

// From the moment the owner starts going, its listeners hear nothing, not even the
// destruction messages of the window they listen to.
TEST(RegistryOwnerTest, OwnerDestructionMessagesOnlyPassedOn) {
  auto* form = new TForm(nullptr);
  auto* list = new TLoggingControl(form);
  list->SetParent(form);
  auto* listener = new TListener(form, "A");
  listener->AssignWindow(list->Handle());
  Log().clear();
  SendMessageA(list->Handle(), kProbe, 0, 0);
  EXPECT_EQ(Log(), (std::vector<std::string>{"A:1024:0", kOwn}));

  Log().clear();
  // The form is marked first while its windows still exist, so the next message shows the listener
  // already passed over and the control still answering.
  form->Destroying();
  SendMessageA(list->Handle(), kProbe, 0, 0);
  form->Free();
  // The first entry is the probe sent after Destroying. The numbers 2 and 130 are WM_DESTROY and
  // WM_NCDESTROY, which the control gets while the form is freed, with no entry from the listener.
  EXPECT_EQ(Log(), (std::vector<std::string>{kOwn, "own:2", "own:130"}));
}

// Start builds the owner chain in Roots (freed by the test) and returns the component
// to ask about and the form that should come back.
struct TOwnerFormCase {
  const char* Name;
  std::function<std::pair<TComponent*, TForm*>(std::vector<std::unique_ptr<TComponent>>& Roots)> Start;
};

std::ostream& operator<<(std::ostream& out, const TOwnerFormCase& c) { return out << c.Name; }

class FindOwnerFormTest : public ::testing::TestWithParam<TOwnerFormCase> {};

TEST_P(FindOwnerFormTest, FollowsOwners) {
  // The roots must live until the comparison is done, since they own everything the case built.
  std::vector<std::unique_ptr<TComponent>> roots;
  const auto [start, expected] = GetParam().Start(roots);
  EXPECT_EQ(TmdMsgComponent::FindOwnerForm(start), expected);
}

// Makes a component without an owner and leaves it to the vector. Components created with one of
// these roots as owner, directly or further down, are freed with it, so the cases delete nothing.
template <class T>
T* Root(std::vector<std::unique_ptr<TComponent>>& roots) {
  auto* root = new T(nullptr);
  roots.emplace_back(root);
  return root;
}

using TRoots = std::vector<std::unique_ptr<TComponent>>;

INSTANTIATE_TEST_SUITE_P(
    Registry, FindOwnerFormTest,
    ::testing::Values(
        TOwnerFormCase{"Nothing", [](TRoots&) { return std::pair<TComponent*, TForm*>{nullptr, nullptr}; }},
        TOwnerFormCase{"FormItself",
                       [](TRoots& roots) {
                         auto* form = Root<TForm>(roots);
                         return std::pair<TComponent*, TForm*>{form, form};
                       }},
        TOwnerFormCase{"OwnedByAComponentOwnedByAForm",
                       [](TRoots& roots) {
                         auto* form = Root<TForm>(roots);
                         // The search has to climb two owners before it meets the form.
                         return std::pair<TComponent*, TForm*>{new TComponent(new TComponent(form)), form};
                       }},
        TOwnerFormCase{"NearestFormWins",
                       [](TRoots& roots) {
                         // The inner form is itself owned by a form, so the expected answer shows
                         // that the search stops at the first form it meets.
                         auto* inner = new TForm(Root<TForm>(roots));
                         return std::pair<TComponent*, TForm*>{new TComponent(inner), inner};
                       }},
        TOwnerFormCase{"ParentIsNotOwner",
                       [](TRoots& roots) {
                         auto* form = Root<TForm>(roots);
                         auto* control = new TWinControl(Root<TComponent>(roots));
                         // The control sits on the form, but its owner is a plain component. Only
                         // owners are followed, so the answer is null.
                         control->SetParent(form);
                         return std::pair<TComponent*, TForm*>{control, nullptr};
                       }},
        TOwnerFormCase{"NoFormAmongOwners",
                       [](TRoots& roots) {
                         return std::pair<TComponent*, TForm*>{new TComponent(Root<TComponent>(roots)), nullptr};
                       }}),
    [](const ::testing::TestParamInfo<TOwnerFormCase>& info) { return std::string(info.param.Name); });

}  // namespace
