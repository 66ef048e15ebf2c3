"""What the stand-in services of the end-to-end runs share: their interfaces exported on the
session bus, and their well-known name owned. Runs under Debian's Python 3 with python3-gi."""

import sys

from gi.repository import Gio, GLib


def serve(bus, name, path, xml, on_call, on_get=None):
    """Exports every interface of the introspection `xml` at `path` on `bus`, owns `name`, prints
    "ready" once it is owned, and runs until the name is lost."""
    node = Gio.DBusNodeInfo.new_for_xml(xml)
    for interface in node.interfaces:
        bus.register_object(path, interface, on_call, on_get, None)
    loop = GLib.MainLoop()

    def on_acquired(connection, owned):
        print("ready", flush=True)

    def on_lost(connection, lost):
        print("name lost", file=sys.stderr, flush=True)
        loop.quit()

    Gio.bus_own_name_on_connection(bus, name, Gio.BusNameOwnerFlags.NONE, on_acquired, on_lost)
    loop.run()
