#!/usr/bin/env python3
"""Stand-ins for a desktop's session services, for tests on a private session bus:
   org.freedesktop.Notifications records every Notify call, org.kde.StatusNotifierWatcher
   records each item that registers and the labels of its menu. One JSON line per event
   goes to the record file.
     desktop_services.py RECORD [--no-watcher]"""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

record_path = sys.argv[1]


def record(entry):
    with open(record_path, "a", encoding="utf-8") as f:
        f.write(json.dumps(entry, ensure_ascii=False) + "\n")


class Notifications(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.next_id = 0

    @dbus.service.method("org.freedesktop.Notifications", in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        self.next_id += 1
        record({"notify": self.next_id, "app": str(app), "summary": str(summary), "body": str(body),
                "actions": [str(a) for a in actions]})
        return self.next_id

    @dbus.service.method("org.freedesktop.Notifications", out_signature="as")
    def GetCapabilities(self):
        return ["body", "actions"]

    @dbus.service.method("org.freedesktop.Notifications", out_signature="ssss")
    def GetServerInformation(self):
        return ("test", "ostrivo", "1", "1.2")

    @dbus.service.signal("org.freedesktop.Notifications", signature="us")
    def ActionInvoked(self, id, action):
        pass

    # For the test: a click on notification `id`, as a notification server reports it.
    @dbus.service.method("org.ostrivo.Test", in_signature="u")
    def Click(self, id):
        self.ActionInvoked(id, "default")


def menu_labels(layout):
    labels = []
    for child in layout[2]:
        props = child[1]
        if "label" in props:
            labels.append(str(props["label"]))
    return labels


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.items = []

    @dbus.service.method("org.kde.StatusNotifierWatcher", in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender):
        path = service if service.startswith("/") else "/StatusNotifierItem"
        name = sender if service.startswith("/") else service
        self.items.append(name + path)
        # Read the item after this call has returned: it answers from its own main loop.
        GLib.timeout_add(200, self.describe, str(name), str(path))

    def describe(self, name, path):
        try:
            item = self.bus.get_object(name, path)
            props = dbus.Interface(item, "org.freedesktop.DBus.Properties")
            menu_path = props.Get("org.kde.StatusNotifierItem", "Menu")
            entry = {"item": name + path,
                     "icon": str(props.Get("org.kde.StatusNotifierItem", "IconName")),
                     "title": str(props.Get("org.kde.StatusNotifierItem", "Title"))}
            menu = dbus.Interface(self.bus.get_object(name, menu_path), "com.canonical.dbusmenu")
            revision, layout = menu.GetLayout(0, -1, ["label"])
            entry["menu"] = menu_labels(layout)
            record(entry)
        except dbus.DBusException as e:
            record({"item": name + path, "error": str(e)})
        return False

    @dbus.service.method("org.kde.StatusNotifierWatcher", in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        return self.GetAll(interface)[prop]

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
                "IsStatusNotifierHostRegistered": True,
                "ProtocolVersion": dbus.Int32(0)}


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
keep = [dbus.service.BusName("org.freedesktop.Notifications", bus), Notifications(bus)]
if "--no-watcher" not in sys.argv:
    keep += [dbus.service.BusName("org.kde.StatusNotifierWatcher", bus), Watcher(bus)]
record({"ready": True})
GLib.MainLoop().run()
