#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Works the window by the keyboard on the accessibility bus, as a screen-reader user does: it takes every key
# first, as a screen reader does (the program then waits for it at each key), adds a file through Qt's own
# open dialog by typing its name and Return, and checks on the bus that the window is active again and that Tab
# moves the focus; 20 times in a row. The list is a table there, whose rows grow with each file added, each
# cell with its column's header and its spoken text, the entry added selected. The list's menu, opened from the
# keyboard, has the focus on its first command, and its opening is not told as the window's activation.
#   accessibility_bus_check.py FOLDER PID
import os
import subprocess
import sys
import threading
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402
import pyatspi  # noqa: E402

PROGRAM = "quorbel-data-file-creator"
ROUNDS = 20
WINDOW_TITLE = "Quorbel data file creator"
window_events = []  # (type, source's name) of every window: event, as they come


def fail(message):
    if os.environ.get("A11Y_SHOT"):
        subprocess.run(["import", "-window", "root", os.environ["A11Y_SHOT"]])
    print("FAIL: " + message, file=sys.stderr)
    sys.stdout.flush()
    os._exit(1)


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "80", *names], check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "60", text], check=True)


def program():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        child = desktop.getChildAtIndex(i)
        if child is not None and child.name == PROGRAM:
            return child
    return None


def focused_menu_command(app):
    """The focused command of an open popup menu of the program, by its name."""
    for frame in frames(app):
        if frame is None or frame.getRole() != pyatspi.ROLE_POPUP_MENU:
            continue
        for i in range(frame.childCount):
            item = frame.getChildAtIndex(i)
            item.clear_cache()
            if item.getState().contains(pyatspi.STATE_FOCUSED):
                return item.name
    return None


def frames(app):
    return [app.getChildAtIndex(i) for i in range(app.childCount)]


def main_window(app):
    for frame in frames(app):
        if frame is not None and frame.name == WINDOW_TITLE and frame.getRole() == pyatspi.ROLE_FRAME:
            return frame
    return None


def focused_in(obj, depth=0):
    """The object with the focused state, the list's current cell included."""
    if obj is None or depth > 6:
        return None
    obj.clear_cache()  # the state as the program tells it now, not as events left it
    if obj.getState().contains(pyatspi.STATE_FOCUSED):
        return obj
    for i in range(obj.childCount):
        found = focused_in(obj.getChildAtIndex(i), depth + 1)
        if found is not None:
            return found
    return None


def wait_for(what, test, seconds=20, shown=None):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            value = test()
        except Exception:  # an object that went away while it was looked at
            value = None
        if value:
            return value
        time.sleep(0.1)
    fail(f"no {what} within {seconds} s" + ("" if shown is None else f"; {shown()}"))


def active(window):
    window.clear_cache()
    return window.getState().contains(pyatspi.STATE_ACTIVE)


def dialog_open(app):
    return any(f is not None and f.getRole() == pyatspi.ROLE_DIALOG and f.childCount > 0 for f in frames(app))


def focused_name(window):
    """The focused control by its own name and role; a button returned to after a dialog says the list's
    state after its name ("Add. file01.bin, 1 of 1; ..."), which is left out."""
    obj = focused_in(window)
    return None if obj is None else f"{obj.name.split('. ')[0]} ({obj.getRoleName()})"


def find_list(obj, depth=0):
    if obj is None or depth > 6:
        return None
    if obj.name == "Files" and obj.getRole() == pyatspi.ROLE_TABLE:
        return obj
    for i in range(obj.childCount):
        found = find_list(obj.getChildAtIndex(i), depth + 1)
        if found is not None:
            return found
    return None


def spoken_size(size):
    return "1 byte" if size == 1 else f"{size} bytes"


def check_table(table_object, rows):
    """The list as a table of rows files: its size, its headers, and the last row's cells by their places."""
    table_object.clear_cache()
    table = table_object.queryTable()
    if (table.nRows, table.nColumns) != (rows, 3):
        fail(f"the list is a table of {table.nRows} rows and {table.nColumns} columns, not {rows} and 3")
    headers = [table.getColumnHeader(c).name for c in range(3)]
    if headers != ["Number", "File", "Size"]:
        fail(f"the list's column headers are {headers}")
    last = rows - 1
    cells = []
    for c in range(3):
        cell = table.getAccessibleAt(last, c)
        cell.clear_cache()
        index = cell.getIndexInParent()
        if (table.getRowAtIndex(index), table.getColumnAtIndex(index)) != (last, c):
            fail(f"the cell at row {last}, column {c} says it is at index {index}, row "
                 f"{table.getRowAtIndex(index)}, column {table.getColumnAtIndex(index)}")
        if cell.getRole() != pyatspi.ROLE_TABLE_CELL:
            fail(f"the cell at row {last}, column {c} is a {cell.getRoleName()}")
        cells.append(cell.name)
    expected = [str(rows), f"file{rows:02d}.bin", spoken_size(rows)]
    if cells[0] != expected[0] or not cells[1].endswith("/" + expected[1]) or cells[2] != expected[2]:
        fail(f"the last row says {cells}, not {expected}")
    selected = [r for r in range(rows) if table.isRowSelected(r)]
    if selected != [last]:
        fail(f"the selected rows are {selected}, not the one added, {last}")


def check_menu(app, window):
    """Shift+F10 in the list opens its menu on its first command, without the window being told active again."""
    keys("shift+Tab", "shift+Tab")
    wait_for("focus in the list", lambda: focused_name(window) == "Files (table)",
             shown=lambda: f"the focus is on {focused_name(window)}")
    told_before = len(window_events)
    keys("shift+F10")
    wait_for("the menu's first command focused", lambda: focused_menu_command(app) == "Save list as…")
    # The keyboard is in the menu: the window is not the active one, and was not told so.
    window.clear_cache()
    activations = [e for e in window_events[told_before:] if e == ("window:activate", WINDOW_TITLE)]
    if window.getState().contains(pyatspi.STATE_ACTIVE) or activations:
        fail(f"with the menu open the window is active; told: {window_events[told_before:]}")
    keys("Escape")
    wait_for("focus back in the list", lambda: focused_name(window) == "Files (table)")


def walk(folder, pid):
    try:
        walk_rounds(folder, pid)
    except Exception as error:  # noqa: BLE001 - any failure of the walk fails the test, with its reason
        fail(f"the walk broke off: {error!r}")


def walk_rounds(folder, pid):
    app = wait_for("program on the accessibility bus", program)
    window = wait_for("window on the accessibility bus", lambda: main_window(app))
    wait_for("active window at start", lambda: active(window))
    table = wait_for("the list as a table on the accessibility bus", lambda: find_list(window))
    table_size = table.queryTable()
    if (table_size.nRows, table_size.nColumns) != (0, 3):
        fail(f"the empty list is a table of {table_size.nRows} rows and {table_size.nColumns} columns")
    # The list has the focus at start; Tab passes the unavailable Delete and reaches Add.
    keys("Tab")
    wait_for("focus on Add", lambda: focused_name(window) == "Add (push button)")
    for round_number in range(1, ROUNDS + 1):
        name = f"file{round_number:02d}.bin"
        with open(os.path.join(folder, name), "wb") as out:
            out.write(b"x" * round_number)
        keys("space")
        wait_for(f"open dialog in round {round_number}", lambda: dialog_open(app))
        time.sleep(0.3)  # the dialog lists its folder before it completes names
        type_text(name)  # its name completion is showing while Return is pressed
        keys("Return")
        wait_for(f"dialog closed in round {round_number}", lambda: not dialog_open(app))
        wait_for(f"active window after the dialog in round {round_number}", lambda: active(window))
        check_table(table, round_number)
        wait_for(f"focus back on Add in round {round_number}", lambda: focused_name(window) == "Add (push button)",
                 shown=lambda: f"the focus is on {focused_name(window)}")
        keys("Tab")
        wait_for(f"focus moved by Tab in round {round_number}",
                 lambda: focused_name(window) not in (None, "Add (push button)"),
                 shown=lambda: f"the focus is on {focused_name(window)}")
        keys("shift+Tab")
        wait_for(f"focus back on Add by Shift+Tab in round {round_number}",
                 lambda: focused_name(window) == "Add (push button)")
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            fail("the program ended")
    check_menu(app, window)
    print(f"after {ROUNDS} adds through the open dialog the window was active and Tab moved the focus each time; "
          f"the list was a table of one more row each time; its menu opened on its first command")
    sys.stdout.flush()
    os._exit(0)


def main():
    folder, pid = sys.argv[1], int(sys.argv[2])

    # Takes each key first, as a screen reader does, and lets it through.
    def on_key(event):
        return False

    pyatspi.Registry.registerKeystrokeListener(
        on_key, mask=pyatspi.allModifiers(), kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT),
        synchronous=True, preemptive=True)
    # Follows the window's events and asks their objects what they are, as a screen reader does before it
    # speaks: the program answers these questions between its own events.
    def on_event(event):
        if event.type.startswith("window:"):
            window_events.append((event.type, event.source.name if event.source is not None else None))
        try:
            source = event.source
            source.getRoleName()
            source.name  # noqa: B018
            source.getState()
        except Exception:  # noqa: BLE001 - the object may have gone meanwhile
            pass

    pyatspi.Registry.registerEventListener(on_event, "focus", "window", "object:state-changed",
                                           "object:children-changed", "object:property-change")
    threading.Thread(target=walk, args=(folder, pid), daemon=True).start()
    GLib.timeout_add_seconds(240, lambda: fail("the walk took longer than 240 s"))
    pyatspi.Registry.start()


if __name__ == "__main__":
    main()
