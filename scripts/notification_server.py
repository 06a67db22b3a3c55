#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""A desktop notification server for checks, on a private session bus of its own.

As a program: owns org.freedesktop.Notifications on the bus at DBUS_SESSION_BUS_ADDRESS
and writes each Notify call to LOG as one JSON line (app_name, replaces_id, id,
summary, body, actions, hints as plain values); with --answer, answers a notification
that offers actions with ActionInvoked(id, "default") or NotificationClosed(id, 2).

    notification_server.py LOG [--capabilities actions,body] [--answer invoke|close]

As a module: PrivateBus starts a dbus-daemon that activates no service, and
start_server() runs the program on it, ready once it owns the name."""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>
"""

# A bus of the session's kind that starts no service: a notification server installed
# on the machine must not answer in place of the one under test, or where none should.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class PrivateBus:
    """A dbus-daemon of its own; address is what DBUS_SESSION_BUS_ADDRESS takes."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="quorvel-bus-")
        config = os.path.join(self.folder, "bus.conf")
        with open(config, "w", encoding="utf-8") as out:
            out.write(BUS_CONFIG.format(folder=self.folder))
        self.process = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"],
                                        stdout=subprocess.PIPE, text=True)
        self.address = self.process.stdout.readline().strip()
        if not self.address:
            raise RuntimeError("dbus-daemon gave no address")

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        subprocess.run(["rm", "-rf", self.folder], check=False)


def start_server(address, log, capabilities=("actions", "body"), answer=None):
    """Runs the server on the bus at address; returns its process once it owns the name."""
    command = [sys.executable, os.path.abspath(__file__), log, "--capabilities", ",".join(capabilities)]
    if answer:
        command += ["--answer", answer]
    process = subprocess.Popen(command, env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address),
                               stdout=subprocess.PIPE, text=True)
    if process.stdout.readline().strip() != "ready":
        process.kill()
        raise RuntimeError("the notification server did not start")
    return process


def read_log(log):
    """The Notify calls logged so far, in order."""
    if not os.path.exists(log):
        return []
    with open(log, encoding="utf-8") as lines:
        return [json.loads(line) for line in lines if line.strip()]


def wait_for_log(log, probe, timeout=20):
    """Polls the log until probe(calls) holds; returns the calls (probe may not hold)."""
    end = time.monotonic() + timeout
    while True:
        calls = read_log(log)
        if probe(calls) or time.monotonic() > end:
            return calls
        time.sleep(0.1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("log")
    parser.add_argument("--capabilities", default="actions,body")
    parser.add_argument("--answer", choices=["invoke", "close"])
    options = parser.parse_args()

    from gi.repository import Gio, GLib

    capabilities = [name for name in options.capabilities.split(",") if name]
    state = {"next": 1}
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    loop = GLib.MainLoop()

    def emit(connection, signal, parameters):
        connection.emit_signal(None, PATH, NAME, signal, parameters)
        return False

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        if method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (capabilities,)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("test server", "quorvel", "1", "1.2")))
        elif method == "CloseNotification":
            invocation.return_value(None)
        elif method == "Notify":
            app, replaces, icon, summary, body, actions, hints, timeout = parameters.unpack()
            number = replaces or state["next"]
            if not replaces:
                state["next"] += 1
            with open(options.log, "a", encoding="utf-8") as out:
                out.write(json.dumps({"app_name": app, "replaces_id": replaces, "id": number, "icon": icon,
                                      "summary": summary, "body": body, "actions": actions, "hints": hints,
                                      "timeout": timeout}) + "\n")
            invocation.return_value(GLib.Variant("(u)", (number,)))
            if actions and options.answer == "invoke":
                GLib.timeout_add(100, emit, connection, "ActionInvoked", GLib.Variant("(us)", (number, actions[0])))
            elif actions and options.answer == "close":
                GLib.timeout_add(100, emit, connection, "NotificationClosed", GLib.Variant("(uu)", (number, 2)))

    def on_bus(connection, name):
        connection.register_object(PATH, node.interfaces[0], on_call, None, None)

    def on_name(connection, name):
        print("ready", flush=True)

    Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus, on_name, lambda *_: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
