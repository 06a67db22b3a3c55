// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ListBoxPeer.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>

#include "DropTarget.h"
#include "Menus.h"
#include "StdCtrls.h"

namespace {

QKeySequence KeyOf(const QKeyEvent& event) {
  // The keypad's Delete is the same key to the user.
  return QKeySequence(QKeyCombination(event.modifiers() & ~Qt::KeypadModifier, Qt::Key(event.key())));
}

bool OpensContextMenu(const QKeyEvent& event) {
  const QKeySequence key = KeyOf(event);
  return key == QKeySequence(Qt::Key_Menu) || key == QKeySequence(Qt::SHIFT | Qt::Key_F10);
}

// Every row has the control's size: its item height, as wide as its horizontal extent,
// so the list scrolls sideways to it. Given once here rather than to each row, so a new
// extent costs one layout and a row carries nothing but its text. The size is pushed in
// by the list's widget, so the delegate holds nothing of the control, which may go
// before Qt deletes the delegate.
class TRowSizeDelegate : public QStyledItemDelegate {
public:
  TRowSizeDelegate(QSize size, QObject* parent) : QStyledItemDelegate(parent), FSize(size) {}
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return FSize; }
  void SetSize(QSize size) {
    if (size == FSize) return;
    FSize = size;
    emit sizeHintChanged(QModelIndex());
  }

protected:
  // Right to left, entries keep to the right end, each read in its own direction: a
  // path of Latin names stays "/home/a.jpg", not "home/a.jpg/".
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->direction != Qt::RightToLeft) return;
    option->displayAlignment = Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter;
    option->direction = option->text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
  }

private:
  QSize FSize;
};

QSize RowSizeOf(const TListBox& list) { return {std::max(list.HorizontalExtent(), 0), list.ItemHeight()}; }

class TListWidget : public QListWidget, public TControlLink {
public:
  explicit TListWidget(TListBox& list) : TControlLink(list), FRowSize(new TRowSizeDelegate(RowSizeOf(list), this)) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setItemDelegate(FRowSize);
    setContextMenuPolicy(Qt::DefaultContextMenu);
  }

  // The control's size of a row changed.
  void RowSizeChanged() {
    if (const TListBox* list = List()) FRowSize->SetSize(RowSizeOf(*list));
  }

protected:
  TListBox* List() const { return static_cast<TListBox*>(LinkedControl()); }

  void focusInEvent(QFocusEvent* event) override {
    // Qt would make the first entry current on focus; nothing here selects by itself.
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
  }

  void focusOutEvent(QFocusEvent* event) override {
    QListWidget::focusOutEvent(event);
    viewport()->update();
  }

  // The focus mark goes round the whole list: with no entry selected there is no
  // current row to carry it, and the desktop's style may show none until a key is used.
  void paintEvent(QPaintEvent* event) override {
    QListWidget::paintEvent(event);
    if (!hasFocus()) return;
    QPainter painter(viewport());
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.state |= QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
    option.rect = viewport()->rect().adjusted(1, 1, -1, -1);
    option.backgroundColor = palette().color(QPalette::Base);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  }

  void mousePressEvent(QMouseEvent* event) override {
    // A right click opens the menu without selecting: the menu acts on the entry
    // selected before.
    if (event->button() == Qt::RightButton) {
      event->accept();
      return;
    }
    QListWidget::mousePressEvent(event);
  }

  void keyPressEvent(QKeyEvent* event) override {
    if (OpensContextMenu(*event)) {
      event->accept();
      ShowMenu(KeyboardMenuPoint(), true);
      return;
    }
    if (TMenuItem* item = ShortCutItem(*event)) {
      event->accept();
      RunEventHandler([item] { item->Click(); });
      return;
    }
    QListWidget::keyPressEvent(event);
  }

  void contextMenuEvent(QContextMenuEvent* event) override {
    const bool byKeyboard = event->reason() == QContextMenuEvent::Keyboard;
    ShowMenu(byKeyboard ? KeyboardMenuPoint() : event->globalPos(), byKeyboard);
  }

private:
  // Below the start of the selected entry when it is in view, else the list's top
  // corner where its entries start (the right one right to left).
  QPoint KeyboardMenuPoint() const {
    const int selected = List() ? List()->ItemIndex() : -1;
    const QRect shown = viewport()->rect();
    const QRect entry = selected >= 0 && item(selected) ? visualItemRect(item(selected)) : QRect();
    if (entry.isValid() && shown.intersects(entry)) {
      const int inset = entry.height() / 2;
      const int x = isRightToLeft() ? std::min(entry.right(), shown.right()) - inset : entry.left() + inset;
      return viewport()->mapToGlobal(QPoint(x, entry.bottom()));
    }
    return viewport()->mapToGlobal(isRightToLeft() ? shown.topRight() : shown.topLeft());
  }

  TMenuItem* ShortCutItem(const QKeyEvent& event) const {
    const TPopupMenu* popup = List() ? List()->PopupMenu() : nullptr;
    if (!popup) return nullptr;
    const QKeySequence key = KeyOf(event);
    for (int i = 0; i < popup->Count(); ++i) {
      const std::string& shortCut = popup->Items(i)->ShortCut();
      if (!shortCut.empty() && QKeySequence(ToQString(shortCut), QKeySequence::PortableText) == key) {
        return popup->Items(i);
      }
    }
    return nullptr;
  }

  // A menu opened from the keyboard starts on its first item, so Return runs it.
  void ShowMenu(const QPoint& at, bool byKeyboard) {
    TPopupMenu* popup = List() ? List()->PopupMenu() : nullptr;
    if (!popup || popup->Count() == 0) return;
    QMenu menu(this);
    menu.setFont(font());
    for (int i = 0; i < popup->Count(); ++i) {
      QAction* action = menu.addAction(ToQString(popup->Items(i)->Caption()));
      action->setShortcut(QKeySequence(ToQString(popup->Items(i)->ShortCut()), QKeySequence::PortableText));
      // Shown beside the caption only; the list runs it, also while the menu is closed.
      action->setShortcutContext(Qt::WidgetShortcut);
      action->setShortcutVisibleInContextMenu(true);
    }
    if (byKeyboard) {
      // Once it shows, so assistive technology hears of the menu before its item.
      QTimer::singleShot(0, &menu, [&menu] {
        if (!menu.activeAction()) menu.setActiveAction(menu.actions().constFirst());
      });
    }
    QAction* chosen = menu.exec(at);
    if (!chosen) return;
    const int index = static_cast<int>(menu.actions().indexOf(chosen));
    // The list, its menu or the menu's items may have changed while it was open.
    if (List() && List()->PopupMenu() == popup && index >= 0 && index < popup->Count()) {
      TMenuItem* item = popup->Items(index);
      RunEventHandler([item] { item->Click(); });
    }
  }

  TRowSizeDelegate* FRowSize;
};

}  // namespace

TListBoxPeer::TListBoxPeer(TListBox& list) : TWidgetPeer(list, new TListWidget(list)), FList(list) {
  QObject::connect(ListWidget(), &QListWidget::itemSelectionChanged, SignalContext(), [this] {
    const QModelIndexList selected = ListWidget()->selectionModel()->selectedIndexes();
    FromUser([&] { FList.SetItemIndex(selected.isEmpty() ? -1 : selected.constFirst().row()); });
  });
  QObject::connect(ListWidget(), &QListWidget::currentRowChanged, SignalContext(),
                   [this](int row) { FromUser([&] { FList.SetCaretIndex(row); }); });
  InstallFileDropTarget(ListWidget(), &FList);
}

// The list already shows what the user did; the control's change coming back to the
// peer is not applied again in the middle of Qt's own update.
template <class TChange>
void TListBoxPeer::FromUser(TChange change) {
  if (FIgnoringEchoes) return;
  const QScopedValueRollback ignoring(FIgnoringEchoes, true);
  change();
}

QListWidget* TListBoxPeer::ListWidget() const { return static_cast<QListWidget*>(Widget()); }

void TListBoxPeer::ApplyBounds() {
  TWidgetPeer::ApplyBounds();
  static_cast<TListWidget*>(ListWidget())->RowSizeChanged();
}

void TListBoxPeer::ItemsEdited(TStringList::TListEdit edit, int index) {
  if (!FWidget) return;
  if (!FPending && !FList.Items().Updating()) {
    FollowEdit(edit, index);
    return;
  }
  // Gathered by position alone, so an edit costs nothing while the update lasts.
  const int count = FList.Items().Count();
  if (!FPending) FPending = TPendingRows{ListWidget()->count(), ListWidget()->count()};
  switch (edit) {
    case TStringList::TListEdit::Added:
    case TStringList::TListEdit::Inserted:
      FPending->Lo = std::min(FPending->Lo, index);
      FPending->TailKept = std::min(FPending->TailKept, count - 1 - index);
      break;
    case TStringList::TListEdit::Deleted:
      FPending->Lo = std::min(FPending->Lo, index);
      FPending->TailKept = std::min(FPending->TailKept, count - index);
      break;
    case TStringList::TListEdit::Cleared: FPending = TPendingRows{0, 0}; break;
  }
}

void TListBoxPeer::FollowEdit(TStringList::TListEdit edit, int index) {
  const QScopedValueRollback ignoring(FIgnoringEchoes, true);
  switch (edit) {
    case TStringList::TListEdit::Added:
    case TStringList::TListEdit::Inserted: InsertRows(index, index + 1); break;
    case TStringList::TListEdit::Deleted: RemoveRows(index, 1, true); break;
    case TStringList::TListEdit::Cleared: ListWidget()->clear(); break;
  }
}

void TListBoxPeer::ApplyPendingRows(TPendingRows pending) {
  const int shown = ListWidget()->count();
  const int count = FList.Items().Count();
  int lo = std::clamp(pending.Lo, 0, std::min(shown, count));
  const int tailKept = std::clamp(pending.TailKept, 0, std::min(shown, count) - lo);
  int shownEnd = shown - tailKept;
  int end = count - tailKept;
  // Entries taken out and put back (a drop keeps the listed files after the dropped
  // ones) stay rows: the update then comes to one insertion or one removal.
  while (lo < shownEnd && lo < end && ShowsEntry(lo, lo)) ++lo;
  while (shownEnd > lo && end > lo && ShowsEntry(shownEnd - 1, end - 1)) --shownEnd, --end;
  if (shownEnd - lo == shown && shown > 0) {
    ListWidget()->clear();
  } else if (shownEnd > lo) {
    RemoveRows(lo, shownEnd - lo, false);
  }
  if (end > lo) InsertRows(lo, end);
}

void TListBoxPeer::InsertRows(int from, int to) {
  QStringList texts;
  texts.reserve(to - from);
  for (int i = from; i < to; ++i) texts.append(ToQString(FList.Items().Strings(i)));
  ListWidget()->insertItems(from, texts);
}

void TListBoxPeer::RemoveRows(int at, int count, bool oneEdit) {
  QListWidget* list = ListWidget();
  const int current = list->currentRow();
  if (current >= at && current < at + count) {
    if (oneEdit) {
      // The control's selection and focus mark are already where they will be after
      // this removal: they are set now, on the rows that stay.
      ApplySelection(at, count);
    } else {
      list->clearSelection();
      list->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
  }
  list->model()->removeRows(at, count);
}

bool TListBoxPeer::ShowsEntry(int row, int index) const {
  return ListWidget()->item(row)->text() == ToQString(FList.Items().Strings(index));
}

void TListBoxPeer::ApplyOther(TPeerChange change) {
  if (change == TPeerChange::Items) {
    const QScopedValueRollback ignoring(FIgnoringEchoes, true);
    if (FPending) {
      const TPendingRows pending = *FPending;
      FPending.reset();
      ApplyPendingRows(pending);
    } else if (ListWidget()->count() != FList.Items().Count()) {
      // The peer shows the control for the first time.
      ListWidget()->clear();
      InsertRows(0, FList.Items().Count());
    }
    ApplySelection();
  } else if (change == TPeerChange::ItemIndex && !FIgnoringEchoes && !FPending) {
    const QScopedValueRollback ignoring(FIgnoringEchoes, true);
    ApplySelection();
  }
}

void TListBoxPeer::ApplySelection(int shiftedFrom, int shift) {
  QListWidget* list = ListWidget();
  const auto row = [&](int index) { return index >= shiftedFrom ? index + shift : index; };
  if (FList.ItemIndex() >= 0) {
    list->setCurrentRow(row(FList.ItemIndex()));
    return;
  }
  list->clearSelection();
  // Made current without selecting: while the list has the focus, Qt tells assistive
  // technology that the focus is on this entry.
  const int caret = FList.CaretIndex();
  list->selectionModel()->setCurrentIndex(caret >= 0 ? list->model()->index(row(caret), 0) : QModelIndex(),
                                          QItemSelectionModel::NoUpdate);
}
