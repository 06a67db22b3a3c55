// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window's direction in each catalogue language, at 100 % and 200 %: a language
// written right to left mirrors the window (the described positions measured from the
// right edge, texts at the right, the list's scroll bar on the left), the status line
// and the captions stamped into pictures excepted; every other language keeps the
// described geometry. The direction follows the catalogue in use, not the language
// asked for.

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QUrl>

#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "BatchRules.h"
#include "StdCtrls.h"
#include "Translations.h"

namespace {

using apptest::TAppTest;
using apptest::TScopedLanguage;

// The languages of the build's catalogues, and the English source under the C locale.
std::vector<std::string> WindowLanguages() {
  std::vector<std::string> languages{"C"};
  std::istringstream list(QUORVEL_CATALOGUE_LANGUAGES);
  for (std::string language; std::getline(list, language, ',');) languages.push_back(language);
  return languages;
}

struct TDirectionCase {
  std::string Language;
  int Scale;  // per cent
};

std::ostream& operator<<(std::ostream& out, const TDirectionCase& row) {
  return out << row.Language << "_" << row.Scale;
}

std::vector<TDirectionCase> DirectionCases() {
  std::vector<TDirectionCase> cases;
  for (const std::string& language : WindowLanguages()) {
    for (int scale : {100, 200}) cases.push_back({language, scale});
  }
  return cases;
}

// Every control the window shows, group boxes' children included.
void CollectShown(TWinControl& parent, std::vector<TControl*>& shown) {
  for (int i = 0; i < parent.ControlCount(); ++i) {
    TControl* control = parent.Controls(i);
    if (PeerWidget(control)) shown.push_back(control);
    if (auto* win = dynamic_cast<TWinControl*>(control)) CollectShown(*win, shown);
  }
}

// Columns of a widget's picture that something drawn only in one state takes: the
// text (shown, then taken away) or a check mark (checked, then not).
struct TInk {
  int Left = -1;
  int Right = -1;  // inclusive
  int Width = 0;   // of the widget's picture
  bool Found() const { return Left >= 0; }
  int FreeLeft() const { return Left; }
  int FreeRight() const { return Width - 1 - Right; }
  int Centre() const { return (Left + Right) / 2; }
};

template <class TChange>
TInk InkOf(QWidget* widget, TChange change) {
  const QImage before = widget->grab().toImage();
  change();
  const QImage after = widget->grab().toImage();
  TInk ink;
  ink.Width = before.width();
  for (int y = 0; y < before.height(); ++y) {
    for (int x = 0; x < before.width(); ++x) {
      if (before.pixel(x, y) == after.pixel(x, y)) continue;
      if (ink.Left < 0 || x < ink.Left) ink.Left = x;
      if (x > ink.Right) ink.Right = x;
    }
  }
  return ink;
}

class WindowDirectionTest : public TAppTest, public ::testing::WithParamInterface<TDirectionCase> {
protected:
  void SetUp() override {
    TAppTest::SetUp();
    const TDirectionCase& row = GetParam();
    FScale.emplace("QT_SCALE_FACTOR", row.Scale == 100 ? std::nullopt : std::optional<std::string>("2"));
    const bool source = row.Language == "C";
    FLanguage.emplace(source ? "C" : "C.UTF-8", source ? "" : row.Language.c_str());
    FRightToLeft = IsRightToLeft(CatalogueLanguage());
    // More entries than the list shows, so it has its scroll bar.
    std::vector<std::string> entries;
    for (int i = 0; i < 40; ++i) entries.push_back("/pictures/" + std::to_string(i) + ".jpg");
    StartApp(entries);
    ShowAndActivate();
  }

  void TearDown() override {
    TAppTest::TearDown();
    FLanguage.reset();
    FScale.reset();
  }

  bool FRightToLeft = false;

private:
  std::optional<TScopedEnv> FScale;
  std::optional<TScopedLanguage> FLanguage;
};

// The catalogue of each language says which way the window goes: Arabic and Hebrew
// right to left, the other catalogues and English left to right.
TEST_P(WindowDirectionTest, FollowsTheLanguageOfTheCatalogue) {
  const std::string& language = GetParam().Language;
  if (language != "C") {
    EXPECT_EQ(CatalogueLanguage(), language) << "the build has no catalogue for it";
  }
  EXPECT_EQ(FRightToLeft, language == "ar" || language == "he");
  EXPECT_EQ(FormWidget()->isRightToLeft(), FRightToLeft);
  EXPECT_EQ(FormWidget()->size(), QSize(504, 384));
}

// Each control stands where the description puts it, its position measured from the
// right edge of its parent when the window is mirrored. A control that sizes itself to
// its text keeps the end its text starts from (a label that would pass the parent's far
// edge grows back instead, keeping its other end). The status line spans the window
// and stays as described in every language.
TEST_P(WindowDirectionTest, PlacesEveryControlAsDescribed) {
  std::vector<TControl*> shown;
  CollectShown(*Form1, shown);
  ASSERT_GE(shown.size(), 20u);
  for (TControl* control : shown) {
    QWidget* widget = PeerWidget(control);
    const QRect described(control->Left(), control->Top(), control->Width(), control->Height());
    QRect placed = widget->geometry();
    const bool statusLine = control == Form1->Edit5;
    if (FRightToLeft && !statusLine) placed.moveLeft(control->Parent()->Width() - placed.left() - placed.width());
    const bool sizesToText = qobject_cast<QLabel*>(widget) || qobject_cast<QCheckBox*>(widget) ||
                             qobject_cast<QRadioButton*>(widget);
    if (placed == described) continue;
    EXPECT_TRUE(sizesToText) << control->Name() << " is at " << placed.x() << "," << placed.y() << " "
                             << placed.width() << "x" << placed.height() << " (read in the window's direction)";
    EXPECT_EQ(placed.top(), described.top()) << control->Name();
    EXPECT_GE(placed.width(), described.width()) << control->Name();
    EXPECT_GE(placed.height(), described.height()) << control->Name();
    EXPECT_TRUE(placed.left() == described.left() || placed.right() == described.right()) << control->Name();
  }
  EXPECT_EQ(StatusWidget()->layoutDirection(), Qt::LeftToRight);
}

// The texts keep to the end they start from, the right one in a mirrored window: a
// check box's or a size button's mark before its text, a label's and an edit's text
// at that end (each read in its own direction, the date format too), the list's
// entries at that end, and the list's scroll bar on the other side.
TEST_P(WindowDirectionTest, AlignsTextsAndTheScrollBarToTheDirection) {
  const auto startFree = [&](const TInk& ink) { return FRightToLeft ? ink.FreeRight() : ink.FreeLeft(); };
  const auto endFree = [&](const TInk& ink) { return FRightToLeft ? ink.FreeLeft() : ink.FreeRight(); };
  for (TControl* control : {static_cast<TControl*>(Form1->CheckBox2), static_cast<TControl*>(Form1->CheckBox5),
                            static_cast<TControl*>(Form1->RadioButton1), static_cast<TControl*>(Form1->RadioButton4)}) {
    auto* button = qobject_cast<QAbstractButton*>(PeerWidget(control));
    const TInk text = InkOf(button, [&] { button->setText({}); });
    button->setAutoExclusive(false);
    const TInk mark = InkOf(button, [&] { button->setChecked(!button->isChecked()); });
    ASSERT_TRUE(text.Found() && mark.Found()) << control->Name();
    EXPECT_EQ(mark.Centre() > text.Centre(), FRightToLeft) << control->Name() << ": mark at " << mark.Centre()
                                                          << ", text at " << text.Centre();
  }
  Form1->Edit1->SetText("MM/DD/YY");
  auto* edit = qobject_cast<QLineEdit*>(PeerWidget(Form1->Edit1));
  const TInk editText = InkOf(edit, [&] { edit->setText({}); });
  ASSERT_TRUE(editText.Found());
  EXPECT_LT(startFree(editText), endFree(editText))
      << "the date format: " << editText.FreeLeft() << " free on the left, " << editText.FreeRight() << " on the right";
  auto* label = qobject_cast<QLabel*>(PeerWidget(Form1->Label1));
  const TInk labelText = InkOf(label, [&] { label->setText({}); });
  ASSERT_TRUE(labelText.Found());
  EXPECT_LE(startFree(labelText), endFree(labelText));

  QListWidget* list = apptest::ListWidget();
  QScrollBar* bar = list->verticalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  const int barX = bar->mapTo(list, QPoint(0, 0)).x();
  const int viewX = list->viewport()->mapTo(list, QPoint(0, 0)).x();
  EXPECT_EQ(barX < viewX, FRightToLeft) << "scroll bar at " << barX << ", entries at " << viewX;
  // The first entry, a path, starts at the start side of the list's view.
  const TInk entry = InkOf(list->viewport(), [&] { list->item(0)->setText({}); });
  ASSERT_TRUE(entry.Found());
  EXPECT_LT(startFree(entry), endFree(entry));
}

INSTANTIATE_TEST_SUITE_P(Form1, WindowDirectionTest, ::testing::ValuesIn(DirectionCases()),
                         [](const auto& info) {
                           std::ostringstream name;
                           name << info.param;
                           return name.str();
                         });

}  // namespace
