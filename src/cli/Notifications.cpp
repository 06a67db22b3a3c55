// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Notifications.h"

#include <gio/gio.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>

#include "SysUtils.h"
#include "Translations.h"

namespace {

constexpr const char* Service = "org.freedesktop.Notifications";
constexpr const char* ObjectPath = "/org/freedesktop/Notifications";
constexpr const char* AppName = "Quorvel Free";
constexpr const char* AppIcon = "org.quorvel.Quorvel";
// A server that hangs holds up the run's end by at most this much per call.
constexpr int CallTimeoutMs = 2000;
// Each update is drawn (and often animated) by the server: a few a second are plenty.
constexpr std::chrono::milliseconds UpdateInterval{500};

// Lets unique_ptr give back GLib objects; the overload is picked by the pointer's type.
struct TUnref {
  void operator()(GDBusConnection* connection) const { g_object_unref(connection); }
  void operator()(GMainContext* context) const { g_main_context_unref(context); }
};

// Takes over the error and frees it, so the caller's pointer must not be used afterwards. Without
// an error the text is empty.
std::string TakeError(GError* error) {
  std::string text = error ? error->message : "";
  if (error) g_error_free(error);
  return text;
}

// D-Bus strings are UTF-8 only: other bytes of a file name become U+FFFD.
std::string ValidUtf8(const std::string& text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result = valid;
  g_free(valid);
  return result;
}

// For servers that read the body as markup: a file name with an ampersand or an angle bracket
// would otherwise be taken for a tag or an entity. The text must be valid UTF-8 already.
std::string EscapeMarkup(const std::string& text) {
  gchar* escaped = g_markup_escape_text(text.c_str(), -1);
  std::string result = escaped;
  g_free(escaped);
  return result;
}

// The user's session bus, and never an X11 autolaunch, which would start a bus (and no
// server) of its own.
std::string SessionBusAddress() {
  // A variable that is set but empty counts as not set, here and for the runtime folder below. An
  // empty result means there is no bus to talk to.
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return {};
  const std::string socket = std::string(runtime) + "/bus";
  struct stat st;
  if (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
  // Characters such as "," and ";" have a meaning in a D-Bus address, so the path is escaped
  // before it becomes part of one.
  gchar* escaped = g_dbus_address_escape_value(socket.c_str());
  std::string address = std::string("unix:path=") + escaped;
  g_free(escaped);
  return address;
}

// Looks at signals that were sent but not yet taken, without taking them. This works only while
// both are blocked in the calling thread, as TInterrupts leaves them, and no sigwait picks them up
// first.
bool InterruptPending() {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1;
}

// A bare file name has no folder part; it lies in the current folder, hence ".".
std::string FolderOf(const std::string& path) {
  const std::string folder = ExtractFilePath(path);
  return folder.empty() ? "." : folder;
}

}  // namespace

TNotificationText ProgressNotification(const TRunCounts& counts, size_t total, double seconds) {
  return {Format(TranslatePlural("Working on %zu file", "Working on %zu files", total), total),
          TProgress::ProgressText(counts, total, seconds)};
}

// Done and failed are named even when zero, the other counts only when they apply: 8 done, 0
// skipped and 2 failed reads "8 done, 2 failed". The body lists failures one per line, by file
// name without the folder.
TNotificationText ResultNotification(const TRunCounts& counts, bool interrupted, size_t notStarted,
                                     const std::vector<std::pair<std::string, std::string>>& failures) {
  TNotificationText text;
  auto add = [&](const std::string& part) { text.Summary += (text.Summary.empty() ? "" : ", ") + part; };
  add(Format(TranslatePlural("%zu done", "%zu done", counts.Done), counts.Done));
  if (counts.Skipped > 0) add(Format(TranslatePlural("%zu skipped", "%zu skipped", counts.Skipped), counts.Skipped));
  add(Format(TranslatePlural("%zu failed", "%zu failed", counts.Failed), counts.Failed));
  if (interrupted) {
    add(Format(TranslatePlural("interrupted: %zu not started", "interrupted: %zu not started", notStarted), notStarted));
  }
  if (counts.Abandoned > 0) {
    add(Format(TranslatePlural("%zu left as it was", "%zu left as they were", counts.Abandoned), counts.Abandoned));
  }
  size_t shown = 0;
  for (const auto& [path, message] : failures) {
    if (shown == TNotifications::FailuresShown) break;
    text.Body += (shown++ ? "\n" : "") + ExtractFileName(path) + ": " + message;
  }
  // The list may hold fewer failures than were counted, so the rest is given as a number: 10
  // failed with 3 shown ends in "and 7 more". The comparison also keeps the unsigned subtraction
  // from wrapping.
  if (counts.Failed > shown && shown > 0) {
    const size_t more = counts.Failed - shown;
    text.Body += "\n" + Format(TranslatePlural("and %zu more", "and %zu more", more), more);
  }
  return text;
}

struct TNotifications::TBus {
  // Declared before Context and so released after it. The destructor's body runs before either
  // goes, while the connection can still be used to unsubscribe.
  std::unique_ptr<GDBusConnection, TUnref> Connection;
  // ActionInvoked and NotificationClosed wait here until Finish reads them.
  std::unique_ptr<GMainContext, TUnref> Context{g_main_context_new()};
  guint Subscription = 0;
  bool Actions = false;
  bool Body = false;
  bool Markup = false;
  // The number the server gave our notification, 0 until the first one is sent. Passing it again
  // makes the server replace that notification instead of adding another.
  guint32 Id = 0;
  bool Lost = false;  // a call failed: said once, nothing more is sent
  std::string Invoked;
  bool Closed = false;

  ~TBus() {
    if (Subscription) g_dbus_connection_signal_unsubscribe(Connection.get(), Subscription);
  }

  // Runs on the thread that iterates Context, which is the one in Finish, so the fields it sets
  // need no lock. The server's signals also concern other programs' notifications, hence the
  // comparison with Id. The type is checked before unpacking because g_variant_get needs a
  // matching format.
  static void OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* member,
                       GVariant* parameters, gpointer data) {
    auto* bus = static_cast<TBus*>(data);
    guint32 id = 0;
    if (g_strcmp0(member, "ActionInvoked") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
      const gchar* key = nullptr;
      g_variant_get(parameters, "(u&s)", &id, &key);
      if (id == bus->Id && bus->Id != 0) bus->Invoked = key;
    } else if (g_strcmp0(member, "NotificationClosed") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
      guint32 reason = 0;
      g_variant_get(parameters, "(uu)", &id, &reason);
      if (id == bus->Id && bus->Id != 0) bus->Closed = true;
    }
  }
};

// Connects, asks what the server can do, subscribes to its signals and shows the first
// notification, in that order. When no bus or server answers, FBus is left null, which Finish
// takes as having nothing to do; the updater thread starts only after a first successful Send.
TNotifications::TNotifications(size_t total, FILE* err, bool quiet) : FErr(err), FTotal(total) {
  auto unavailable = [&](const std::string& why) {
    FBus.reset();
    if (!quiet) {
      std::fprintf(err, "quorvel-batch: %s\n", Format(_("no desktop notifications: %s"), why.c_str()).c_str());
    }
  };
  FBus = std::make_unique<TBus>();
  const std::string address = SessionBusAddress();
  if (address.empty()) {
    unavailable(_("no session bus"));
    return;
  }
  GError* error = nullptr;
  // A connection of our own, not the shared one from g_bus_get, which by default ends the process
  // when the bus goes away.
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!connection) {
    unavailable(TakeError(error));
    return;
  }
  FBus->Connection.reset(connection);
  // Doubles as the test for a server: if nobody answers, notifications are given up here, before
  // anything is sent.
  GVariant* reply = g_dbus_connection_call_sync(connection, Service, ObjectPath, Service, "GetCapabilities", nullptr,
                                                G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, CallTimeoutMs,
                                                nullptr, &error);
  if (!reply) {
    unavailable(TakeError(error));
    return;
  }
  GVariantIter* capabilities = nullptr;
  g_variant_get(reply, "(as)", &capabilities);
  const gchar* capability = nullptr;
  // "&s" lends a pointer into reply, so reply is released only after the loop.
  while (g_variant_iter_next(capabilities, "&s", &capability)) {
    const std::string name = capability;
    FBus->Actions = FBus->Actions || name == "actions";
    FBus->Body = FBus->Body || name == "body";
    FBus->Markup = FBus->Markup || name == "body-markup";
  }
  g_variant_iter_free(capabilities);
  g_variant_unref(reply);
  // Signals are dispatched to the context that is the thread's default at subscription.
  g_main_context_push_thread_default(FBus->Context.get());
  // Done before the first Send, so a click or a close right after it is not missed. No signal name
  // is given, so OnSignal receives each of the server's signals and sorts them itself. The raw
  // pointer stays good because ~TBus unsubscribes.
  FBus->Subscription = g_dbus_connection_signal_subscribe(connection, nullptr, Service, nullptr, ObjectPath, nullptr,
                                                          G_DBUS_SIGNAL_FLAGS_NONE, TBus::OnSignal, FBus.get(), nullptr);
  g_main_context_pop_thread_default(FBus->Context.get());
  if (!Send(ProgressNotification({}, total, 0), 0, {})) return;
  FUpdater = std::thread([this] { Update(); });
}

TNotifications::~TNotifications() { StopUpdates(); }

// Only stores the newest counts and wakes the updater, so a worker does not wait for the bus.
// Counts that arrive between two updates overwrite each other.
void TNotifications::Changed(const TRunCounts& counts) {
  {
    const std::lock_guard lock(FLock);
    FCounts = counts;
    FChanged = true;
  }
  FWake.notify_one();
}

// Keeps the first few failures only; the total comes from the counts.
void TNotifications::Failed(const std::string& path, const std::string& message) {
  const std::lock_guard lock(FLock);
  if (FFailures.size() < FailuresShown) FFailures.emplace_back(path, message);
}

// Can be called twice, as happens when the destructor follows Finish: the second call finds
// nothing to join. FStop is set under the lock so that the updater cannot miss it between its test
// and its wait. The lock is released before the join because the updater needs it to end.
void TNotifications::StopUpdates() {
  {
    const std::lock_guard lock(FLock);
    FStop = true;
  }
  FWake.notify_all();
  if (FUpdater.joinable()) FUpdater.join();
}

// Body of the updater thread. It sleeps until something changes, waits out the interval, then
// sends the latest counts. A stop ends it even with a change still unsent; Finish replaces the
// progress with the result anyway.
void TNotifications::Update() {
  std::unique_lock lock(FLock);
  auto last = std::chrono::steady_clock::now();
  for (;;) {
    FWake.wait(lock, [&] { return FStop || FChanged; });
    // The rest of the interval gathers further changes into one update.
    if (FWake.wait_until(lock, last + UpdateInterval, [&] { return FStop; })) return;
    // Cleared before the lock is released, so a change that arrives during Send sets it again and
    // leads to another update.
    FChanged = false;
    const TRunCounts counts = FCounts;
    // Send may block until its timeout; holding the lock meanwhile would stall the workers in
    // Changed and Failed.
    lock.unlock();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
    // Multiplies before dividing, or whole numbers would give 0 until the end: 37 of 200 is 3700 /
    // 200, shown as 18. A total of zero counts as complete.
    const int value = FTotal ? static_cast<int>(counts.Ended() * 100 / FTotal) : 100;
    Send(ProgressNotification(counts, FTotal, seconds), value, {});
    // Taken after the call, so a slow server still gets a full interval of rest between updates.
    last = std::chrono::steady_clock::now();
    lock.lock();
  }
}

// Shows the notification or replaces the one already there. A negative value leaves out the
// progress bar, an empty action the buttons. FBus must not be null. It is used without a lock,
// which holds because the constructor sends before the updater starts and Finish after it has been
// joined.
bool TNotifications::Send(const TNotificationText& text, int value, const std::string& action) {
  if (FBus->Lost) return false;
  GVariantBuilder actions;
  // The array alternates key and label. It stays empty, but is still sent, when there is no action
  // or the server offers none.
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  if (!action.empty() && FBus->Actions) {
    const std::string label = ValidUtf8(action);
    // "default" is what a click on the notification itself does.
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", label.c_str());
    g_variant_builder_add(&actions, "s", "open-folder");
    g_variant_builder_add(&actions, "s", label.c_str());
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(AppIcon));
  // No server lists the progress value among its capabilities; those that draw it read
  // the hint, and the others ignore it, as they must any hint they do not know.
  if (value >= 0) g_variant_builder_add(&hints, "{sv}", "value", g_variant_new_int32(value));
  // The order matters: the bytes are made valid first, since escaping expects UTF-8. The summary
  // is not escaped, as only the body may hold markup.
  std::string body = FBus->Body ? ValidUtf8(text.Body) : std::string();
  if (FBus->Markup) body = EscapeMarkup(body);
  const std::string summary = ValidUtf8(text.Summary);
  GError* error = nullptr;
  // The message takes over both builders, so they are not freed here. The final -1 leaves it to
  // the server how long the notification stays.
  GVariant* reply = g_dbus_connection_call_sync(
      FBus->Connection.get(), Service, ObjectPath, Service, "Notify",
      g_variant_new("(susssasa{sv}i)", AppName, FBus->Id, AppIcon, summary.c_str(), body.c_str(), &actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, CallTimeoutMs, nullptr, &error);
  if (!reply) {
    // Told once; the run goes on without notifications.
    std::fprintf(FErr, "quorvel-batch: %s\n", Format(_("no desktop notifications: %s"), TakeError(error).c_str()).c_str());
    FBus->Lost = true;
    return false;
  }
  // The reply is the notification's number, kept for the next replacement and for matching
  // signals.
  g_variant_get(reply, "(u)", &FBus->Id);
  g_variant_unref(reply);
  return true;
}

// Shows the result, then waits a limited time for a click. FFailures is read without the lock, so
// the workers must be done calling Failed by now.
void TNotifications::Finish(const TRunCounts& counts, bool interrupted, size_t notStarted, const std::string& folder) {
  StopUpdates();
  if (!FBus || FBus->Lost) return;
  // After failures the first failed file's folder is offered, otherwise the folder passed in; if
  // that is empty there is no button and no wait.
  const std::string open = FFailures.empty() ? folder : FolderOf(FFailures.front().first);
  const std::string label = FFailures.empty() ? _("Open the folder") : _("Open the failed file's folder");
  if (!Send(ResultNotification(counts, interrupted, notStarted, FFailures), -1, open.empty() ? "" : label)) return;
  // Without buttons no click can arrive, so waiting would only delay the program's end.
  if (!FBus->Actions || open.empty()) return;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(WaitForActionSeconds);
  // Ends at a click, when the notification is closed, on a waiting interrupt or when time is up.
  // The inner loop handles the signals that have arrived without blocking, and the short sleep
  // lets the other conditions be tested about 20 times a second.
  while (FBus->Invoked.empty() && !FBus->Closed && !InterruptPending() && std::chrono::steady_clock::now() < end) {
    while (g_main_context_iteration(FBus->Context.get(), FALSE)) {
    }
    if (!FBus->Invoked.empty() || FBus->Closed) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Tests for the click and not for the end of the wait, so a click followed at once by a close
  // still opens the folder. Both keys lead to the same place, so which one was invoked does not
  // matter.
  if (FBus->Invoked.empty()) return;
  // Going through GFile makes a relative folder such as "." absolute and escapes characters a URI
  // cannot hold, such as a blank.
  GFile* file = g_file_new_for_path(open.c_str());
  gchar* uri = g_file_get_uri(file);
  g_object_unref(file);
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
    std::fprintf(FErr, "quorvel-batch: %s\n",
                 Format(_("cannot open \"%s\": %s"), open.c_str(), TakeError(error).c_str()).c_str());
  }
  g_free(uri);
}
