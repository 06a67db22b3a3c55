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

// Where the text of a control is drawn, from a picture of the widget: the columns of
// its ink, inside a margin that leaves out frames. Ink is whatever differs clearly
// from the widget's background, sampled at a corner inside the margin.
struct TInk {
  int Left = -1;
  int Right = -1;  // inclusive
  int Width = 0;   // of the widget
  bool Found() const { return Left >= 0; }
  // Columns left free on either side of the ink.
  int FreeLeft() const { return Left; }
  int FreeRight() const { return Width - 1 - Right; }
};

TInk InkOf(QWidget* widget, int margin) {
  const QImage image = widget->grab().toImage();
  const qreal scale = image.devicePixelRatio();
  const int inset = static_cast<int>(margin * scale);
  const int background = qGray(image.pixel(inset, inset));
  TInk ink;
  ink.Width = image.width();
  for (int y = inset; y < image.height() - inset; ++y) {
    for (int x = inset; x < image.width() - inset; ++x) {
      if (std::abs(qGray(image.pixel(x, y)) - background) < 80) continue;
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
  if (language != "C") EXPECT_EQ(CatalogueLanguage(), language) << "the build has no catalogue for it";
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

// The texts keep to the end they start from: the right one in a mirrored window. The
// edits with text (the date format) and the list's entries follow the window too, each
// entry read in its own direction, and the list's scroll bar is on the side its
// entries end.
TEST_P(WindowDirectionTest, AlignsTextsAndTheScrollBarToTheDirection) {
  Form1->CheckBox2->SetChecked(true);  // the date format's edit enabled: its text in full ink
  ProcessEvents();
  const auto checkAligned = [&](TControl* control, int margin) {
    const TInk ink = InkOf(PeerWidget(control), margin);
    ASSERT_TRUE(ink.Found()) << control->Name();
    const int near = FRightToLeft ? ink.FreeRight() : ink.FreeLeft();
    const int far = FRightToLeft ? ink.FreeLeft() : ink.FreeRight();
    EXPECT_LT(near, far) << control->Name() << ": " << ink.FreeLeft() << " free on the left, " << ink.FreeRight()
                         << " on the right";
  };
  for (TControl* control : {static_cast<TControl*>(Form1->CheckBox2), static_cast<TControl*>(Form1->CheckBox4),
                            static_cast<TControl*>(Form1->CheckBox5), static_cast<TControl*>(Form1->RadioButton1),
                            static_cast<TControl*>(Form1->Edit1)}) {
    checkAligned(control, 4);
  }
  QListWidget* list = apptest::ListWidget();
  QScrollBar* bar = list->verticalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  const int barX = bar->mapTo(list, QPoint(0, 0)).x();
  const int viewX = list->viewport()->mapTo(list, QPoint(0, 0)).x();
  EXPECT_EQ(barX < viewX, FRightToLeft) << "scroll bar at " << barX << ", entries at " << viewX;

  // One short entry alone, so the list's ink is that entry.
  Form1->ListBox1->Items().Clear();
  Form1->ListBox1->Items().Add("/a.jpg");
  ProcessEvents();
  const TInk entry = InkOf(list->viewport(), 0);
  ASSERT_TRUE(entry.Found());
  EXPECT_LT(FRightToLeft ? entry.FreeRight() : entry.FreeLeft(), 10 * entry.Width / list->viewport()->width())
      << "the entry starts at " << (FRightToLeft ? "the right" : "the left");
}

INSTANTIATE_TEST_SUITE_P(Form1, WindowDirectionTest, ::testing::ValuesIn(DirectionCases()),
                         [](const auto& info) {
                           std::ostringstream name;
                           name << info.param;
                           return name.str();
                         });

}  // namespace
