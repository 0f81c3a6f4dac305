#!/usr/bin/env python3
"""A stand-in for the desktop portal's global shortcuts, on the session bus.

It owns org.freedesktop.portal.Desktop and serves just enough of
org.freedesktop.portal.GlobalShortcuts: CreateSession and BindShortcuts
answer through Request objects named as the real portal names them, and
every binding is printed as one line

    bound start=F1 stop=F2 freeze=F3 pause=F9

(each shortcut id with its preferred trigger). A line "activate ID" on
standard input emits Activated for that id on the last session. It prints
"ready" once the name is owned, and ends when standard input closes.

Without --screencast it is a portal without org.freedesktop.portal.ScreenCast.
With --screencast NODE it serves that interface too: Start grants the
PipeWire node NODE (a producer of the test's own) and OpenPipeWireRemote
hands out a connection to the session's PipeWire. Options:

    --response N        Start answers with response N (0 granted, 1 the
                        user cancelled, 2 ended another way)
    --cursor-modes M    its AvailableCursorModes (default 7)

Each SelectSources is printed as "select cursor_mode=N".
"""
import argparse
import os
import socket
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PATH = "/org/freedesktop/portal/desktop"
IFACE = "org.freedesktop.portal.GlobalShortcuts"
SCREENCAST = "org.freedesktop.portal.ScreenCast"


def say(line):
    print(line, flush=True)


class Request(dbus.service.Object):
    pass


class Requests(dbus.service.Object):
    """The Request objects every method answers through."""

    def _answer(self, sender, token, results, response=0):
        path = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"), token)
        request = Request(self.bus, path)
        self.requests.append(request)

        def respond():
            msg = dbus.lowlevel.SignalMessage(path, "org.freedesktop.portal.Request", "Response")
            msg.append(dbus.UInt32(response), dbus.Dictionary(results, signature="sv"), signature="ua{sv}")
            self.bus.send_message(msg)
            return False

        GLib.timeout_add(20, respond)  # after the method's reply, as the real portal does
        return dbus.ObjectPath(path)


class ScreenCast(Requests):
    """org.freedesktop.portal.ScreenCast, when asked for."""

    def _cast_session(self, sender, token):
        return "/org/freedesktop/portal/desktop/session/%s/%s" % (sender[1:].replace(".", "_"), token)

    @dbus.service.method(SCREENCAST, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        self.cast_session = self._cast_session(sender, options.get("session_handle_token", "c"))
        return self._answer(sender, options["handle_token"], {"session_handle": dbus.String(self.cast_session)})

    @dbus.service.method(SCREENCAST, in_signature="oa{sv}", out_signature="o", sender_keyword="sender")
    def SelectSources(self, session, options, sender=None):
        say("select cursor_mode=%d" % int(options.get("cursor_mode", 0)))
        return self._answer(sender, options["handle_token"], {})

    @dbus.service.method(SCREENCAST, in_signature="osa{sv}", out_signature="o", sender_keyword="sender")
    def Start(self, session, parent_window, options, sender=None):
        if self.response != 0:
            return self._answer(sender, options["handle_token"], {}, self.response)
        streams = dbus.Array([dbus.Struct((dbus.UInt32(self.node), dbus.Dictionary({}, signature="sv")),
                                          signature="ua{sv}")], signature="(ua{sv})")
        return self._answer(sender, options["handle_token"],
                            {"streams": streams, "restore_token": dbus.String("fake-restore-token")})

    @dbus.service.method(SCREENCAST, in_signature="oa{sv}", out_signature="h")
    def OpenPipeWireRemote(self, session, options):
        remote = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        remote.connect(os.path.join(os.environ["XDG_RUNTIME_DIR"], "pipewire-0"))
        fd = dbus.types.UnixFd(remote)  # a copy of its own
        remote.close()
        return fd


class Portal(ScreenCast):
    def __init__(self, bus, screencast=None, response=0, cursor_modes=7):
        super().__init__(bus, PATH)
        self.bus = bus
        self.session = None
        self.cast_session = None
        self.requests = []
        self.node = screencast
        self.response = response
        self.cursor_modes = cursor_modes

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == IFACE and name == "version":
            return dbus.UInt32(1)
        if interface == SCREENCAST and self.node is not None and name in ("version", "AvailableCursorModes"):
            return dbus.UInt32(4 if name == "version" else self.cursor_modes)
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
    parser = argparse.ArgumentParser()
    parser.add_argument("--screencast", type=int, metavar="NODE")
    parser.add_argument("--response", type=int, default=0)
    parser.add_argument("--cursor-modes", type=int, default=7)
    args = parser.parse_args()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = Portal(bus, args.screencast, args.response, args.cursor_modes)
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
