// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The list's rows follow the control's edits: after each operation the rows are the
// control's entries in order, with its selection and focus mark, and the operation
// reached Qt as the one change (insertion, removal or reset) it came to, whatever the
// list's length, so assistive technology hears one change, not one per entry.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QListWidget>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "Application.h"
#include "Controls.h"
#include "QtPeers.h"
#include "StdCtrls.h"
#include "WidgetPeer.h"

namespace {

using TEntries = std::vector<std::string>;

// Checks that a QListWidget keeps step with the TListBox it shows. A parameterised test fills the
// list, starts recording the signals of Qt's model, runs one operation on the control's strings,
// then compares the strings, the rows, the recorded signals and the selection with what the case
// expects. A second test does the same by hand for a selection made inside an open update. The
// fixture owns the form and the signal record, and recording must start after the first fill, or
// the fill's own insertions would count.
class TProgramForm : public TForm {
public:
  using TForm::TForm;
};

struct TListOperationCase {
  const char* Name;
  // The starting entries are added one at a time before recording starts, so they leave nothing in
  // Changes.
  TEntries Before;
  int Selected;  // the control's selection before; -1: none
  std::function<void(TStringList&)> Operation;
  TEntries After;
  // What Qt's model told its views, in order: "insert F-L", "remove F-L", "reset".
  std::vector<std::string> Changes;
};

// The suite is instantiated without a name generator, so gtest numbers its tests; this operator
// makes it print the case's name beside that number instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const TListOperationCase& item) { return out << item.Name; }

// A merge drop as the window makes it: the dropped files, then the listed ones kept.
void MergeDrop(TStringList& items, const TEntries& dropped, const TEntries& kept) {
  // Holds the update open over the Clear and the Adds. Without it the Clear would reach Qt as a
  // reset and each Add as an insertion of its own.
  const TStringListUpdate update(items);
  items.Clear();
  for (const std::string& path : dropped) items.Add(path);
  // Duplicates are kept: dropping "b" on a list of "a", "b" gives "b", "a", "b".
  for (const std::string& path : kept) items.Add(path);
}

class ListBoxPeerTest : public ::testing::TestWithParam<TListOperationCase> {
protected:
  void SetUp() override {
    InstallQtPeers();
    RegisterStandardControls();
    FList = new TListBox(FForm);
    FList->SetParent(FForm);
  }
  // The form goes first, while the factory is still installed. No event loop runs here, so the
  // widgets' deferred deletions are sent by hand; otherwise they would wait into the next test.
  void TearDown() override {
    FForm->Free();
    SetPeerFactory(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The cast is unchecked: it relies on the list box's peer being a QListWidget. It holds only
  // between SetUp and TearDown, while the control exists.
  QListWidget* Widget() const { return static_cast<QListWidget*>(PeerWidget(FList)); }

  // Adds an entry to FChanges for each signal from now on. The widget is the context object of the
  // connections, so they end with it, and that happens in TearDown, while the fixture that the
  // lambdas point to still exists.
  void RecordChanges() {
    QAbstractItemModel* model = Widget()->model();
    // Builds a slot for one kind of range signal. The parent index is ignored because a list's
    // rows have none; first and last are both inclusive, so three rows added at the top are noted
    // as "insert 0-2".
    const auto range = [this](const char* kind) {
      return [this, kind](const QModelIndex&, int first, int last) {
        FChanges.push_back(std::string(kind) + " " + std::to_string(first) + "-" + std::to_string(last));
      };
    };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, Widget(), range("insert"));
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, Widget(), range("remove"));
    QObject::connect(model, &QAbstractItemModel::modelReset, Widget(), [this] { FChanges.emplace_back("reset"); });
    // No case expects "layout" or "data". They are recorded so that a list which rewrites its rows
    // in place, instead of inserting or removing them, fails the comparison.
    QObject::connect(model, &QAbstractItemModel::layoutChanged, Widget(), [this] { FChanges.emplace_back("layout"); });
    QObject::connect(model, &QAbstractItemModel::dataChanged, Widget(), [this] { FChanges.emplace_back("data"); });
  }

  // Reads the texts back from the widget, not from the control, so that the two can be compared.
  TEntries Rows() const {
    TEntries rows;
    for (int i = 0; i < Widget()->count(); ++i) rows.push_back(Widget()->item(i)->text().toStdString());
    return rows;
  }

  // Qt shows the control's selection and its focus mark, and nothing else selected.
  void ExpectSelectionShown() const {
    EXPECT_EQ(Widget()->currentRow(), FList->CaretIndex());
    std::vector<int> selected;
    for (const QModelIndex& index : Widget()->selectionModel()->selectedIndexes()) selected.push_back(index.row());
    // An ItemIndex below zero means that no row may be selected; otherwise exactly that one row
    // must be.
    EXPECT_EQ(selected, FList->ItemIndex() >= 0 ? std::vector<int>{FList->ItemIndex()} : std::vector<int>{});
  }

  // Made with the fixture object, so before SetUp installs the peer factory.
  TForm* FForm = new TProgramForm(nullptr);
  TListBox* FList = nullptr;
  std::vector<std::string> FChanges;
};

TEST_P(ListBoxPeerTest, RowsFollowTheControlInOneChange) {
  const TListOperationCase& item = GetParam();
  for (const std::string& entry : item.Before) FList->Items().Add(entry);
  FList->SetItemIndex(item.Selected);
  // Stops the test here if the fill went wrong, since the changes recorded later would then mean
  // nothing.
  ASSERT_EQ(Rows(), item.Before);
  RecordChanges();

  item.Operation(FList->Items());

  EXPECT_EQ(FList->Items().Items(), item.After);
  EXPECT_EQ(Rows(), item.After);
  // Compares order and number as well: two signals where one is expected fail, even if the rows
  // end up right.
  EXPECT_EQ(FChanges, item.Changes);
  ExpectSelectionShown();
}

// Ranges count rows as they stand when the signal comes. An update is expected to leave alone the
// rows that its old and new entries share at an end. From "a", "gone", "b" to "x", "a", "b" only
// the last "b" is shared, so rows 0-1 go and two new rows come in at 0-1, although "a" is in both
// lists.
INSTANTIATE_TEST_SUITE_P(
    Operations, ListBoxPeerTest,
    ::testing::Values(
        TListOperationCase{"AddToEmpty", {}, -1, [](TStringList& l) { l.Add("a"); }, {"a"}, {"insert 0-0"}},
        TListOperationCase{"AddAtTheEnd", {"a", "b"}, 0, [](TStringList& l) { l.Add("c"); }, {"a", "b", "c"},
                           {"insert 2-2"}},
        TListOperationCase{"InsertInTheMiddleBeforeTheSelection", {"a", "b", "c"}, 1,
                           [](TStringList& l) { l.Insert(1, "x"); }, {"a", "x", "b", "c"}, {"insert 1-1"}},
        TListOperationCase{"DeleteFirstSelected", {"a", "b", "c"}, 0, [](TStringList& l) { l.Delete(0); },
                           {"b", "c"}, {"remove 0-0"}},
        TListOperationCase{"DeleteMiddleSelected", {"a", "b", "c"}, 1, [](TStringList& l) { l.Delete(1); },
                           {"a", "c"}, {"remove 1-1"}},
        TListOperationCase{"DeleteLastSelected", {"a", "b", "c"}, 2, [](TStringList& l) { l.Delete(2); },
                           {"a", "b"}, {"remove 2-2"}},
        TListOperationCase{"DeleteBeforeTheSelection", {"a", "b", "c"}, 2, [](TStringList& l) { l.Delete(0); },
                           {"b", "c"}, {"remove 0-0"}},
        TListOperationCase{"DeleteTheOnlyEntry", {"a"}, 0, [](TStringList& l) { l.Delete(0); }, {}, {"remove 0-0"}},
        TListOperationCase{"Clear", {"a", "b", "c"}, 1, [](TStringList& l) { l.Clear(); }, {}, {"reset"}},
        TListOperationCase{"MergeDropKeepingTheListed", {"a", "b"}, 1,
                           [](TStringList& l) { MergeDrop(l, {"x", "y", "z"}, {"a", "b"}); },
                           {"x", "y", "z", "a", "b"}, {"insert 0-2"}},
        TListOperationCase{"MergeDropOnAnEmptyList", {}, -1, [](TStringList& l) { MergeDrop(l, {"x", "y"}, {}); },
                           {"x", "y"}, {"insert 0-1"}},
        TListOperationCase{"MergeDropOfAListedFile", {"a", "b"}, -1,
                           [](TStringList& l) { MergeDrop(l, {"b"}, {"a", "b"}); }, {"b", "a", "b"},
                           {"insert 0-0"}},
        // A listed file gone meanwhile is left out: the rows it took go as well.
        TListOperationCase{"MergeDropLosingAListedFile", {"a", "gone", "b"}, 0,
                           [](TStringList& l) { MergeDrop(l, {"x"}, {"a", "b"}); }, {"x", "a", "b"},
                           {"remove 0-1", "insert 0-1"}},
        TListOperationCase{"BatchOfAdditions", {"a"}, 0,
                           [](TStringList& l) {
                             const TStringListUpdate update(l);
                             // The three additions land at 1, 2 and 3 behind "a", and come out as
                             // the single "insert 1-3".
                             for (const char* entry : {"b", "c", "d"}) l.Add(entry);
                           },
                           {"a", "b", "c", "d"}, {"insert 1-3"}},
        TListOperationCase{"BatchRemovingNeighbours", {"a", "b", "c", "d"}, 3,
                           [](TStringList& l) {
                             const TStringListUpdate update(l);
                             l.Delete(1);
                             // The same index again: after "b" has gone, "c" stands at 1. In the
                             // old numbering these are rows 1 and 2, hence "remove 1-2".
                             l.Delete(1);
                           },
                           {"a", "d"}, {"remove 1-2"}},
        TListOperationCase{"BatchRemovingEverything", {"a", "b"}, 0,
                           [](TStringList& l) {
                             // An update that ends with an empty list is expected as a reset, as
                             // for Clear, not as "remove 0-1".
                             const TStringListUpdate update(l);
                             l.Delete(0);
                             l.Delete(0);
                           },
                           {}, {"reset"}},
        TListOperationCase{"BatchUndoingItself", {"a", "b"}, 1,
                           [](TStringList& l) {
                             const TStringListUpdate update(l);
                             l.Insert(1, "x");
                             // Takes out the "x" just inserted, so the entries at the end equal
                             // those at the start and Qt must hear nothing.
                             l.Delete(1);
                           },
                           {"a", "b"}, {}},
        TListOperationCase{"NestedBatchesEndOnce", {"a"}, -1,
                           [](TStringList& l) {
                             const TStringListUpdate outer(l);
                             l.Add("b");
                             {
                               // The end of the inner update must not report anything while the
                               // outer one is open, or Qt would hear "insert 1-2" and then "insert
                               // 3-3".
                               const TStringListUpdate inner(l);
                               l.Add("c");
                             }
                             l.Add("d");
                           },
                           {"a", "b", "c", "d"}, {"insert 1-3"}}));

// A selection made inside an update is shown once the update ends, on the rows Qt then
// has; the focus mark after a removal stays at its place, unselected.
TEST_F(ListBoxPeerTest, SelectionSetInsideAnUpdateIsShownAtItsEnd) {
  for (const char* entry : {"a", "b", "c"}) FList->Items().Add(entry);
  {
    const TStringListUpdate update(FList->Items());
    FList->Items().Insert(0, "x");
    // Row 3 is "c" in the control's list, but Qt still has only rows 0 to 2, so the selection
    // can't be passed on until the new row is there.
    FList->SetItemIndex(3);
    EXPECT_EQ(Widget()->count(), 3) << "nothing reaches Qt before the update's end";
  }
  EXPECT_EQ(Rows(), (TEntries{"x", "a", "b", "c"}));
  ExpectSelectionShown();
  FList->Items().Delete(3);
  // Deleting the selected last row, 3, leaves three rows, so the focus mark moves to the new last
  // one, 2.
  EXPECT_EQ(FList->CaretIndex(), 2);
  ExpectSelectionShown();
}

}  // namespace
