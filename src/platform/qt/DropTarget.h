// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Real drops of files into the window layer. A widget made a drop target takes a drag
// only while it accepts drops itself (Qt's flag: see SetTakesFileDrags), while its
// control's window exists and takes drops (DragAcceptFiles), and only when the drag
// carries local files (text/uri-list with file addresses on this machine). A drop becomes one WM_DROPFILES to the
// control's window, with the paths as bytes and the point in the control's client
// coordinates. Nothing here touches the files themselves.

#include <string>
#include <vector>

class QMimeData;
class QWidget;
class TControl;
class TWinControl;

// For a scroll area (a list widget) the drop site is its viewport, whose coordinates
// are the control's client coordinates. The widget must take no drops once control has
// gone (a peer's widget is hidden when its control goes and deleted soon after). A
// drop's errors belong to the drop-files component that handles its message; this glue
// has no policy of its own and only keeps what escapes the component out of Qt's loop.
void InstallFileDropTarget(QWidget* widget, TWinControl* control);

// Whether the drop target that shows control takes drags: Qt's own "accepts drops" flag
// of the drop site, so it belongs to that one window. A batch run turns it off so that
// the list keeps still; drops the shell layer delivers to the window are no drags and
// are not stopped. A control without a widget stays as it is, and takes none.
void SetTakesFileDrags(TControl& control, bool takes);
bool TakesFileDrags(TControl& control);

// The local files a drag carries, in the drag's order, as the bytes of their paths
// (percent escapes decoded byte for byte, so a name that is not UTF-8 keeps its bytes).
// Addresses of other schemes or of other hosts are left out.
std::vector<std::string> LocalFilePaths(const QMimeData* data);
