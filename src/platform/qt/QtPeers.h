#pragma once
// Qt widgets that show the platform's controls and report what the user does. Every
// call from Qt into the program runs through RunEventHandler, so no exception ever
// reaches Qt's event loop.

class QWidget;
class TControl;

// Installs the peer factory: controls made afterwards are shown by Qt widgets.
void InstallQtPeers();
// The widget that shows the control, or null.
QWidget* PeerWidget(TControl* control);
