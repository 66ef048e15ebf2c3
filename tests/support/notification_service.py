#!/usr/bin/python3
"""A desktop notification server and launcher-badge listener for the end-to-end runs.

Owns org.freedesktop.Notifications on the session bus (DBUS_SESSION_BUS_ADDRESS), answers its
methods, and writes one JSON object a line to --log for every Notify call and every
com.canonical.Unity.LauncherEntry Update signal it sees. The capabilities it lists are read from
--capabilities-file (one a line) at each GetCapabilities call, so a run can change them. A run
clicks a notification through the test interface's Click(u id, s token) method: the server then
sends ActivationToken (when the token is not empty) and ActionInvoked(id, "default"), as a
notification server does for a click. Prints "ready" once the name is owned. Runs under Debian's Python 3 with python3-gi.
"""

import argparse
import json

from gi.repository import Gio, GLib

import bus_service

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" name="app_name" direction="in"/>
      <arg type="u" name="replaces_id" direction="in"/>
      <arg type="s" name="app_icon" direction="in"/>
      <arg type="s" name="summary" direction="in"/>
      <arg type="s" name="body" direction="in"/>
      <arg type="as" name="actions" direction="in"/>
      <arg type="a{sv}" name="hints" direction="in"/>
      <arg type="i" name="expire_timeout" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
  <interface name="org.orva.Test.Notifications">
    <method name="Click"><arg type="u" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--log", required=True)
    parser.add_argument("--capabilities-file", required=True)
    args = parser.parse_args()
    log = open(args.log, "a", encoding="utf-8")
    next_id = [0]

    def record(entry):
        log.write(json.dumps(entry, ensure_ascii=False) + "\n")
        log.flush()

    def capabilities():
        with open(args.capabilities_file, encoding="utf-8") as f:
            return [line.strip() for line in f if line.strip()]

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        if method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (capabilities(),)))
        elif method == "Notify":
            app_name, replaces_id, icon, summary, body, actions, hints, timeout = parameters.unpack()
            next_id[0] += 1
            record({"call": "Notify", "app_name": app_name, "replaces_id": replaces_id,
                    "icon": icon, "summary": summary, "body": body, "actions": actions,
                    "hints": hints, "expire_timeout": timeout})
            invocation.return_value(GLib.Variant("(u)", (next_id[0],)))
        elif method == "CloseNotification":
            invocation.return_value(None)
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("orva-e2e", "orva", "1", "1.2")))
        elif method == "Click":
            notification, token = parameters.unpack()
            if token:
                connection.emit_signal(None, PATH, NAME, "ActivationToken",
                                       GLib.Variant("(us)", (notification, token)))
            connection.emit_signal(None, PATH, NAME, "ActionInvoked",
                                   GLib.Variant("(us)", (notification, "default")))
            invocation.return_value(None)

    def on_signal(connection, sender, path, interface, member, parameters):
        app_uri, properties = parameters.unpack()
        record({"signal": member, "path": path, "app_uri": app_uri, "properties": properties})

    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.signal_subscribe(None, "com.canonical.Unity.LauncherEntry", "Update", None, None,
                         Gio.DBusSignalFlags.NONE, on_signal)
    bus_service.serve(bus, NAME, PATH, INTERFACE, on_call)


if __name__ == "__main__":
    main()
