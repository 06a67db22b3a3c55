// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DropTarget.h"

#include <QAbstractScrollArea>
#include <QDropEvent>
#include <QMimeData>
#include <QObject>
#include <QSysInfo>
#include <QUrl>
#include <QWidget>

#include "Classes.h"
#include "Controls.h"
#include "FileUri.h"
#include "ShellApi.h"
#include "WidgetPeer.h"
#include "Windows.h"

namespace {

// Where drags land: a scroll area's viewport, else the widget itself.
QWidget* DropSite(QWidget* widget) {
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) return area->viewport();
  return widget;
}

// The path of a file address on this machine; empty for anything else. The parser reads
// the escaped form, so a name that is not UTF-8 keeps its bytes.
std::string LocalPathOf(const QUrl& url) {
  if (!url.isValid()) return {};
  const QByteArray uri = url.toEncoded();
  const QByteArray host = QSysInfo::machineHostName().toUtf8();
  return LocalPathOfFileUri(std::string_view(uri.constData(), static_cast<size_t>(uri.size())),
                            std::string_view(host.constData(), static_cast<size_t>(host.size())));
}

bool CarriesLocalFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return false;
  for (const QUrl& url : data->urls()) {
    if (!LocalPathOf(url).empty()) return true;
  }
  return false;
}

// Files are only ever copied into the list: a move would let the source delete them.
Qt::DropAction ChosenAction(const QDropEvent& event) {
  if (event.possibleActions() & Qt::CopyAction) return Qt::CopyAction;
  if (event.possibleActions() & Qt::LinkAction) return Qt::LinkAction;
  return Qt::IgnoreAction;
}

class TFileDropFilter : public QObject {
public:
  TFileDropFilter(QWidget* site, TWinControl* control) : QObject(site), FSite(site), FControl(control) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove:
        Answer(*static_cast<QDragMoveEvent*>(event));
        return true;
      case QEvent::DragLeave:
        event->accept();
        return true;
      case QEvent::Drop:
        Drop(*static_cast<QDropEvent*>(event));
        return true;
      default:
        return QObject::eventFilter(watched, event);
    }
  }

private:
  bool Takes(const QDropEvent& event) const {
    return FSite->acceptDrops() && FControl->HandleAllocated() && WindowAcceptsDrops(FControl->Handle()) &&
           ChosenAction(event) != Qt::IgnoreAction && CarriesLocalFile(event.mimeData());
  }

  void Answer(QDragMoveEvent& event) const {
    if (Takes(event)) {
      event.setDropAction(ChosenAction(event));
      event.accept();
    } else {
      event.ignore();
    }
  }

  void Drop(QDropEvent& event) const {
    if (!Takes(event)) {
      event.ignore();
      return;
    }
    const std::vector<std::string> paths = LocalFilePaths(event.mimeData());
    const QPoint at = event.position().toPoint();
    event.setDropAction(ChosenAction(event));
    event.accept();
    // The handlers may free the control: nothing of this filter is used after.
    TWinControl* control = FControl;
    // One owner of a drop's errors, the drop-files component: it swallows what the
    // program raises while it merges a drop, since a drop is an aside whose failure
    // leaves the list usable and an error box in the middle of a drag would only
    // interrupt. What it lets through by its contract (out of memory) meets the
    // application's last resort that guards every event from Qt, not a drop rule.
    RunEventHandler([control, &paths, at] { DeliverFileDrop(control->Handle(), paths, TPoint{at.x(), at.y()}); });
  }

  QWidget* FSite;  // the filter's parent
  TWinControl* FControl;
};

}  // namespace

void InstallFileDropTarget(QWidget* widget, TWinControl* control) {
  if (!widget || !control) return;
  QWidget* site = DropSite(widget);
  site->setAcceptDrops(true);
  site->installEventFilter(new TFileDropFilter(site, control));
}

void SetTakesFileDrags(TControl& control, bool takes) {
  if (QWidget* widget = PeerWidget(&control)) DropSite(widget)->setAcceptDrops(takes);
}

bool TakesFileDrags(TControl& control) {
  QWidget* widget = PeerWidget(&control);
  return widget && DropSite(widget)->acceptDrops();
}

std::vector<std::string> LocalFilePaths(const QMimeData* data) {
  std::vector<std::string> paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    std::string path = LocalPathOf(url);
    if (!path.empty()) paths.push_back(std::move(path));
  }
  return paths;
}
