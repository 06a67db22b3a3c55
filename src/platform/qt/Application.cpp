// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Application.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QScreen>
#include <QUrl>
#include <cstring>

#include "Controls.h"
#include "QtPeers.h"
#include "SysUtils.h"
#include "Translations.h"

TApplication* Application = nullptr;
TScreen* Screen = nullptr;

TApplication::TApplication() : TComponent(nullptr) {
  Application = this;
  static TScreen screen;
  Screen = &screen;
}

TApplication::~TApplication() {
  // Forms go while the window system is still there.
  while (ComponentCount() > 0) Components(ComponentCount() - 1)->Free();
  SetApplicationErrorHandler(nullptr);
  SetPeerFactory(nullptr);
  // The forms' widgets were released with deleteLater; they go before Qt does.
  if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  FQtApplication.reset();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize(int argc, char** argv) {
  FArguments.assign(argv, argv + argc);
  if (FArguments.empty()) FArguments.emplace_back("quorvel");
  // Qt must not take "-style", "-platform" and the like from the user's files.
  FQtProgramName = FArguments[0];
  FQtArgv[0] = FQtProgramName.data();
  FQtArgc = 1;
  if (!QApplication::instance()) FQtApplication = std::make_unique<QApplication>(FQtArgc, FQtArgv);
  QGuiApplication::setDesktopFileName(QStringLiteral(QUORVEL_APP_ID));
  QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/quorvel/quorvel.png")));
  QApplication::setQuitOnLastWindowClosed(false);
  // Windows, menus and the error box are mirrored when the texts come from a catalogue
  // of a language written right to left. The catalogue actually in use decides, not
  // the language asked for: one without a catalogue shows English, left to right.
  QGuiApplication::setLayoutDirection(IsRightToLeft(CatalogueLanguage()) ? Qt::RightToLeft : Qt::LeftToRight);
  InstallQtPeers();
  RegisterStandardControls();
  SetApplicationErrorHandler([this](const std::string& message) { ShowException(message); });
}

void TApplication::AddForm(TForm* form) {
  if (!FMainForm) {
    FMainForm = form;
    form->OnCloseRequest = [this](TForm*) { Terminate(); };
  }
}

void TApplication::Run() {
  if (FMainForm) {
    FMainForm->Show();
    while (!FTerminated) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  while (ComponentCount() > 0) Components(ComponentCount() - 1)->Free();
  FMainForm = nullptr;
}

void TApplication::AskForMessages() {
  // What one ask handles often brings more (input the window system queued for the
  // next round, posted repaints): an ask that handled something is followed at once by
  // another; the pause starts only once an ask found nothing.
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  if (!dispatcher) return;
  if (!dispatcher->processEvents(QEventLoop::AllEvents)) FPumpPacer.AskFoundNothing();
}

void TApplication::Terminate() {
  FTerminated = true;
  // Wakes the message loop if it is waiting.
  QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::User));
}

void TApplication::ShowException(const std::string& message) {
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(FTitle),
                  QString::fromUtf8(ShownErrorText(message).c_str()), QMessageBox::Ok);
  // The button's text from our catalogues; Qt's own English stays where there is none.
  if (const char* ok = _("OK"); std::strcmp(ok, "OK") != 0) {
    box.button(QMessageBox::Ok)->setText(QString::fromUtf8(ok));
  }
  box.exec();
}

int TApplication::ScreenPixelsPerInch() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return 96;
  const int dpi = static_cast<int>(screen->logicalDotsPerInchY() + 0.5);
  return dpi > 0 ? dpi : 96;
}

void TScreen::SetCursor(TCursor cursor) {
  FCursor = cursor;
  if (!QGuiApplication::instance()) return;
  if (cursor == TCursor::crDefault) {
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    return;
  }
  const QCursor shape(cursor == TCursor::crHandPoint ? Qt::PointingHandCursor : Qt::BusyCursor);
  if (QGuiApplication::overrideCursor()) {
    QGuiApplication::changeOverrideCursor(shape);
  } else {
    QGuiApplication::setOverrideCursor(shape);
  }
}

void MessageBeep() { QApplication::beep(); }

void ShellOpen(const std::string& url) {
  (void)QDesktopServices::openUrl(QUrl(QString::fromUtf8(url.c_str())));
}

std::string LocalFileUrl(const std::string& path) {
  return QUrl::fromLocalFile(QString::fromLocal8Bit(path)).toString().toStdString();
}
