#!/usr/bin/python3
"""Checks that the full-screen test holds against the window manager's shortcuts.

It starts its own X server (Xvfb, 1920x1080) and window manager (openbox, four desktops, with its
usual shortcuts), shows the test window full screen through the driver and types the window
manager's shortcuts through the X server: none may switch the desktop or the active window while
the test is shown. The examiner's key (Ctrl+Shift+Q) then ends the test, and the same shortcut
switches the desktop again.

Usage: check_fullscreen.py DRIVER
Exit 0 when the test held, 1 when a shortcut got through, 77 when the X server or the window
manager cannot run here (it says why)."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
# What openbox does with these, unless a window holds the keyboard: switch the desktop, send the
# window to another desktop, switch windows, close the window, open its menu, show the desktop.
SHORTCUTS = ["ctrl+alt+Right", "ctrl+alt+Down", "shift+alt+Right", "alt+Tab", "ctrl+alt+Tab", "alt+F4",
             "alt+space", "alt+Escape", "super+d", "super+F2"]


def skip(reason):
    print(f"SKIP: {reason}")
    sys.exit(SKIP)


def free_display():
    for number in range(240, 340):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
            return number
    return None


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    for tool in ("Xvfb", "openbox", "xdotool", "xprop"):
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed")
    display = free_display()
    if display is None:
        skip("no free X display number")
    work = tempfile.mkdtemp(prefix="zorv-fullscreen-")
    environment = dict(os.environ, DISPLAY=f":{display}", HOME=work, XDG_CONFIG_HOME=os.path.join(work, "config"),
                       XDG_RUNTIME_DIR=os.path.join(work, "run"))
    for name in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
        environment.pop(name, None)
    os.makedirs(environment["XDG_RUNTIME_DIR"], mode=0o700)
    processes = []

    def start(arguments, **extra):
        process = subprocess.Popen(arguments, env=environment, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True,
                                   **extra)
        processes.append(process)
        return process

    def desktop():
        result = subprocess.run(["xprop", "-root", "_NET_CURRENT_DESKTOP"], env=environment, capture_output=True,
                                text=True)
        return result.stdout.strip().rsplit(" ", 1)[-1]

    def active():
        result = subprocess.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"], env=environment, capture_output=True,
                                text=True)
        return result.stdout.strip().rsplit(" ", 1)[-1]

    def key(chord):
        subprocess.run(["xdotool", "key", "--clearmodifiers", chord], env=environment, check=False)
        time.sleep(0.7)

    try:
        xvfb = start(["Xvfb", f":{display}", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"])
        deadline = time.monotonic() + 10
        while not os.path.exists(f"/tmp/.X11-unix/X{display}"):
            if xvfb.poll() is not None or time.monotonic() > deadline:
                skip("Xvfb did not start")
            time.sleep(0.1)
        start(["openbox"])
        deadline = time.monotonic() + 10
        while desktop() != "0":
            if time.monotonic() > deadline:
                skip("openbox did not start")
            time.sleep(0.2)

        driver = subprocess.Popen([sys.argv[1]], env=dict(environment, QT_QPA_PLATFORM="xcb",
                                                           ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") +
                                                           ":detect_leaks=0"),
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, start_new_session=True)
        processes.append(driver)

        def say(command):
            driver.stdin.write(f"{command}\n".encode())
            driver.stdin.flush()
            while True:
                line = driver.stdout.readline().decode().strip()
                if not line or line.startswith("shown ") or line.startswith("unknown "):
                    return line

        line = driver.stdout.readline().decode().strip()
        while line.startswith("item\t"):
            line = driver.stdout.readline().decode().strip()
        if line != "ready":
            print(f"the driver did not start (it said {line!r})")
            return 1
        failures = []
        # The shortcut works on this desktop while no test is shown: else the checks below mean
        # nothing.
        if not say("main").endswith(" active"):
            failures.append("the main window did not become active")
        key("ctrl+alt+Right")
        if desktop() != "1":
            skip(f"openbox's Ctrl+Alt+Right does not switch desktops here (desktop {desktop()})")
        key("ctrl+alt+Left")
        if desktop() != "0":
            failures.append(f"Ctrl+Alt+Left did not come back to the first desktop ({desktop()})")

        shown = say("fullscreen")
        if not shown.endswith(" active"):
            failures.append(f"the full-screen test did not become active ({shown})")
        test_window = active()
        for chord in SHORTCUTS:
            key(chord)
            if desktop() != "0":
                failures.append(f"{chord} switched to desktop {desktop()} while the test was shown")
                key("ctrl+alt+Left")
                key("ctrl+alt+Left")
            if active() != test_window:
                failures.append(f"{chord} took the test window's place ({active()} for {test_window})")
        # A right click on the screen reaches no window manager menu: the test covers the screen
        # and holds the pointer.
        subprocess.run(["xdotool", "mousemove", "5", "5", "click", "3"], env=environment, check=False)
        time.sleep(0.7)
        if active() != test_window:
            failures.append("a right click took the test window's place")
        key("Escape")

        # The examiner's key ends the test (accounts are off: the key alone), and lets go.
        key("ctrl+shift+q")
        if driver.poll() is not None:
            failures.append(f"the driver ended (exit {driver.returncode})")
            for failure in failures:
                print(f"FAIL: {failure}")
            return 1
        shown = say("main")
        key("ctrl+alt+Right")
        if desktop() != "1":
            failures.append(f"after the examiner's key, Ctrl+Alt+Right still did not switch (desktop {desktop()})")
        driver.stdin.write(b"quit\n")
        driver.stdin.flush()
        for failure in failures:
            print(f"FAIL: {failure}")
        checks = 2 * len(SHORTCUTS) + 3
        print(f"{checks - len(failures)} passed, {len(failures)} failed")
        return 1 if failures else 0
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for process in reversed(processes):
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
