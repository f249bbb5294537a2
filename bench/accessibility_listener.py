#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Listens on the accessibility bus as a screen reader does: it registers for the object events a screen
# reader follows, and for each event asks the object that sent it for its role and name (and a value's
# object for its value), as a screen reader does before it speaks. Without a registered listener, Qt's
# bridge sends few events, so a benchmark with the bridge on needs one. On SIGTERM or SIGINT it prints how
# many events each program sent, by object role and event type, and which programs it saw on the bus.
#   accessibility_listener.py --ready FILE [--app NAME]
# FILE is written once the listener is registered; NAME is the program whose events are counted apart.
import argparse
import collections
import signal
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402
import pyatspi  # noqa: E402

EVENTS = (
    "object:property-change",
    "object:text-changed",
    "object:text-caret-moved",
    "object:value-changed",
    "object:state-changed",
    "object:children-changed",
    "object:visible-data-changed",
    "object:bounds-changed",
    "window",
    "focus",
)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ready", required=True)
    parser.add_argument("--app", default="")
    given = parser.parse_args()

    counts = collections.Counter()
    failed_queries = collections.Counter()
    seen_apps = set()

    def application_of(event):
        try:
            return event.host_application.name or "?"
        except Exception:  # the program may have gone
            return "?"

    def on_event(event):
        app = application_of(event)
        try:
            source = event.source
            role = source.getRoleName()
            source.name  # noqa: B018 - asked as a screen reader asks before it speaks
            if str(event.type).endswith("accessible-value"):
                source.queryValue().currentValue  # noqa: B018 - what a screen reader says of a bar
        except Exception:
            role = "?"
            failed_queries[app] += 1
        counts[(app, role, str(event.type))] += 1

    def look_at_desktop():
        try:
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                child = desktop.getChildAtIndex(i)
                if child is not None and child.name:
                    seen_apps.add(child.name)
        except Exception:
            pass
        return True

    def report_and_stop():
        look_at_desktop()
        print("accessibility listener: programs seen on the bus: " + (", ".join(sorted(seen_apps)) or "none"))
        if given.app:
            state = "registered" if given.app in seen_apps else "NOT registered"
            print(f"accessibility listener: {given.app} {state} on the accessibility bus")
        total = sum(counts.values())
        print(f"accessibility listener: {total} events")
        for (app, role, kind), n in sorted(counts.items(), key=lambda item: -item[1]):
            print(f"  {n:8d}  {app}  {role}  {kind}")
        for app, n in failed_queries.items():
            print(f"  {n:8d}  {app}  queries that failed")
        sys.stdout.flush()
        pyatspi.Registry.stop()
        return False

    pyatspi.Registry.registerEventListener(on_event, *EVENTS)
    GLib.timeout_add(500, look_at_desktop)
    for number in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_HIGH, number, report_and_stop)
    with open(given.ready, "w", encoding="utf-8") as ready:
        ready.write("ready\n")
    pyatspi.Registry.start()


if __name__ == "__main__":
    main()
