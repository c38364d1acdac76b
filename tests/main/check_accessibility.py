#!/usr/bin/python3
"""Walks the accessibility tree that the screen reader sees (AT-SPI) of every window the driver
shows, and fails on a visible control without a name.

Run inside an X server and a session bus: check_accessibility.py DRIVER
Exit 0 when every control has a name, 1 when one has none, 77 when AT-SPI cannot start."""

import os
import subprocess
import sys
import time

SKIP = 77

try:
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
except (ImportError, ValueError) as error:
    print(f"AT-SPI for Python is missing ({error})")
    sys.exit(SKIP)

# What a person reaches and acts on; text and pictures that only show something are left out.
CONTROLS = {
    Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON, Atspi.Role.CHECK_BOX, Atspi.Role.RADIO_BUTTON,
    Atspi.Role.COMBO_BOX, Atspi.Role.TEXT, Atspi.Role.ENTRY, Atspi.Role.PASSWORD_TEXT,
    Atspi.Role.SPIN_BUTTON, Atspi.Role.SLIDER, Atspi.Role.TABLE, Atspi.Role.LIST, Atspi.Role.TREE,
    Atspi.Role.PAGE_TAB, Atspi.Role.MENU_ITEM, Atspi.Role.LINK,
}


def find_application(name, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for index in range(desktop.get_child_count()):
            application = desktop.get_child_at_index(index)
            if application is not None and application.get_name() == name:
                return application
        time.sleep(0.3)
    return None


def walk(node, path, problems, seen, depth=0):
    if node is None or depth > 40:
        return
    states = node.get_state_set()
    if not states.contains(Atspi.StateType.SHOWING):
        return
    role = node.get_role()
    name = (node.get_name() or "").strip()
    here = f"{path} > {node.get_role_name()}" + (f" '{name}'" if name else "")
    if role in CONTROLS:
        seen.append(here)
    if role in CONTROLS and not name:
        # A list inside a drop-down is named by the drop-down.
        parent = node.get_parent()
        if not (role == Atspi.Role.LIST and parent is not None and parent.get_role() == Atspi.Role.COMBO_BOX):
            problems.append(here)
    # The cells of a table or list are data, not controls.
    if role in (Atspi.Role.TABLE, Atspi.Role.LIST, Atspi.Role.TREE):
        return
    for index in range(node.get_child_count()):
        walk(node.get_child_at_index(index), here, problems, seen, depth + 1)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    environment = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                       QT_ACCESSIBILITY="1")
    driver = subprocess.Popen([sys.argv[1]], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=environment)
    try:
        line = driver.stdout.readline().decode().strip()
        if line != "ready":
            print(f"the driver did not start (it said {line!r}, exit {driver.poll()})")
            return 1
        application = find_application("zorv-accessibility-driver", 20)
        if application is None:
            print("AT-SPI shows no application of the driver: the accessibility bus did not start")
            return SKIP
        windows = {}
        for index in range(application.get_child_count()):
            window = application.get_child_at_index(index)
            description = window.get_description() or ""
            if description.startswith("window:"):
                windows[description[len("window:"):]] = window
        expected = int(os.environ.get("ZORV_EXPECTED_WINDOWS", "0"))
        print(f"{len(windows)} windows: {', '.join(sorted(windows))}")
        if expected and len(windows) != expected:
            print(f"expected {expected} windows")
            return 1
        problems = []
        seen = []
        for title, window in sorted(windows.items()):
            walk(window, title, problems, seen)
        print(f"{len(seen)} controls looked at")
        if os.environ.get("ZORV_LIST_CONTROLS"):
            print("\n".join(seen))
        for problem in problems:
            print(f"no name: {problem}")
        return 1 if problems else 0
    finally:
        if driver.stdin:
            driver.stdin.close()
        try:
            driver.wait(10)
        except subprocess.TimeoutExpired:
            driver.kill()


if __name__ == "__main__":
    sys.exit(main())
