#!/usr/bin/env python3
"""A stand-in for the desktop portal's global shortcuts, on the session bus.

It owns org.freedesktop.portal.Desktop and serves just enough of
org.freedesktop.portal.GlobalShortcuts: CreateSession and BindShortcuts
answer through Request objects named as the real portal names them, and
every binding is printed as one line

    bound start=F1 stop=F2 freeze=F3 pause=F9

(each shortcut id with its preferred trigger). A line "activate ID" on
standard input emits Activated for that id on the last session. It prints
"ready" once the name is owned.
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PATH = "/org/freedesktop/portal/desktop"
IFACE = "org.freedesktop.portal.GlobalShortcuts"


def say(line):
    print(line, flush=True)


class Request(dbus.service.Object):
    pass


class Portal(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.bus = bus
        self.session = None
        self.requests = []

    def _answer(self, sender, token, results):
        path = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"), token)
        request = Request(self.bus, path)
        self.requests.append(request)

        def respond():
            msg = dbus.lowlevel.SignalMessage(path, "org.freedesktop.portal.Request", "Response")
            msg.append(dbus.UInt32(0), dbus.Dictionary(results, signature="sv"), signature="ua{sv}")
            self.bus.send_message(msg)
            return False

        GLib.timeout_add(20, respond)  # after the method's reply, as the real portal does
        return dbus.ObjectPath(path)

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == IFACE and name == "version":
            return dbus.UInt32(1)
        raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.InvalidArgs")

    @dbus.service.method(IFACE, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        self.session = "/org/freedesktop/portal/desktop/session/%s/%s" % (
            sender[1:].replace(".", "_"), options.get("session_handle_token", "s"))
        return self._answer(sender, options["handle_token"], {"session_handle": dbus.String(self.session)})

    @dbus.service.method(IFACE, in_signature="oa(sa{sv})sa{sv}", out_signature="o", sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent_window, options, sender=None):
        if str(session) != self.session:
            raise dbus.exceptions.DBusException("unknown session")
        say("bound " + " ".join("%s=%s" % (sid, props.get("preferred_trigger", "")) for sid, props in shortcuts))
        bound = dbus.Array([dbus.Struct((sid, props), signature="sa{sv}") for sid, props in shortcuts],
                           signature="(sa{sv})")
        return self._answer(sender, options["handle_token"], {"shortcuts": bound})

    @dbus.service.signal(IFACE, signature="osta{sv}")
    def Activated(self, session_handle, shortcut_id, timestamp, options):
        pass


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = Portal(bus)
    name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus, do_not_queue=True)

    def on_line(source, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        words = line.split()
        if len(words) == 2 and words[0] == "activate" and portal.session:
            portal.Activated(dbus.ObjectPath(portal.session), words[1], dbus.UInt64(0),
                             dbus.Dictionary({}, signature="sv"))
            say("activated " + words[1])
        return True

    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_line)
    say("ready")
    loop.run()
    del name


if __name__ == "__main__":
    main()
