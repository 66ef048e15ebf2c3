#!/usr/bin/python3
"""A status-icon host's watcher for the end-to-end runs (org.kde.StatusNotifierWatcher).

Owns org.kde.StatusNotifierWatcher on the session bus, says a host is registered, and keeps the
items that register. The run reads and uses the items through the test interface:
Item() returns, as JSON, the last registered item's status, icons, title and the visible entries
of its menu (read over com.canonical.dbusmenu), or {"registered": false}; Click(label) sends a
"clicked" event to the visible menu entry with that label and returns whether there was one.
Prints "ready" once the name is owned. Runs under Debian's Python 3 with python3-gi.
"""

import json

from gi.repository import Gio, GLib

import bus_service

NAME = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"
INTERFACE = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
  <interface name="org.orva.Test.StatusWatcher">
    <method name="Item"><arg type="s" direction="out"/></method>
    <method name="Click"><arg type="s" direction="in"/><arg type="b" direction="out"/></method>
  </interface>
</node>
"""
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    items = []  # (bus name, object path), in registration order

    def call(destination, path, interface, method, parameters, reply_type):
        return bus.call_sync(destination, path, interface, method, parameters,
                             GLib.VariantType.new(reply_type), Gio.DBusCallFlags.NONE, 5000,
                             None).unpack()

    def menu_entries(destination, menu_path):
        _, layout = call(destination, menu_path, MENU_INTERFACE, "GetLayout",
                         GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        entries = []
        for child in layout[2]:
            number, properties, _ = child
            if not properties.get("visible", True) or properties.get("type") == "separator":
                continue
            entries.append({"id": number, "label": properties.get("label", ""),
                            "enabled": properties.get("enabled", True)})
        return entries

    def item_state():
        if not items:
            return {"registered": False}
        destination, path = items[-1]
        properties = call(destination, path, "org.freedesktop.DBus.Properties", "GetAll",
                          GLib.Variant("(s)", (ITEM_INTERFACE,)), "(a{sv})")[0]
        state = {"registered": True, "id": properties.get("Id"), "title": properties.get("Title"),
                 "status": properties.get("Status"), "icon": properties.get("IconName"),
                 "attention_icon": properties.get("AttentionIconName"),
                 "icon_theme_path": properties.get("IconThemePath")}
        state["menu"] = menu_entries(destination, properties["Menu"])
        return state

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        try:
            if method == "RegisterStatusNotifierItem":
                service = parameters.unpack()[0]
                # Items name their object path (on the caller's connection) or their bus name.
                item = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
                items.append(item)
                connection.emit_signal(None, PATH, NAME, "StatusNotifierItemRegistered",
                                       GLib.Variant("(s)", (item[0] + item[1],)))
                invocation.return_value(None)
            elif method == "RegisterStatusNotifierHost":
                invocation.return_value(None)
            elif method == "Item":
                try:
                    state = item_state()
                except GLib.Error as error:
                    state = {"registered": True, "error": error.message}
                # ASCII only: the run reads the answer from gdbus's printed form.
                invocation.return_value(GLib.Variant("(s)", (json.dumps(state),)))
            elif method == "Click":
                label = parameters.unpack()[0]
                state = item_state()
                entry = next((e for e in state.get("menu", []) if e["label"] == label), None)
                if entry is not None:
                    destination, item_path = items[-1]
                    properties = call(destination, item_path, "org.freedesktop.DBus.Properties",
                                      "Get", GLib.Variant("(ss)", (ITEM_INTERFACE, "Menu")), "(v)")
                    call(destination, properties[0], MENU_INTERFACE, "Event",
                         GLib.Variant("(isvu)", (entry["id"], "clicked", GLib.Variant("s", ""), 0)),
                         "()")
                invocation.return_value(GLib.Variant("(b)", (entry is not None,)))
        except GLib.Error as error:
            invocation.return_dbus_error("org.orva.Test.Error", error.message)

    def on_get(connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", [d + p for d, p in items])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    bus_service.serve(bus, NAME, PATH, INTERFACE, on_call, on_get)


if __name__ == "__main__":
    main()
