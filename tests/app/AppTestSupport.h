// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The fixture of the window tests: a fresh application object per test, started with
// chosen arguments, with its settings location in a private temporary folder and its
// error box replaced by a recorder of the texts the box would show.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Application.h"
#include "Pictures.h"   // MakePicture
#include "WidgetPeer.h"  // PeerWidget
#include "SysUtils.h"
#include "TestFiles.h"  // TTempFolder, TScopedEnv, ReadText, WriteText, CopyWritable
#include "Translations.h"
#include "Unit1.h"

namespace apptest {

// Pictures made once per test program, so the tests need no files from outside the
// repository: a landscape one of 227 x 149 and a portrait one of 450 x 600.
class TFixturePictures {
public:
  TFixturePictures() {
    Make("testorig.jpg", 227, 149);
    Make("orientation-portrait_1.jpg", 450, 600);
  }
  std::string operator/(const std::string& name) const { return FFolder / name; }

private:
  void Make(const std::string& name, int width, int height) {
    MakePicture(FFolder / name, width, height);
    // Read-only like a picture the user keeps: the tests copy it before rewriting it.
    std::filesystem::permissions(FFolder / name, std::filesystem::perms(0444));
  }
  TTempFolder FFolder;
};

inline const TFixturePictures& FixturePictures() {
  static const TFixturePictures pictures;
  return pictures;
}

inline const std::string CorpusPicture = FixturePictures() / "testorig.jpg";

// The process speaks this language until the object goes; then the environment's again.
class TScopedLanguage {
public:
  TScopedLanguage(const char* locale, const char* language) : FLocale("LC_ALL", locale), FLanguage("LANGUAGE", language) {
    StartTranslations();
  }

private:
  // Destroyed last, once both variables are back.
  struct TRestart {
    ~TRestart() { StartTranslations(); }
  } FRestart;
  TScopedEnv FLocale;
  TScopedEnv FLanguage;
};

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// A key pressed and let go on the widget, as the window system delivers it; the text is
// what the key types, which list searches read.
inline void PressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                     const QString& text = {}) {
  ASSERT_NE(widget, nullptr);
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(widget, &release);
}

class TAppTest : public ::testing::Test {
protected:
  void SetUp() override {
    FConfigEnv = std::make_unique<TScopedEnv>("XDG_CONFIG_HOME", Config.Path());
  }

  void TearDown() override { StopApp(); }

  // Makes the application object with these arguments after the program's name, and
  // the main window, as the program's start does; the window is not shown yet.
  void StartApp(const std::vector<std::string>& arguments = {}) {
    StopApp();
    FArguments = {"quorvel"};
    FArguments.insert(FArguments.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : FArguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    FApplication = std::make_unique<TApplication>();
    Application->Initialize(static_cast<int>(FArguments.size()), argv.data());
    Application->SetTitle("Quorvel Free");
    SetApplicationErrorHandler([this](const std::string& message) { Errors.push_back(ShownErrorText(message)); });
    // The cursor is one for the whole program; an earlier test may have left it set.
    Screen->SetCursor(TCursor::crDefault);
    Application->CreateForm(Form1);
    Form1->PumpPasses = 1;
    Errors.clear();
    StatusTexts.clear();
    QObject::connect(StatusWidget(), &QLineEdit::textChanged, StatusWidget(), [this](const QString& text) {
      StatusTexts.push_back(text.toStdString());
      if (OnStatus) OnStatus(text.toStdString());
    });
  }

  void StopApp() {
    OnStatus = nullptr;
    FApplication.reset();
    Form1 = nullptr;
  }

  // Shows the window and lets it be activated, as the message loop's start does.
  void ShowAndActivate() {
    Form1->Show();
    for (int i = 0; i < 200 && !FormWidget()->isActiveWindow(); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ProcessEvents();
  }

  static void ProcessEvents() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
  }

public:
  static QWidget* FormWidget() { return PeerWidget(Form1); }
  static QLineEdit* StatusWidget() { return static_cast<QLineEdit*>(PeerWidget(Form1->Edit5)); }
  static QAbstractButton* ButtonWidget(TControl* control) {
    return static_cast<QAbstractButton*>(PeerWidget(control));
  }
  // A click the way the user makes it: through the widget, its signal and the one
  // dispatch point of every handler.
  static void UserClick(TControl* control) { ButtonWidget(control)->click(); }
  // A click that waits in the queue for the next pass of the pump.
  static void PostClick(TControl* control) {
    QMetaObject::invokeMethod(ButtonWidget(control), "click", Qt::QueuedConnection);
  }

protected:
  // The program's own message loop until something ends it; false when it had to be
  // ended after 20 s instead, with the form gone either way.
  static bool RunUntilEnded() {
    bool timedOut = false;
    QTimer::singleShot(20000, FormWidget(), [&] {
      timedOut = true;
      Application->Terminate();
    });
    Application->Run();
    Form1 = nullptr;
    return !timedOut;
  }

  std::vector<std::string> Entries() const { return Form1->ListBox1->Items().Items(); }
  std::string SettingsPath() const { return Config / "quorvel.ini"; }

  TTempFolder Config;
  TTempFolder Work;
  // What the error box would have shown, full stop included.
  std::vector<std::string> Errors;
  // Every text the status line showed, in order.
  std::vector<std::string> StatusTexts;
  // Runs on each new status text, inside whatever handler wrote it.
  std::function<void(const std::string&)> OnStatus;

private:
  std::unique_ptr<TScopedEnv> FConfigEnv;
  std::vector<std::string> FArguments;
  std::unique_ptr<TApplication> FApplication;
};

// The image list's widget.
inline QListWidget* ListWidget() { return static_cast<QListWidget*>(PeerWidget(Form1->ListBox1)); }

// One entry of "a.jpg", "b.jpg", "c.jpg" selected and removed, whichever way the user
// removes it (the list's menu, the Delete key): the entries left, and the entry that
// took the removed one's place (the new last one where the last went).
struct TRemovalCase {
  const char* Name;
  int Selected;
  std::vector<std::string> Left;
  int Current;
};

inline std::ostream& operator<<(std::ostream& out, const TRemovalCase& row) { return out << row.Name; }

inline const TRemovalCase RemovalCases[] = {
    {"First", 0, {"b.jpg", "c.jpg"}, 0},
    {"Middle", 1, {"a.jpg", "c.jpg"}, 1},
    {"Last", 2, {"a.jpg", "b.jpg"}, 1},
};

}  // namespace apptest
