// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window on a screen scaled to 200 %: twice the size in device pixels, its layout
// the same in the window's own units, and the caption's point size still following
// the logical resolution, which scaling does not change.

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <memory>
#include <optional>

#include "AppTestSupport.h"

namespace {

using apptest::TAppTest;

struct TShownWindow {
  QSize Size;              // in the window's own units
  QSize DevicePixels;      // as drawn on the screen
  int ScreenPixelsPerInch;
  std::vector<QRect> Controls;
};

class ScalingTest : public TAppTest {
protected:
  TShownWindow ShowAt(std::optional<std::string> scale) {
    const TScopedEnv env("QT_SCALE_FACTOR", std::move(scale));
    StartApp();
    ShowAndActivate();
    TShownWindow shown{FormWidget()->size(), FormWidget()->grab().size(), Application->ScreenPixelsPerInch(), {}};
    for (TControl* control : {static_cast<TControl*>(Form1->ListBox1), static_cast<TControl*>(Form1->CheckBox2),
                              static_cast<TControl*>(Form1->RadioButton4), static_cast<TControl*>(Form1->Edit5)}) {
      shown.Controls.push_back(PeerWidget(control)->geometry());
    }
    StopApp();
    return shown;
  }
};

TEST_F(ScalingTest, WindowIsTwiceAsLargeAtTwoHundredPercent) {
  const TShownWindow normal = ShowAt(std::nullopt);
  const TShownWindow doubled = ShowAt("2");
  EXPECT_EQ(normal.Size, QSize(504, 384));
  EXPECT_EQ(normal.DevicePixels, QSize(504, 384));
  EXPECT_EQ(doubled.Size, QSize(504, 384)) << "the layout is the same in the window's own units";
  EXPECT_EQ(doubled.DevicePixels, QSize(1008, 768)) << "drawn at twice the resolution";
  EXPECT_EQ(doubled.Controls, normal.Controls);
  EXPECT_EQ(doubled.ScreenPixelsPerInch, normal.ScreenPixelsPerInch)
      << "the caption's point size follows the logical resolution, as at 100 %";
}

}  // namespace
