// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// quorvel-batch --notify: the run's progress and outcome as one desktop notification
// (org.freedesktop.Notifications on the session bus), for a run started from a file
// manager's menu, where nobody reads standard error. Only this unit sees GLib/GIO.
// Without a session bus or a notification server every call does nothing: the run
// still reports on standard error as it always does.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Progress.h"

// What the notification says, without the bus: kept apart so the texts are tested alone.
struct TNotificationText {
  std::string Summary;
  std::string Body;
};

// "Working on 12 files" over the progress line's text.
TNotificationText ProgressNotification(const TRunCounts& counts, size_t total, double seconds);
// failures: the first failed files (path and message) in the order they failed.
// "12 done, 1 failed" over those files' names and messages, one a line, and how many more.
TNotificationText ResultNotification(const TRunCounts& counts, bool interrupted, size_t notStarted,
                                     const std::vector<std::pair<std::string, std::string>>& failures);

class TNotifications : public TProgressListener {
public:
  // How many failures the result names; the rest are counted.
  static constexpr size_t FailuresShown = 3;

  // Connects to the session bus, asks the server what it can show and shows the run
  // starting. total: the entries of the run. Why there is no notification is said on
  // err once, unless quiet.
  TNotifications(size_t total, FILE* err, bool quiet);
  ~TNotifications() override;
  TNotifications(const TNotifications&) = delete;
  TNotifications& operator=(const TNotifications&) = delete;

  void Changed(const TRunCounts& counts) override;
  void Failed(const std::string& path, const std::string& message) override;

  // Replaces the progress with the result. folder: what the result's action opens
  // when no file failed (the first failure's folder is opened otherwise). Where the
  // server shows actions, waits until the user picks one or closes the notification,
  // for at most WaitForActionSeconds, or until SIGINT or SIGTERM is pending.
  void Finish(const TRunCounts& counts, bool interrupted, size_t notStarted, const std::string& folder);

  static constexpr int WaitForActionSeconds = 10;

private:
  struct TBus;
  void Update();
  void StopUpdates();
  // value: the progress hint, none when negative; action: the open action's label, none
  // when empty.
  bool Send(const TNotificationText& text, int value, const std::string& action);

  std::unique_ptr<TBus> FBus;  // none: no notifications
  FILE* FErr;
  size_t FTotal;
  std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
  std::mutex FLock;
  std::condition_variable FWake;
  TRunCounts FCounts;
  bool FChanged = false;
  bool FStop = false;
  std::vector<std::pair<std::string, std::string>> FFailures;
  std::thread FUpdater;
};
