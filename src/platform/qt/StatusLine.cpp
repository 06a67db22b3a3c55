// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatusLine.h"

#include <QAbstractEventDispatcher>
#include <QAccessibleWidget>
#include <QLineEdit>

#include "WidgetPeer.h"

namespace {

// A widget that only assistive technology sees: it draws nothing and the mouse goes
// through it to what is below.
class TUnseenWidget : public QWidget {
public:
  TUnseenWidget(QWidget* parent, QAccessible::Role role) : QWidget(parent), FRole(role) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
  }
  QAccessible::Role Role() const { return FRole; }

private:
  const QAccessible::Role FRole;
};

}  // namespace

QAccessibleInterface* StatusLineAccessible(const QString&, QObject* object) {
  if (auto* widget = dynamic_cast<TUnseenWidget*>(object)) return new QAccessibleWidget(widget, widget->Role());
  return nullptr;
}

TStatusLineAccess::TStatusLineAccess(QLineEdit& line) : FLine(line) {
  // The program waits for the user again: a message held back by the pacing is
  // spoken now. A run pumps messages without waiting, so this comes once it has ended.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
    FIdle = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] {
      if (auto held = FPacer.Idle()) Announce(*held);
    });
  }
}

TStatusLineAccess::~TStatusLineAccess() {
  QObject::disconnect(FIdle);
  for (const QPointer<QWidget>& notice : FNotices) delete notice.data();
  delete FBar.data();
}

void TStatusLineAccess::FollowLine() {
  QWidget* parent = FLine.parentWidget();
  if (!parent) return;
  if (!FBar) {
    FBar = new TUnseenWidget(parent, QAccessible::StatusBar);
    FBarText = new TUnseenWidget(FBar, QAccessible::StaticText);
    FBarText->setAccessibleName(FLine.text());
  }
  FBar->setGeometry(FLine.geometry());
  FBarText->setGeometry(0, 0, FLine.width(), FLine.height());
  FBar->setVisible(FLine.isVisibleTo(parent));
}

void TStatusLineAccess::TextChanged(const QString& text) {
  if (!FBar) return;
  FBarText->setAccessibleName(text);
  // Nothing is said of a window the user does not see yet, or of an emptied line.
  if (text.isEmpty() || !FLine.isVisible()) return;
  if (auto message = FPacer.Offer(ToBytes(text), TAnnouncementPacer::TClock::now())) Announce(*message);
}

// A reader speaks a notification when it shows. Each message is a notification of its
// own, whose text never changes: a reader asks for the text when it comes to the
// event, and during a run the program answers only between files, when one notification
// would already hold a later message. The last few are kept for readers that are
// behind. They lie outside the status bar, so that reading the bar does not read
// messages again, and have no size: they are only ever heard.
void TStatusLineAccess::Announce(const std::string& message) {
  QWidget* parent = FLine.parentWidget();
  if (!parent) return;
  if (!FNotices.empty() && FNotices.back()) FNotices.back()->hide();
  while (FNotices.size() >= KeptNotices) {
    delete FNotices.front().data();
    FNotices.pop_front();
  }
  auto* notice = new TUnseenWidget(parent, QAccessible::Notification);
  notice->setGeometry(0, 0, 0, 0);
  notice->setAccessibleName(ToQString(message));
  FNotices.emplace_back(notice);
  notice->show();
}
