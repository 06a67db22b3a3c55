// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The base of every peer: a Qt widget that shows one control. The widget lives in its
// parent control's widget, which owns it; when the control goes, its widget is hidden,
// cut off from the control and deleted by the event loop (it may be inside one of its
// own event handlers at that moment).

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <string>

#include "Controls.h"

class QMouseEvent;

QString ToQString(const std::string& bytes);
std::string ToBytes(const QString& text);
QColor SystemColor(TColor color, const QPalette& palette);
TShiftState ShiftOf(const QMouseEvent* event);
// The desktop's sans face at the control's point size stands in for the design face.
QFont FontFor(const TFont& font);

// What a widget of ours knows of its control: nothing once the control has gone.
class TControlLink {
public:
  explicit TControlLink(TControl& control) : FControl(&control) {}
  virtual ~TControlLink() = default;
  void CutControlLink() { FControl = nullptr; }

protected:
  // The control, or null after it has gone; the widget then does nothing.
  TControl* LinkedControl() const { return FControl; }

private:
  TControl* FControl;
};

class TWidgetPeer : public TControlPeer {
public:
  // Takes the widget; it gets its Qt parent from the control's parent.
  TWidgetPeer(TControl& control, QWidget* widget);
  ~TWidgetPeer() override;

  QWidget* Widget() const { return FWidget.data(); }
  TControl& Control() const { return FControl; }

  void Changed(TPeerChange change) override;
  void Repaint() override;
  // Brings the widget up to the control's whole state.
  void ApplyAll();

protected:
  virtual void ApplyText() {}
  virtual void ApplyOther(TPeerChange) {}
  virtual void ApplyBounds();
  virtual void ApplyVisible();
  virtual void ApplyColor() {}
  // Shows the widget's text the way its layout direction reads; called once the
  // widget is in its parent, whose direction it takes.
  virtual void ApplyDirection() {}
  void ApplyParent();
  // Puts the widget at a rectangle given in the control's described coordinates: as it
  // is, or mirrored about the parent control's width when the widget is laid out right
  // to left.
  void Place(const QRect& described);
  void ApplyFont();
  void ApplyFontOnly();
  void ApplyAccessibility();
  // The receiver of the widget's signals: connections end with the peer, so a signal
  // of a widget whose control has gone reaches nothing.
  QObject* SignalContext() { return &FSignalContext; }

  TControl& FControl;
  QPointer<QWidget> FWidget;

private:
  QObject FSignalContext;
};

// A point of the widget as the control's handlers take it: measured from the right
// edge when the widget is laid out right to left, as its place is.
QPoint DescribedPoint(const QWidget& widget, QPoint point);

// The widget that shows the control, or null (no control, or one with no look of its
// own).
QWidget* PeerWidget(TControl* control);
