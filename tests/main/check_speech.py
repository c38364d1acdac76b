#!/usr/bin/python3
"""Runs the screen reader orca beside the program's windows and checks what it says.

It starts its own X server (Xvfb), window manager (openbox), session bus and orca, with a speech
server that only writes down what it is given (no sound card is needed), and reads orca's speech
from orca's debug log ("SPEECH OUTPUT: '...'" lines). The driver shows each window; keys are typed
into it through the X server, as a person's keyboard would.

Usage: check_speech.py DRIVER
Exit 0 when everything expected was spoken, 1 when something was not, 77 when orca or the X
server cannot run on this machine (it says why). It never passes without having heard speech."""

import http.client
import json
import os
import re
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import time

SKIP = 77

# A speech server for orca that plays nothing and writes down each utterance orca hands it, at
# once, in the debug log's form (orca's own debug file is written in blocks, long after the words).
# speech-dispatcher would wait for an audio device that a test machine lacks.
SILENT_SPEECH = '''
import os

from orca import speechserver

_log = open(os.environ["ZORV_SPEECH_LOG"], "a", buffering=1, encoding="utf-8")


def _write(text):
    if text:
        _log.write("SPEECH OUTPUT: '%s'\\n" % str(text).replace("\\n", " "))


class SpeechServer(speechserver.SpeechServer):
    _server = None

    @staticmethod
    def getFactoryName():
        return "silent"

    @staticmethod
    def getSpeechServers():
        return [SpeechServer.getSpeechServer()]

    @staticmethod
    def getSpeechServer(info=None):
        if SpeechServer._server is None:
            SpeechServer._server = SpeechServer()
        return SpeechServer._server

    @staticmethod
    def shutdownActiveServers():
        pass

    def getInfo(self):
        return ["silent", "silent"]

    def getVoiceFamilies(self):
        return []

    def speak(self, text=None, acss=None, interrupt=True):
        _write(text)

    def speakCharacter(self, character, acss=None):
        _write(character)

    def speakKeyEvent(self, event, acss=None):
        _write(getattr(event, "event_string", ""))

    def sayAll(self, utteranceIterator, progressCallback):
        for context, acss in utteranceIterator:
            _write(context.utterance)
'''


def skip(reason):
    print(f"SKIP: {reason}")
    sys.exit(SKIP)


def other_orcas():
    found = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"], capture_output=True, text=True)
    return found.stdout.split()


def free_display():
    for number in range(140, 240):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
            return number
    return None


class Session:
    """The X server, window manager, session bus and orca, ended in reverse order."""

    def __init__(self, work):
        self.work = work
        self.processes = []
        self.environment = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "SESSION_MANAGER"):
            self.environment.pop(name, None)
        self.environment.update(HOME=work, XDG_RUNTIME_DIR=os.path.join(work, "run"),
                                XDG_CONFIG_HOME=os.path.join(work, "config"),
                                XDG_DATA_HOME=os.path.join(work, "data"),
                                XDG_CACHE_HOME=os.path.join(work, "cache"), NO_AT_BRIDGE="0",
                                GTK_A11Y="atspi", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        os.makedirs(self.environment["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)

    def start(self, arguments, log, **extra):
        process = subprocess.Popen(arguments, env=self.environment, stdout=open(log, "wb"),
                                   stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, start_new_session=True,
                                   **extra)
        self.processes.append(process)
        return process

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for process in reversed(self.processes):
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.wait()


class Speech:
    """What orca has said, read from its debug log as it grows."""

    LINE = re.compile(r"SPEECH OUTPUT: '(.*)'")

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.heard = []

    def read(self):
        try:
            with open(self.path, "rb") as log:
                log.seek(self.offset)
                data = log.read()
        except FileNotFoundError:
            return []
        end = data.rfind(b"\n")
        if end < 0:
            return []
        self.offset += end + 1
        new = []
        for line in data[: end + 1].decode("utf-8", "replace").splitlines():
            match = self.LINE.search(line)
            if match and match.group(1).strip():
                new.append(match.group(1))
        self.heard.extend(new)
        return new

    def since(self, mark):
        self.read()
        return self.heard[mark:]

    def mark(self):
        self.read()
        return len(self.heard)


def normalise(text):
    """Orca's words compared without the blanks and marks that only steer the reading direction."""
    text = re.sub("[\u200c-\u200f\u202a-\u202e\u2066-\u2069]", "", text)
    return " ".join(text.split())


class Check:
    def __init__(self, session, speech, driver):
        self.session = session
        self.speech = speech
        self.driver = driver
        self.failures = []
        self.passed = 0
        self.scores = {}
        self.tablet = None

    def key(self, *keys, pause=0.6):
        for key in keys:
            subprocess.run(["xdotool", "key", "--clearmodifiers", key], env=self.session.environment, check=False)
            time.sleep(pause)

    def show(self, window):
        self.driver.stdin.write(f"{window}\n".encode())
        self.driver.stdin.flush()
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            line = self.driver.stdout.readline().decode().strip()
            if not line:
                break
            if line.startswith("tablet\t"):
                _, port, code, root = line.split("\t")
                self.tablet = (int(port), code, root)
                continue
            if line.startswith("score\t"):
                _, scale, score = line.split("\t")
                self.scores[int(scale)] = score
                continue
            if line.startswith("shown "):
                if not line.endswith(" active"):
                    self.failures.append(f"{window}: the window did not become active ({line})")
                return
        self.failures.append(f"{window}: the driver did not show it")

    def expect(self, where, mark, wanted, seconds=4.0):
        """Every text in wanted must be in what orca said since mark (each within one utterance)."""
        deadline = time.monotonic() + seconds
        missing = list(wanted)
        while True:
            said = [normalise(s) for s in self.speech.since(mark)]
            missing = [w for w in wanted if not any(normalise(w) in s for s in said)]
            if not missing or time.monotonic() > deadline:
                break
            time.sleep(0.25)
        if missing:
            self.failures.append(f"{where}: orca did not say {missing}; it said {said}")
        else:
            self.passed += 1
        return not missing

    def expect_none(self, where, mark, unwanted):
        said = [normalise(s) for s in self.speech.since(mark)]
        found = [u for u in unwanted if any(u in s for s in said)]
        if found:
            self.failures.append(f"{where}: orca said {found}: {said}")
        else:
            self.passed += 1


MENU = ["ثبت نام آزمودني", "اجراي تست", "کليد گذاري", "نمايش کد آزمودني", "معرفي پرسشنامه", "ماشين حساب",
        "تنظيمات", "پاسخنامه", "درباره ما", "خروج"]
REGISTRATION = ["نام خانوادگي", "سن", "جنس", "گروه", "تحصيلات", "تاريخ", "ساعت", "کد آزمودني", "تاهل"]
OPTIONS = ["هرگز", "به ندرت", "گاهي اوقات", "هميشه"]


def run_checks(check, speech):
    # Main window: it opens on the first menu button, and each Tab names the next.
    mark = speech.mark()
    check.show("main")
    check.expect("main window opens", mark, [MENU[0]])
    for caption in MENU[1:]:
        mark = speech.mark()
        check.key("Tab")
        check.expect(f"main window, Tab to «{caption}»", mark, [caption], seconds=2.5)

    # Registration: the frame opens on the first-name box; Tab visits each of the frame's boxes,
    # and orca says each caption, and the value of a box that has one.
    mark = speech.mark()
    check.show("registration")
    check.expect("registration opens on the first name", mark, ["نام"])
    seen = speech.mark()
    for _ in range(len(REGISTRATION)):
        check.key("Tab", pause=0.5)
    said = " | ".join(normalise(s) for s in speech.since(seen))
    for caption in REGISTRATION:
        if caption in said:
            check.passed += 1
        else:
            check.failures.append(f"registration: Tab through the boxes never said «{caption}»: {said}")
    # The focus is on «تاهل» now: a value chosen with the arrow key is said with the caption.
    mark = speech.mark()
    check.key("Down")
    check.expect("registration, a choice in «تاهل»", mark, ["تاهل: مجرد"])
    mark = speech.mark()
    check.key("shift+Tab", "Tab")
    check.expect("registration, «تاهل» met again", mark, ["تاهل", "مجرد"])

    # Test window: it opens on Start; Enter starts, and each item is said with its number and text
    # as it appears; each answer typed as a digit is confirmed; Enter brings the next item.
    mark = speech.mark()
    check.show("test")
    check.expect("test window opens on Start", mark, ["شروع"])
    check.expect_none("test window: no caption begins with its colon", mark, [":نام", ": نام", ":کد"])
    for item, answer in ((1, 1), (2, 2), (3, 3)):
        mark = speech.mark()
        check.key("Return", pause=0.8)
        check.expect(f"test window, item {item} shown", mark, [f"سؤال {item}", ITEM_TEXTS[item - 1]])
        mark = speech.mark()
        check.key(str(answer), pause=0.8)
        check.expect(f"test window, item {item} answered with {answer}", mark,
                     [f"پاسخ سؤال {item}", OPTIONS[answer - 1]])

    # Chart: it opens on «چاپ نمودار»; Tab reads each scale's score and maximum, and the T-scores.
    mark = speech.mark()
    check.show("chart")
    check.expect("chart opens on its print button", mark, ["چاپ نمودار"])
    for _ in range(5):
        check.key("Tab", pause=0.6)
    said = " | ".join(normalise(s) for s in speech.since(mark))
    if len(check.scores) != 3:
        check.failures.append(f"chart: the driver showed no scores ({check.scores})")
        return
    expected_texts = []
    for scale, (caption, maximum, short, mean, sd) in enumerate(SCALES):
        raw = int(check.scores[scale])
        expected_texts.append(f"{caption}: {raw} از {maximum}")
        # The norms the driver gave fit the subject: T = 50 + 10 (raw - mean) / SD, rounded.
        expected_texts.append(f"{short}: {int(50 + 10 * (raw - mean) / sd + 0.5)}")
    for expected in expected_texts:
        if normalise(expected) in said:
            check.passed += 1
        else:
            check.failures.append(f"chart: orca never said «{expected}»: {said}")


    # Tablet window: as it opens orca reads its texts, the page's address among them, and its end
    # button with the one-time code, whose caption names it; an answer sent through the page's own
    # calls is announced while the focus stays where it is.
    mark = speech.mark()
    check.show("tablet")
    if not check.tablet:
        check.failures.append("tablet: the driver opened no session")
        return
    port, code, root = check.tablet
    check.expect("tablet window opens on its end button, with the code", mark,
                 ["پايان جلسه", f"کد يک بار مصرف: {code}"])
    check.expect("tablet window, the address read", mark, [f"نشاني صفحه تبلت: https://127.0.0.1:{port}/"])
    mark = speech.mark()
    try:
        token = tablet_call(port, root, "/api/code", {"code": code})["token"]
        tablet_call(port, root, "/api/answer", {"token": token, "item": 1, "answer": 2})
    except (OSError, KeyError, ValueError) as error:
        check.failures.append(f"tablet: the page's calls failed: {error}")
        return
    check.expect("tablet window, an answer from the tablet announced", mark, ["سؤال 1 از 30"])


def tablet_call(port, root, path, body):
    """One of the tablet page's calls, over TLS that trusts only the program's own root."""
    context = ssl.create_default_context(cafile=root)
    connection = http.client.HTTPSConnection("127.0.0.1", port, context=context, timeout=10)
    try:
        connection.request("POST", path, json.dumps(body), {"Content-Type": "application/json"})
        reply = connection.getresponse()
        text = reply.read()
        if reply.status != 200:
            raise ValueError(f"{path}: {reply.status} {text!r}")
        return json.loads(text)
    finally:
        connection.close()


ITEM_TEXTS = []
# Each scale: its caption on the chart, its maximum, its short name beside a T-score, and the mean
# and SD of the norm that the driver enters for its subject.
SCALES = [("رفتار پرخاشگرانه", 36, "رفتار", 20, 5), ("فکر پرخاشگرانه", 21, "فکر", 10, 4),
          ("احساس پرخاشگرانه", 33, "احساس", 15, 5)]


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    for tool in ("Xvfb", "orca", "xdotool", "dbus-daemon"):
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed")
    try:
        import gi  # noqa: F401  (orca's own bindings)

        gi.require_version("Atspi", "2.0")
    except (ImportError, ValueError) as error:
        skip(f"AT-SPI for Python is missing ({error})")

    # One orca per user on the whole machine: runs of this check from other build trees take turns.
    import fcntl
    turn = open(os.path.join(tempfile.gettempdir(), f"zorv-orca-{os.getuid()}.lock"), "w")
    fcntl.flock(turn, fcntl.LOCK_EX)
    work = tempfile.mkdtemp(prefix="zorv-speech-")
    session = Session(work)
    try:
        return run(session, work)
    finally:
        session.stop()
        if os.environ.get("ZORV_KEEP_SPEECH_LOG"):
            print(f"logs kept in {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


def run(session, work):
    display = free_display()
    if display is None:
        skip("no free X display number")
    session.environment["DISPLAY"] = f":{display}"
    xvfb = session.start(["Xvfb", f":{display}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                         os.path.join(work, "xvfb.log"))
    deadline = time.monotonic() + 10
    while not os.path.exists(f"/tmp/.X11-unix/X{display}"):
        if xvfb.poll() is not None or time.monotonic() > deadline:
            skip("Xvfb did not start")
        time.sleep(0.1)
    bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                         env=session.environment, capture_output=True, text=True)
    if bus.returncode != 0:
        skip(f"no session bus ({bus.stderr.strip()})")
    address, pid = bus.stdout.split("\n")[:2]
    session.environment["DBUS_SESSION_BUS_ADDRESS"] = address.strip()
    bus_pid = int(pid)
    try:
        if shutil.which("openbox"):
            session.start(["openbox"], os.path.join(work, "openbox.log"))
        # The accessibility bus and its registry, started the way a desktop session starts them.
        launcher = "/usr/libexec/at-spi-bus-launcher"
        if os.path.exists(launcher):
            session.start([launcher, "--launch-immediately"], os.path.join(work, "at-spi.log"))
        prefs = os.path.join(work, "orca")
        os.makedirs(prefs)
        with open(os.path.join(prefs, "user-settings.conf"), "w") as conf:
            json.dump({"general": {"speechServerFactory": "zorvsilentspeech", "speechServerInfo": None,
                                   "enableSpeech": True, "enableBraille": False, "enableSound": False,
                                   "firstStart": False, "orcaModifierKeys": ["Insert", "KP_Insert"]},
                       "keybindings": {}, "pronunciations": {}, "profiles": {
                           "default": {"profile": ["Default", "default"]}}}, conf)
        modules = os.path.join(work, "modules")
        os.makedirs(modules)
        with open(os.path.join(modules, "zorvsilentspeech.py"), "w") as module:
            module.write(SILENT_SPEECH)
        session.environment["PYTHONPATH"] = modules
        log = os.path.join(work, "speech.log")
        session.environment["ZORV_SPEECH_LOG"] = log
        # orca runs once per user on the whole machine: it refuses to start beside another one
        # (and --replace would end that one, perhaps a person's own screen reader).
        deadline = time.monotonic() + 15
        while other_orcas():
            if time.monotonic() > deadline:
                skip(f"another orca runs for this user (pids {other_orcas()})")
            time.sleep(0.5)
        orca = session.start(["orca", "-u", prefs, "--debug-file", os.path.join(work, "orca-debug.out")],
                             os.path.join(work, "orca.log"))
        speech = Speech(log)
        deadline = time.monotonic() + 30
        while not speech.mark():
            if orca.poll() is not None or time.monotonic() > deadline:
                print(open(os.path.join(work, "orca.log"), errors="replace").read()[-3000:])
                skip("orca did not start speaking (see its output above)")
            time.sleep(0.3)
        print(f"orca started; it said {speech.heard}")

        environment = dict(session.environment, QT_QPA_PLATFORM="xcb", QT_ACCESSIBILITY="1",
                           QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                           ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
        environment.pop("PYTHONPATH", None)
        driver = subprocess.Popen([sys.argv[1]], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=environment)
        try:
            line = driver.stdout.readline().decode().strip()
            while line.startswith("item\t"):
                ITEM_TEXTS.append(line.split("\t", 2)[2])
                line = driver.stdout.readline().decode().strip()
            if line != "ready":
                print(f"the driver did not start (it said {line!r}, exit {driver.poll()})")
                return 1
            check = Check(session, speech, driver)
            run_checks(check, speech)
            driver.stdin.write(b"quit\n")
            driver.stdin.flush()
        finally:
            try:
                driver.wait(15)
            except subprocess.TimeoutExpired:
                driver.kill()
        if os.environ.get("ZORV_SHOW_SPEECH"):
            print("\n".join(speech.heard))
        for failure in check.failures:
            print(f"FAIL: {failure}")
        heard_from_program = len(speech.heard)
        print(f"orca said {heard_from_program} things; {check.passed} checks passed, {len(check.failures)} failed")
        if check.passed == 0:
            print("nothing expected was heard")
            return 1
        return 1 if check.failures else 0
    finally:
        try:
            os.kill(bus_pid, signal.SIGTERM)
        except ProcessLookupError:
            pass


if __name__ == "__main__":
    sys.exit(main())
