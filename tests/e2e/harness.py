"""Drives the real kestrune.exe from outside, under Wine and Xvfb, as a user would.

- Driver: the client of driver.exe, the tests' hands inside Wine (one process
  per test module; its line protocol is described in driver.cpp).
- Program: one started kestrune.exe, seen through the driver.
- Screen: real key presses, clicks and drags with xdotool, and screenshots
  with ImageMagick, on the X window of the Wine virtual desktop.
- KestruneTestCase: the unittest base that ties them together.

The environment comes from scripts/wine-env.sh (WINEPREFIX, DISPLAY,
KESTRUNE_WINE_DESKTOP and what Wine needs) and from CTest (KESTRUNE_EXE,
KESTRUNE_DRIVER, KESTRUNE_ARTIFACTS).

Run as a program, `harness.py show ...` starts kestrune.exe, saves a
screenshot of its window and waits for the window to be closed (scripts/run.sh).
"""

import argparse
import collections
import os
import queue
import shutil
import subprocess
import sys
import threading
import time
import unittest

# Units by the names the window definition gives them; the driver finds
# each one's window from the definition itself.
SELECT_BUTTON = "按钮1"
HIDE_BUTTON = "按钮2"
RESTORE_BUTTON = "按钮3"
PATH_BOX = "编辑框1"
STATUS_BOX = "编辑框2"

# Answers of Program.focus() that are no unit.
FOCUS_MAIN_WINDOW = "(the start window)"
FOCUS_NONE = "(nothing)"
FOCUS_ELSEWHERE = "(another window)"
_FOCUS_WORDS = {"window": FOCUS_MAIN_WINDOW, "none": FOCUS_NONE, "elsewhere": FOCUS_ELSEWHERE}

# Hit-test codes (WM_NCHITTEST).
HTCAPTION = 2
HTMINBUTTON = 8
HTMAXBUTTON = 9
HTCLOSE = 20
HTHELP = 21

WS_EX_WINDOWEDGE = 0x00000100

ANSI = "gbk"  # the driver's code page under the tests: 936
POLL_SECONDS = 0.02

Rect = collections.namedtuple("Rect", "left top width height")
Box = collections.namedtuple("Box", "hwnd caption text icon buttons")


class DriverError(Exception):
    pass


class EnvironmentMissing(Exception):
    pass


def windows_path(path):
    """A Unix path as Wine's Z: drive shows it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wait_for(read, accept, timeout=10.0):
    """Polls read() until accept(value) holds or the time is up; returns the
    last value either way, for the caller to assert on."""
    deadline = time.monotonic() + timeout
    while True:
        value = read()
        if accept(value) or time.monotonic() >= deadline:
            return value
        time.sleep(POLL_SECONDS)


def _quote(arg):
    arg = str(arg)
    if arg == "" or any(c in arg for c in " \t"):
        if '"' in arg:
            raise ValueError(f"cannot pass {arg!r} to the driver")
        return f'"{arg}"'
    return arg


class Driver:
    """driver.exe running under Wine, one command at a time."""

    def __init__(self, driver_exe, log_path):
        self._log = open(log_path, "ab")
        self._proc = subprocess.Popen(
            ["wine", driver_exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self._log
        )
        self._lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self._current_pid = None

    def _read(self):
        for raw in self._proc.stdout:
            self._lines.put(raw)
        self._lines.put(None)

    def call(self, *args, timeout=30.0):
        line = " ".join(_quote(a) for a in args)
        try:
            self._proc.stdin.write(line.encode(ANSI) + b"\n")
            self._proc.stdin.flush()
        except BrokenPipeError:
            raise DriverError(f"{line}: the driver has ended (exit {self._proc.poll()})") from None
        try:
            raw = self._lines.get(timeout=timeout)
        except queue.Empty:
            raise DriverError(f"{line}: no answer within {timeout} s") from None
        if raw is None:
            raise DriverError(f"{line}: the driver has ended (exit {self._proc.poll()})")
        reply = raw.decode("ascii", "replace").rstrip("\r\n")
        if reply == "ok" or reply.startswith("ok "):
            return reply[3:].split()
        raise DriverError(f"{line}: {reply}")

    def use(self, pid):
        if self._current_pid != pid:
            self.call("use", pid)
            self._current_pid = pid

    def start(self, exe, args=(), cwd=None):
        reply = self.call("start", cwd or "-", exe, *args)
        self._current_pid = int(reply[0])
        return self._current_pid

    def corrupt_resource(self, src, dst, mode):
        reply = self.call("corrupt-resource", src, dst, mode)
        return int(reply[0]), int(reply[1])

    def kill_all(self):
        return int(self.call("kill-all")[0])

    def close(self):
        try:
            self.kill_all()
            self.call("quit", timeout=10)
            self._proc.wait(timeout=10)
        except (DriverError, subprocess.TimeoutExpired):
            self._proc.kill()
            self._proc.wait()
        self._log.close()


class Screen:
    """The X side: the Wine virtual desktop's window on the display."""

    def __init__(self, desktop_name=None):
        name = desktop_name or os.environ.get("KESTRUNE_WINE_DESKTOP")
        self._title = f"^{name} - Wine desktop$" if name else "Wine desktop"
        self._window = None

    def _xdotool(self, *args):
        result = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError(f"xdotool {' '.join(map(str, args))}: {result.stderr.strip()}")
        return result.stdout.strip()

    def window(self, timeout=20.0):
        """The desktop's X window, once it exists."""
        if self._window is None:
            found = wait_for(
                lambda: subprocess.run(
                    ["xdotool", "search", "--name", self._title], capture_output=True, text=True
                ).stdout.split(),
                bool,
                timeout,
            )
            if not found:
                raise RuntimeError(f"no X window named {self._title!r}")
            self._window = found[0]
        return self._window

    def focused_xwindow(self):
        result = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True)
        return int(result.stdout) if result.returncode == 0 and result.stdout.strip() else None

    def key(self, *keys):
        """Real key presses (XTEST) to whatever has the X keyboard focus, e.g.
        key("Tab"), key("shift+Escape"); Program.press() aims them."""
        self._xdotool("key", *keys)

    def move(self, x, y):
        """Moves the pointer to a point of the Windows desktop."""
        self._xdotool("mousemove", "--window", self.window(), "--sync", x, y)

    def click(self, x, y):
        self.move(x, y)
        self._xdotool("click", 1)

    def give_focus(self, xwindow):
        """Gives an X window the keyboard focus, as a window manager does
        when the user picks the window."""
        self._xdotool("windowfocus", "--sync", xwindow)

    def drag(self, x0, y0, x1, y1, steps=8):
        self.move(x0, y0)
        self._xdotool("mousedown", 1)
        for i in range(1, steps + 1):
            self.move(x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
        self._xdotool("mouseup", 1)

    def _grab(self, rect):
        geometry = f"{rect.width}x{rect.height}+{rect.left}+{rect.top}"
        return subprocess.run(
            ["import", "-window", self.window(), "-crop", geometry, "+repage", "-depth", "8", "rgb:-"],
            check=True,
            capture_output=True,
        ).stdout

    def screenshot(self, rect, path, timeout=10.0):
        """Saves the rectangle of the desktop as a PNG once two captures in a
        row agree, so that the picture is not caught halfway through painting."""
        os.makedirs(os.path.dirname(path), exist_ok=True)
        previous = None
        deadline = time.monotonic() + timeout
        while True:
            current = self._grab(rect)
            if current == previous or time.monotonic() >= deadline:
                break
            previous = current
            time.sleep(POLL_SECONDS)
        subprocess.run(
            ["convert", "-size", f"{rect.width}x{rect.height}", "-depth", "8", "rgb:-", path],
            input=current,
            check=True,
            capture_output=True,
        )
        return path


def pixel(png, x, y):
    """The (r, g, b) of one pixel of a screenshot."""
    out = subprocess.run(
        ["convert", png, "-depth", "8", "-format", f"%[fx:int(255*p{{{x},{y}}}.r)],%[fx:int(255*p{{{x},{y}}}.g)],%[fx:int(255*p{{{x},{y}}}.b)]", "info:"],
        check=True,
        capture_output=True,
        text=True,
    ).stdout
    return tuple(int(v) for v in out.split(","))


class Program:
    """One started kestrune.exe, seen from outside."""

    def __init__(self, driver, screen, pid):
        self.driver = driver
        self.screen = screen
        self.pid = pid
        self.hwnd = None
        self._cursors = {}  # unit -> the cursor the program shows over it
        self._pointer_on = None

    def call(self, *args, timeout=30.0):
        self.driver.use(self.pid)
        return self.driver.call(*args, timeout=timeout)

    # The start window and its units.

    def wait_window(self, timeout=60.0):
        self.hwnd = int(self.call("wait-window", int(timeout * 1000), timeout=timeout + 10)[0])
        return self.hwnd

    def wait_gone(self, timeout=20.0):
        self.call("wait-gone", int(timeout * 1000), timeout=timeout + 10)

    def rect(self):
        return Rect(*map(int, self.call("rect")))

    def client(self):
        """The client area in screen coordinates."""
        return Rect(*map(int, self.call("client-origin")))

    def text(self, unit):
        value = self.call("text", unit)[0]
        return b"" if value == "-" else bytes.fromhex(value)

    def visible(self, unit):
        return self.call("visible", unit)[0] == "1"

    def unit_rect(self, unit):
        """A unit's place and size in client coordinates."""
        return Rect(*map(int, self.call("unit-rect", unit)))

    def unit_class(self, unit):
        return self.call("class", unit)[0]

    def style(self, unit=None):
        return int(self.call("style", *([] if unit is None else [unit]))[0], 16)

    def exstyle(self, unit=None):
        return int(self.call("exstyle", *([] if unit is None else [unit]))[0], 16)

    def focus(self):
        """The name of the unit that has the focus, or one of FOCUS_*."""
        answer = self.call("focus")[0]
        return _FOCUS_WORDS.get(answer) or bytes.fromhex(answer).decode(ANSI)

    def is_foreground(self):
        return self.call("focus")[1] == "1"

    def wait_focus(self, unit, timeout=10.0):
        return wait_for(self.focus, lambda f: f == unit, timeout)

    def windows(self):
        """The process's top-level windows as (hwnd, class, visible)."""
        out = []
        for entry in self.call("windows"):
            hwnd, rest = entry.split(":", 1)
            cls, visible = rest.rsplit(":", 1)
            out.append((int(hwnd), cls, visible == "1"))
        return out

    def client_point(self, x, y):
        """A point of the client area in screen coordinates."""
        client = self.client()
        return client.left + x, client.top + y

    def unit_point(self, unit, dx=None, dy=None):
        """A screen point on a unit: its centre unless offsets are given."""
        client, r = self.client(), self.unit_rect(unit)
        return (
            client.left + r.left + (r.width // 2 if dx is None else dx),
            client.top + r.top + (r.height // 2 if dy is None else dy),
        )

    def caption_runs(self):
        """The hit-test codes along the middle of the caption, as (code, first x, last x)."""
        # The caption lies between the window's top edge and its client area.
        y = (self.rect().top + self.client().top) // 2
        runs = []
        for run in self.call("hit-row", y):
            code, first, last = map(int, run.split(":"))
            runs.append((code, first, last))
        return y, runs

    def caption_point(self, code):
        """The middle of the caption's widest stretch with the hit-test code."""
        y, runs = self.caption_runs()
        matching = [r for r in runs if r[0] == code]
        if not matching:
            raise AssertionError(f"no hit-test code {code} along the caption: {runs}")
        _, first, last = max(matching, key=lambda r: r[2] - r[1])
        return (first + last) // 2, y

    # Input from the user, and knowing when the program has taken it.

    def press(self, *keys, hwnd=None, timeout=10.0):
        """Real key presses for this program's start window, or for its
        top-level window hwnd (a message box, a dialog). Wine moves the X
        keyboard focus to the X window of the active window a little after
        activating it; keys pressed before that reach the window left behind."""
        xwindow = int(self.call("xwindow", *([] if hwnd is None else [hwnd]))[0])

        def focused():
            return wait_for(self.screen.focused_xwindow, lambda w: w == xwindow, timeout / 2) == xwindow

        if not focused():
            # Now and then Wine leaves the X focus behind altogether (seen with
            # a box that opened while another process's window still had it);
            # the user then picks the window, and this does so, once.
            self.screen.give_focus(xwindow)
            if not focused():
                raise AssertionError("the window never got the X keyboard focus")
        self.screen.key(*keys)

    def click_unit(self, unit):
        self.screen.click(*self.unit_point(unit))
        self._pointer_on = unit

    def learn_cursors(self):
        """Learns the cursors the program shows over the path box and over the
        Select button, for settle(). Clicks the path box, so it leaves the
        focus there."""
        self.click_unit(PATH_BOX)
        if self.wait_focus(PATH_BOX) != PATH_BOX:
            raise AssertionError("a click in the path box did not give it the focus")
        self._cursors[PATH_BOX] = self._cursor()
        self.screen.move(*self.unit_point(SELECT_BUTTON))
        self._pointer_on = SELECT_BUTTON
        over_button = wait_for(self._cursor, lambda c: c != self._cursors[PATH_BOX])
        if over_button == self._cursors[PATH_BOX]:
            raise AssertionError("the cursor over the Select button is the path box's")
        self._cursors[SELECT_BUTTON] = over_button

    def settle(self, timeout=10.0):
        """Returns once the program has handled every input sent before.

        Input reaches the program's thread in the order it was made. The
        pointer moves to the other of the path box and the Select button, and
        the desktop's cursor changes only when the program handles that move,
        so everything before it has been handled too."""
        if not self._cursors:
            raise RuntimeError("learn_cursors() first")
        target = SELECT_BUTTON if self._pointer_on == PATH_BOX else PATH_BOX
        self.screen.move(*self.unit_point(target))
        self._pointer_on = target
        expected = self._cursors[target]
        if wait_for(self._cursor, lambda c: c == expected, timeout) != expected:
            raise AssertionError("the program did not take the pointer's move")

    def _cursor(self):
        return int(self.call("cursor")[0])

    # Ends.

    def close(self):
        """Sends the window the close request (WM_CLOSE) as the system would."""
        self.call("close")

    def alive(self):
        return self.call("alive")[0] == "1"

    def wait_exit(self, timeout=20.0):
        """The process's full exit code, signed."""
        return int(self.call("wait-exit", int(timeout * 1000), timeout=timeout + 10)[0])

    def find_box(self, timeout=20.0):
        hwnd, caption, text, icon, buttons = self.call(
            "find-box", int(timeout * 1000), timeout=timeout + 10
        )
        decode = lambda h: b"" if h == "-" else bytes.fromhex(h)  # noqa: E731
        ids = [] if buttons == "-" else [int(b) for b in buttons.split(",")]
        return Box(int(hwnd), decode(caption), decode(text), icon, ids)

    def press_box(self, button_id):
        self.call("press-box", button_id)


def check_environment():
    """Wine runs only in the private prefix and display of scripts/wine-env.sh."""
    missing = [v for v in ("WINEPREFIX", "DISPLAY") if not os.environ.get(v)]
    if missing or not os.path.isdir(os.environ["WINEPREFIX"]):
        raise EnvironmentMissing(
            f"no test environment ({', '.join(missing) or 'WINEPREFIX'} missing): run scripts/test.sh, "
            "or first `. scripts/wine-env.sh && kestrune_env_start`"
        )


class Session:
    """What a test module shares: the driver, the screen and the paths."""

    def __init__(self):
        check_environment()
        self.exe = self._path("KESTRUNE_EXE")
        self.driver_exe = self._path("KESTRUNE_DRIVER")
        self.artifacts = os.environ.get("KESTRUNE_ARTIFACTS") or os.path.join(
            os.path.dirname(self.exe), "artifacts"
        )
        os.makedirs(self.artifacts, exist_ok=True)
        module = os.path.splitext(os.path.basename(sys.argv[0]))[0]
        self.driver = Driver(windows_path(self.driver_exe), os.path.join(self.artifacts, f"{module}.driver.log"))
        self.screen = Screen()

    @staticmethod
    def _path(variable):
        value = os.environ.get(variable)
        if not value or not os.path.exists(value):
            raise EnvironmentMissing(f"{variable} does not name a file: {value!r}")
        return value

    def close(self):
        self.driver.close()


_session = None


def session():
    global _session
    if _session is None:
        _session = Session()
    return _session


def close_session():
    global _session
    if _session is not None:
        _session.close()
        _session = None


class KestruneTestCase(unittest.TestCase):
    """Gives each test the module's driver and screen; whatever a test leaves
    running (it failed, then) is ended before the next one starts."""

    @classmethod
    def setUpClass(cls):
        cls.session = session()
        cls.driver = cls.session.driver
        cls.screen = cls.session.screen

    def setUp(self):
        self.addCleanup(self.driver.kill_all)

    def start(self, args=(), exe=None, cwd=None, wait=True):
        """Starts kestrune.exe (or a copy of it) and, unless told not to,
        waits for its start window."""
        pid = self.driver.start(windows_path(exe or self.session.exe), args, cwd)
        program = Program(self.driver, self.screen, pid)
        if wait:
            program.wait_window()
            self.screen.window()
        return program

    def artifact(self, name):
        return os.path.join(self.session.artifacts, name)

    def scratch_dir(self, name):
        """An empty folder under the artifacts, kept after the run for a look."""
        path = os.path.join(self.session.artifacts, "scratch", name)
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
        return path


def main():
    """unittest.main for a test module, with the session closed at the end."""
    try:
        unittest.main(verbosity=2)
    finally:
        close_session()


def _show(argv):
    parser = argparse.ArgumentParser(prog="harness.py show")
    parser.add_argument("--exe", required=True)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--screenshot", required=True)
    parser.add_argument("--wait-close", action="store_true", help="keep going until the window is closed")
    args = parser.parse_args(argv)
    log = os.path.splitext(args.screenshot)[0] + ".driver.log"
    os.makedirs(os.path.dirname(os.path.abspath(args.screenshot)), exist_ok=True)
    check_environment()
    driver = Driver(windows_path(args.driver), log)
    try:
        screen = Screen()
        program = Program(driver, screen, driver.start(windows_path(args.exe)))
        program.wait_window(timeout=60)
        screen.window()
        print(f"kestrune: window at {tuple(program.rect())}")
        print(f"kestrune: screenshot {screen.screenshot(program.rect(), os.path.abspath(args.screenshot))}")
        if args.wait_close:
            print("kestrune: running; close its window to end")
            while True:
                try:
                    code = program.wait_exit(timeout=3600)
                    break
                except DriverError as e:
                    if "timeout" not in str(e):
                        raise
        else:
            program.close()
            code = program.wait_exit()
        print(f"kestrune: exit code {code}")
        return 0 if code == 0 else 1
    finally:
        driver.close()


# Drops from a second program, and the dialogs a choice of folder opens.
# drag_source.exe (drag_source.cpp) is the other program: a window of its
# own from which it drags with real mouse input and a real DoDragDrop.

DROPEFFECT_NONE = 0
DROPEFFECT_COPY = 1
DROPEFFECT_MOVE = 2
DROPEFFECT_LINK = 4
E_FAIL = 0x80004005
DRAGDROP_S_DROP = 0x00040100
DRAGDROP_S_CANCEL = 0x00040101
IDOK = 1
IDCANCEL = 2

# What DoDragDrop told the source: its result and effect, the effect the
# target showed just before the release, and how often the target took data.
DragResult = collections.namedtuple("DragResult", "hresult effect feedback fetches")
BrowseDialog = collections.namedtuple("BrowseDialog", "hwnd owner texts")


class Drag:
    """One drag under way. It ends only once the target's Drop has returned,
    so after any message box that the drop opened has been closed."""

    def __init__(self, args):
        self._args = args
        self._proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def result(self, timeout=60.0):
        try:
            out, err = self._proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.close()
            raise DriverError(f"{' '.join(self._args[1:])}: no answer within {timeout} s") from None
        reply = out.decode("ascii", "replace").strip()
        if not reply.startswith("ok "):
            raise DriverError(f"{' '.join(self._args[1:])}: {reply or err.decode('utf-8', 'replace').strip()}")
        hresult, effect, feedback, fetches = reply[3:].split()
        return DragResult(int(hresult, 16), int(effect), int(feedback), int(fetches))

    def finished(self):
        return self._proc.poll() is not None

    def close(self):
        if self._proc.poll() is None:
            self._proc.kill()
            self._proc.communicate()


class DragSource:
    """drag_source.exe under Wine: drags onto a screen point, writes shortcuts."""

    def __init__(self, exe=None):
        exe = exe or os.environ.get("KESTRUNE_DRAG_SOURCE") or os.path.join(
            os.path.dirname(Session._path("KESTRUNE_DRIVER")), "drag_source.exe"
        )
        if not os.path.exists(exe):
            raise EnvironmentMissing(f"no drag source at {exe!r}")
        self._exe = windows_path(exe)

    def drag(self, to, files=(), text=None, keys=(), effects=("copy", "move", "link"), escape=False):
        """Starts a drag of Windows paths and/or a text to the screen point
        `to`, with Ctrl/Shift held as `keys` says; `escape` presses Escape
        there instead of letting go."""
        args = ["wine", self._exe, "drag", "--to", f"{to[0]},{to[1]}", "--effects", ",".join(effects) or "none"]
        for path in files:
            args += ["--file", path]
        if text is not None:
            args += ["--text", text]
        if keys:
            args += ["--keys", ",".join(keys)]
        if escape:
            args.append("--escape")
        return Drag(args)

    def make_link(self, lnk, target, arguments=None):
        """Writes the shortcut `lnk` (a Windows path) to `target` with Wine's shell."""
        args = ["wine", self._exe, "make-link", lnk, target] + ([arguments] if arguments is not None else [])
        result = subprocess.run(args, capture_output=True, timeout=60)
        reply = result.stdout.decode("ascii", "replace").strip()
        if reply != "ok":
            raise DriverError(f"make-link {lnk}: {reply or result.stderr.decode('utf-8', 'replace').strip()}")


def is_enabled(program):
    """Whether the start window takes input (a box or dialog disables it)."""
    return program.call("enabled")[0] == "1"


def find_browse(program, timeout=20.0):
    """The open folder-browse dialog: its handle, its owner and the texts of its
    static lines."""
    hwnd, owner, texts = program.call("find-browse", int(timeout * 1000), timeout=timeout + 10)
    decoded = [] if texts == "-" else [bytes.fromhex(t) for t in texts.split(",")]
    return BrowseDialog(int(hwnd), int(owner), decoded)


def browse_walk(program, path):
    """Opens the dialog's tree level by level down to a Windows path and
    selects it; gives the selected item's text."""
    return bytes.fromhex(program.call("browse-walk", path, timeout=90)[0])


def dialog_item_point(program, dialog, control_id):
    """The centre of a dialog's control on the screen, for a real click."""
    left, top, width, height = map(int, program.call("item-rect", dialog, control_id))
    return left + width // 2, top + height // 2


def wait_no_dialog(program, timeout=20.0):
    """Until the program shows no message box or dialog."""
    program.call("wait-no-dialog", int(timeout * 1000), timeout=timeout + 10)


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "show":
        sys.exit(_show(sys.argv[2:]))
    print("usage: harness.py show --exe ... --driver ... --screenshot ... [--wait-close]")
    sys.exit(2)
