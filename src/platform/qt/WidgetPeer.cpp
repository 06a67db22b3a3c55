// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WidgetPeer.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QMouseEvent>


QString ToQString(const std::string& bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }

std::string ToBytes(const QString& text) { return text.toUtf8().toStdString(); }

QColor SystemColor(TColor color, const QPalette& palette) {
  if (color == clWindowText) return palette.color(QPalette::WindowText);
  if (color == clBtnFace) return palette.color(QPalette::Button);
  if (color == cl3DLight) return palette.color(QPalette::Midlight);
  if (color == clWindow) return palette.color(QPalette::Base);
  const auto bgr = static_cast<uint32_t>(color);
  return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

TShiftState ShiftOf(const QMouseEvent* event) {
  TShiftState shift = 0;
  if (event->modifiers() & Qt::ShiftModifier) shift |= ssShift;
  if (event->modifiers() & Qt::AltModifier) shift |= ssAlt;
  if (event->modifiers() & Qt::ControlModifier) shift |= ssCtrl;
  if (event->buttons() & Qt::LeftButton) shift |= ssLeft;
  if (event->buttons() & Qt::RightButton) shift |= ssRight;
  if (event->buttons() & Qt::MiddleButton) shift |= ssMiddle;
  return shift;
}

QFont FontFor(const TFont& font) {
  QFont qfont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  // The window's own face, not the desktop's sans (which another installed face, Noto
  // Sans for one, may take over): its labels size themselves to the face, and the
  // layout is made for DejaVu Sans, which the package depends on. Characters it lacks
  // still come from the faces that have them.
  qfont.setFamilies({QStringLiteral("DejaVu Sans")});
  qfont.setPointSize(font.Size);
  qfont.setBold(font.Bold);
  // The design face is narrow; common desktop faces are wider and would cut captions.
  qfont.setStretch(QFont::SemiCondensed);
  return qfont;
}

TWidgetPeer::TWidgetPeer(TControl& control, QWidget* widget) : FControl(control), FWidget(widget) {}

TWidgetPeer::~TWidgetPeer() {
  if (!FWidget) return;
  if (auto* link = dynamic_cast<TControlLink*>(FWidget.data())) link->CutControlLink();
  FWidget->hide();
  FWidget->deleteLater();
}

void TWidgetPeer::Changed(TPeerChange change) {
  if (!FWidget) return;
  switch (change) {
    case TPeerChange::Parent: ApplyParent(); break;
    case TPeerChange::Bounds: ApplyBounds(); break;
    case TPeerChange::Visible: ApplyVisible(); break;
    case TPeerChange::Enabled: FWidget->setEnabled(FControl.Enabled()); break;
    case TPeerChange::Text: ApplyText(); break;
    case TPeerChange::Font: ApplyFont(); break;
    case TPeerChange::Color: ApplyColor(); break;
    case TPeerChange::Hint:
      FWidget->setToolTip(FControl.ShowHint() ? ToQString(FControl.Hint()) : QString());
      ApplyAccessibility();
      break;
    case TPeerChange::AccessibleName: ApplyAccessibility(); break;
    default: ApplyOther(change); break;
  }
}

void TWidgetPeer::Repaint() {
  if (FWidget) FWidget->repaint();
}

void TWidgetPeer::ApplyAll() {
  ApplyParent();
  FWidget->setEnabled(FControl.Enabled());
  ApplyText();
  ApplyFont();
  ApplyColor();
  Changed(TPeerChange::Hint);
  ApplyOther(TPeerChange::State);
  ApplyOther(TPeerChange::Items);
  ApplyOther(TPeerChange::ItemIndex);
  ApplyOther(TPeerChange::ReadOnly);
  ApplyOther(TPeerChange::TabStop);
  ApplyOther(TPeerChange::StatusLine);
}

void TWidgetPeer::ApplyBounds() { Place(QRect(FControl.Left(), FControl.Top(), FControl.Width(), FControl.Height())); }

// Positions are measured from the parent's right edge, as mirrored desktop windows
// measure them; the parent's described width, not its widget's, so a grown caption
// of the parent moves nothing.
void TWidgetPeer::Place(const QRect& described) {
  QRect placed = described;
  if (FWidget->isRightToLeft() && FControl.Parent()) {
    placed.moveLeft(FControl.Parent()->Width() - described.left() - described.width());
  }
  FWidget->setGeometry(placed);
}

void TWidgetPeer::ApplyVisible() {
  if (FWidget->parentWidget()) FWidget->setVisible(FControl.Visible());
}

void TWidgetPeer::ApplyParent() {
  QWidget* parent = FControl.Parent() ? PeerWidget(FControl.Parent()) : nullptr;
  if (parent && FWidget->parentWidget() != parent) FWidget->setParent(parent);
  ApplyDirection();
  ApplyBounds();
  ApplyVisible();
}

void TWidgetPeer::ApplyFont() {
  ApplyFontOnly();
  ApplyBounds();
}

void TWidgetPeer::ApplyFontOnly() {
  const TFont& font = FControl.Font();
  FWidget->setFont(FontFor(font));
  QPalette palette = FWidget->palette();
  const QColor color = SystemColor(font.Color, QGuiApplication::palette());
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::ButtonText, color);
  palette.setColor(QPalette::Text, color);
  FWidget->setPalette(palette);
}

// A screen reader reads the name, or the widget's own text where the control has no
// name, and the hint as what the control is for.
void TWidgetPeer::ApplyAccessibility() {
  FWidget->setAccessibleName(ToQString(FControl.AccessibleName()));
  FWidget->setAccessibleDescription(ToQString(FControl.Hint()));
}

QPoint DescribedPoint(const QWidget& widget, QPoint point) {
  if (widget.isRightToLeft()) point.setX(widget.width() - 1 - point.x());
  return point;
}

QWidget* PeerWidget(TControl* control) {
  if (!control) return nullptr;
  auto* peer = dynamic_cast<TWidgetPeer*>(control->Peer());
  return peer ? peer->Widget() : nullptr;
}
