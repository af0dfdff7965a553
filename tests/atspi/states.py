#!/usr/bin/env python3
"""The window's states as a screen reader reads them through AT-SPI.

Usage: states.py BUILD_DIR [scenario ...]. Each scenario starts the dashboard in a fresh demo
directory with the development node, drives it through AT-SPI actions alone, and checks what
AT-SPI reads: the window's title, the sync card's text, the buttons' names, the peers table.
Prints one line per check and exits non-zero when one fails.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import Gio, GLib

BUILD = os.path.abspath(sys.argv[1])
FAILED = []


def check(what, ok, seen=""):
    print(("ok    " if ok else "FAIL  ") + what + (f"  [{seen}]" if seen else ""), flush=True)
    if not ok:
        FAILED.append(what)


def wait_for(condition, timeout, step=0.05):
    """Polls condition until it is true or timeout seconds have passed; its last value."""
    end = time.monotonic() + timeout
    while True:
        try:
            value = condition()
        except Exception:  # the tree changes under a reader; ask again
            value = None
        if value or time.monotonic() >= end:
            return value
        time.sleep(step)


class Dashboard:
    def __init__(self, conf):
        self.dir = tempfile.mkdtemp(prefix="atspi-")
        for exe in ("vedivuzo.exe", "quarnel-cli.exe"):
            shutil.copy(os.path.join(BUILD, "devnode", exe), self.dir)
        # A port of its own, which the client is told as well.
        port = free_port()
        with open(os.path.join(self.dir, "quarnel.conf"), "w") as f:
            f.write(f"rpcport={port}\nclient_rpcport={port}\n{conf}")
        self.port = port
        # Its settings in its own folder, at their defaults, never the user's.
        # Qt's own file dialog, whatever desktop the check is run from: a desktop's theme
        # could bring a native one that is not in this program's tree.
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                   QT_QPA_PLATFORMTHEME="generic", XDG_CONFIG_HOME=os.path.join(self.dir, "config"))
        self.proc = subprocess.Popen([os.path.join(BUILD, "quarnel-node")], cwd=self.dir, env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.app = wait_for(self._find_app, 20, 0.2)
        if not self.app:
            raise RuntimeError("the dashboard did not reach the accessibility bus")
        self.frame = wait_for(lambda: self.app.getChildAtIndex(0), 10)

    def _find_app(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == self.proc.pid:
                return app
        return None

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
        # A node that ignores every request would outlive the dashboard by the shutdown
        # limit: what still runs in the demo directory is this scenario's own.
        for pid in os.listdir("/proc"):
            try:
                if pid.isdigit() and os.readlink(f"/proc/{pid}/cwd") == self.dir:
                    os.kill(int(pid), 9)
            except OSError:
                pass
        shutil.rmtree(self.dir, ignore_errors=True)

    def find(self, role, name=None, name_re=None, root=None):
        def match(a):
            if a is None or a.getRole() != role:
                return False
            if name is not None:
                return a.name == name
            if name_re is not None:
                return re.fullmatch(name_re, a.name or "") is not None
            return True
        return pyatspi.findDescendant(root or self.frame, match, True)

    def title(self):
        return self.frame.name

    def card_text(self, name):
        card = self.find(pyatspi.ROLE_PANEL, name)  # Qt gives a grouping the panel role
        return card.queryText().getText(0, -1)

    def button(self, name_re):
        return self.find(pyatspi.ROLE_PUSH_BUTTON, name_re=name_re)

    def press(self, name_re):
        self.button(name_re).queryAction().doAction(0)

    def table_rows(self):
        return self.find(pyatspi.ROLE_TABLE, "Peers").queryTable().nRows

    def console(self):
        return self.find(pyatspi.ROLE_TEXT, "Node console").queryText().getText(0, -1)

    def context_menu(self, widget, timeout=5):
        """Opens widget's context menu and returns it. Qt's widgets offer no action for that
        (the console's only one is SetFocus), so it is a right click in the widget's middle,
        sent through AT-SPI's own device events, as a reader routing the mouse there does.
        A popup is no child of the application in Qt's tree: a reader learns of it, as this
        does, from its showing event."""
        menus = []

        def shown(event):
            if (event.detail1 and event.source.getRole() == pyatspi.ROLE_POPUP_MENU and
                    event.source.get_process_id() == self.proc.pid):
                menus.append(event.source)

        pyatspi.Registry.registerEventListener(shown, "object:state-changed:showing")
        try:
            box = widget.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            x, y = box.x + box.width // 2, box.y + box.height // 2
            pyatspi.Registry.generateMouseEvent(x, y, "abs")
            pyatspi.Registry.generateMouseEvent(x, y, "b3c")
            context = GLib.MainContext.default()
            end = time.monotonic() + timeout
            while not menus and time.monotonic() < end:
                if not context.iteration(False):
                    time.sleep(0.01)
        finally:
            pyatspi.Registry.deregisterEventListener(shown, "object:state-changed:showing")
        return menus[0] if menus else None

    def start_and_wait(self, timeout=30):
        self.press(re.escape("+ Start Node"))
        return wait_for(lambda: self.title() == "Quarnel Node" and
                        self.card_text("Sync Status").startswith(("Synced", "Syncing")), timeout)


def act_unanswered(accessible, index=0):
    """Does accessible's action index without waiting for the answer. Qt answers an action
    once it has returned, and one that opens a modal dialog returns only when the dialog
    closes: waited for, the call would hold up the very steps that close it."""
    session = Gio.bus_get_sync(Gio.BusType.SESSION)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                None, GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, -1,
                                None).unpack()[0]
    bus = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
        Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    call = Gio.DBusMessage.new_method_call(accessible.app.bus_name, accessible.path,
                                           "org.a11y.atspi.Action", "DoAction")
    call.set_body(GLib.Variant("(i)", (index,)))
    call.set_flags(Gio.DBusMessageFlags.NO_REPLY_EXPECTED)
    bus.send_message(call, Gio.DBusSendMessageFlags.NONE)
    bus.flush_sync(None)
    bus.close_sync(None)


def free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


FAST = "catchup_seconds=1\nblock_interval=1\npeers=fixed\n"


def stopping():
    d = Dashboard(FAST + "term_delay=20\n")
    try:
        check("running before Stop", bool(d.start_and_wait()))
        d.press(re.escape("– Stop Node"))
        pressed = time.monotonic()
        time.sleep(max(0.0, 1.0 - (time.monotonic() - pressed)))
        check('1 s after Stop the sync card reads "Stopping…"',
              d.card_text("Sync Status") == "Stopping…", d.card_text("Sync Status"))
        check('1 s after Stop the title is "Quarnel Node — stopping"',
              d.title() == "Quarnel Node — stopping", d.title())
        check("1 s after Stop the table is empty", d.table_rows() == 0, str(d.table_rows()))
        shown = wait_for(lambda: d.button(r"◐ Stopping… 0:1\d"), 12)
        elapsed = time.monotonic() - pressed
        check('at 10 s Stop reads "◐ Stopping… 0:10"', shown is not None and
              shown.name == "◐ Stopping… 0:10", f"{shown.name if shown else None} at {elapsed:.1f} s")
        done = wait_for(lambda: "Daemon stopped cleanly." in d.console(), 30)
        check("the node ends cleanly", bool(done))
        check('then the title is "Quarnel Node"', d.title() == "Quarnel Node", d.title())
    finally:
        d.close()


def force(confirm=True):
    d = Dashboard(FAST + "ignore_stop=1\nignore_term=1\n")
    try:
        check("running before Stop", bool(d.start_and_wait()))
        d.press(re.escape("– Stop Node"))
        pressed = time.monotonic()
        offered = wait_for(lambda: d.button("Force stop"), 35, 0.2)
        check("Force stop is offered after 30 s", offered is not None and
              29.5 <= time.monotonic() - pressed <= 32, f"{time.monotonic() - pressed:.1f} s")
        d.press("Force stop")
        dialog = wait_for(lambda: d.find(pyatspi.ROLE_PUSH_BUTTON, "Keep waiting",
                                         root=d.app), 5)
        check("it asks first", dialog is not None)
        if not confirm:
            dialog.queryAction().doAction(0)
            time.sleep(2)  # what must not happen, given the time it would take
            check("refused, the stop goes on", d.title() == "Quarnel Node — stopping" and
                  "killed" not in d.console(), d.title())
            return
        kill = d.find(pyatspi.ROLE_PUSH_BUTTON, "Force stop", root=d.app.getChildAtIndex(
            d.app.childCount - 1)) or d.find(pyatspi.ROLE_PUSH_BUTTON, "Force stop", root=d.app)
        confirmed = time.monotonic()
        kill.queryAction().doAction(0)
        ended = wait_for(lambda: d.title() == "Quarnel Node" and
                         "killed by Force stop" in d.console(), 5)
        took = time.monotonic() - confirmed
        check("confirmed, the node has ended within 2 s, warning then report",
              bool(ended) and took <= 2, f"{took:.2f} s")
        lines = [l for l in d.console().splitlines() if l.strip()]
        check("the warning is the report's last line", lines and "killed by Force stop" in lines[-1],
              lines[-1] if lines else "")
    finally:
        d.close()


def refused():
    force(confirm=False)


def peers():
    d = Dashboard("catchup_seconds=1\npeers=simulated\n")
    try:
        check("running", bool(d.start_and_wait()))
        wait_for(lambda: d.card_text("Connected Peers") != "—", 15)
        end = time.monotonic() + 30
        reads = mismatches = 0
        counts = set()
        while time.monotonic() < end:
            try:
                card, rows, again = (d.card_text("Connected Peers"), d.table_rows(),
                                     d.card_text("Connected Peers"))
            except Exception:
                continue
            # Each read is a call of its own: a poll whose answer came between them is read
            # again, rather than counted as a disagreement the window never showed.
            if card != again:
                continue
            reads += 1
            counts.add(rows)
            if card != str(rows):
                mismatches += 1
            time.sleep(0.1)
        check("over 30 s the peers card equals the table's rows", mismatches == 0,
              f"{reads} reads, {mismatches} apart, counts {sorted(counts)}")
    finally:
        d.close()


def starting():
    d = Dashboard(FAST + "rpc_warmup=15\n")
    try:
        d.press(re.escape("+ Start Node"))
        pressed = time.monotonic()
        time.sleep(5)
        text = d.card_text("Sync Status")
        check('5 s after Start the sync card begins "Starting…"', text.startswith("Starting…"), text)
        check('5 s after Start the title is "Quarnel Node — starting"',
              d.title() == "Quarnel Node — starting", d.title())
        time.sleep(max(0.0, 20 - (time.monotonic() - pressed)))
        text = d.card_text("Sync Status")
        check('20 s after Start it reads "Synced" or "Syncing…"',
              text.startswith("Synced") or text.startswith("Syncing…"), text)
        check('20 s after Start the title is "Quarnel Node"', d.title() == "Quarnel Node", d.title())
    finally:
        d.close()


def progress():
    d = Dashboard("start_height=100000\nheaders_ahead=700000\ncatchup_seconds=36000\n"
                  "peers=fixed\n")
    try:
        check("running", bool(d.start_and_wait()))
        ok = 0
        for _ in range(3):
            shown = wait_for(lambda: re.match(r"Syncing… (\d+\.\d) %", d.card_text("Sync Status")), 10)
            answer = subprocess.run([os.path.join(d.dir, "quarnel-cli.exe"), "-datadir=.",
                                     "getblockchaininfo"], cwd=d.dir, capture_output=True, text=True)
            import json
            node = json.loads(answer.stdout)["verificationprogress"]
            tenths = int(node * 1000 + 1e-9) / 10
            if shown and abs(float(shown.group(1)) - tenths) <= 0.1:
                ok += 1
            print(f"      shown {shown.group(0) if shown else None}, node {node:.6f}", flush=True)
            time.sleep(2)
        check("the sync card's percent is the node's verificationprogress to one decimal", ok == 3)
    finally:
        d.close()


def save():
    # 2,000 lines at once, then not one more: the console holds its newest 500 and stays so.
    d = Dashboard("flood_lines=2000\npeers=fixed\n")
    try:
        # Until its first answer the dashboard may still add a line of its own.
        check("running", bool(d.start_and_wait()))
        last = "height=814000 "  # start_height 812000 + 2000
        reads = []

        def settled():
            reads.append(d.console())
            return len(reads) > 1 and reads[-1] == reads[-2] and last in reads[-1]
        wait_for(settled, 60, 0.5)
        shown = reads[-1].splitlines() if reads else []
        check("the flooded console holds 500 lines, the flood's last one the newest",
              len(shown) == 500 and last in shown[-1], f"{len(shown)} lines")
        console = d.find(pyatspi.ROLE_TEXT, "Node console")
        menu = d.context_menu(console)
        check("the console's context menu opens", menu is not None)
        item = d.find(pyatspi.ROLE_MENU_ITEM, "Save as…", root=menu)
        check('it offers "Save as…"', item is not None)
        act_unanswered(item)
        dialog = wait_for(lambda: d.find(pyatspi.ROLE_DIALOG, "Save console", root=d.app), 10)
        check('"Save as…" asks where, in "Save console"', dialog is not None)
        path = os.path.join(d.dir, "saved console.txt")
        field = d.find(pyatspi.ROLE_TEXT, "File name:", root=dialog)
        field.queryEditableText().setTextContents(path)
        d.find(pyatspi.ROLE_PUSH_BUTTON, "Save", root=dialog).queryAction().doAction(0)
        wait_for(lambda: os.path.exists(path) and
                 d.find(pyatspi.ROLE_DIALOG, "Save console", root=d.app) is None, 10)
        after = d.console()
        check("the console did not change over the save", after.splitlines() == shown)
        saved = []
        if os.path.exists(path):
            with open(path, encoding="utf-8", newline="") as f:
                saved = f.read().split("\n")
        # Each line ends in a line end, the last one too.
        check("the saved file ends in a line end", saved[-1:] == [""])
        saved = saved[:-1]
        check("the file holds 500 lines", len(saved) == 500, f"{len(saved)} lines")
        apart = [i for i, (a, b) in enumerate(zip(saved, shown)) if a != b]
        check("line for line what AT-SPI reads from the console",
              saved == shown, f"first apart: {apart[0]}" if apart else "")
    finally:
        d.close()


SCENARIOS = {"stopping": stopping, "force": force, "refused": refused, "peers": peers,
             "starting": starting, "progress": progress, "save": save}

if __name__ == "__main__":
    for name in sys.argv[2:] or list(SCENARIOS):
        print(f"== {name}", flush=True)
        try:
            SCENARIOS[name]()
        except Exception as e:  # a scenario that cannot run fails, the others still run
            check(f"{name} ran", False, repr(e))
    print("FAILED: " + "; ".join(FAILED) if FAILED else "all checks passed")
    sys.exit(1 if FAILED else 0)
