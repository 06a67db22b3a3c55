// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What a screen reader has of the window's status line besides the line itself. A
// reader speaks text changes only of the control with the focus, and the status line
// never has it; so each change also shows a notification, which a reader speaks
// wherever the focus is, paced so that a run over many files does not flood it. A
// status bar laid over the line, drawing nothing and letting the mouse through, holds
// the line's text, so the reader's "read status bar" command finds it.

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <deque>
#include <string>

#include "Announcements.h"

class QAccessibleInterface;
class QLineEdit;

// Qt's accessibility factory for what the status line adds (its status bar, the
// bar's text, the notifications), each in its role; null for any other object.
QAccessibleInterface* StatusLineAccessible(const QString& className, QObject* object);

class TStatusLineAccess {
public:
  // The line is the status line's own widget; what is added lives beside it.
  explicit TStatusLineAccess(QLineEdit& line);
  ~TStatusLineAccess();
  TStatusLineAccess(const TStatusLineAccess&) = delete;
  TStatusLineAccess& operator=(const TStatusLineAccess&) = delete;

  // Follows the line's parent, place and visibility.
  void FollowLine();
  void TextChanged(const QString& text);

private:
  void Announce(const std::string& message);

  QLineEdit& FLine;
  QPointer<QWidget> FBar;
  QPointer<QWidget> FBarText;
  static constexpr size_t KeptNotices = 4;
  std::deque<QPointer<QWidget>> FNotices;
  TAnnouncementPacer FPacer;
  QMetaObject::Connection FIdle;
};
