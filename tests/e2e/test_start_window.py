"""The start window and the program's start and stop, seen from outside as a
user meets them: real keys and clicks on a 1024 x 768 Wine desktop."""

import os
import shutil

import harness
from harness import (
    HIDE_BUTTON,
    HTCAPTION,
    HTCLOSE,
    HTHELP,
    HTMAXBUTTON,
    HTMINBUTTON,
    PATH_BOX,
    RESTORE_BUTTON,
    SELECT_BUTTON,
    STATUS_BOX,
    WS_EX_WINDOWEDGE,
    KestruneTestCase,
    Rect,
    pixel,
    wait_for,
    windows_path,
)

# Code page 936 bytes, as the program holds its texts.
PLEASE_CHOOSE = bytes.fromhex("20c7ebcfc8d1a1d4f1cec4bcfebcd0a1ada1ad")  # " 请先选择文件夹……"
ERROR_CAPTION = bytes.fromhex("b4edcef3")  # "错误"
# "运行时出错!\r\n" "\r\n错误信息：" "载入窗口模板数据段出错!" "\r\n"
DEFINITION_ERROR_HEAD = bytes.fromhex(
    "d4cbd0d0cab1b3f6b4ed210d0a" "0d0ab4edcef3d0c5cfa2a3ba" "d4d8c8ebb4b0bfdac4a3b0e5cafdbeddb6ceb3f6b4ed21" "0d0a"
)

BOX_BACKGROUND = (239, 244, 229)

WS_CAPTION = 0x00C00000
WS_SYSMENU = 0x00080000
WS_CLIPCHILDREN = 0x02000000
WS_THICKFRAME = 0x00040000
WS_MINIMIZEBOX = 0x00020000
WS_MAXIMIZEBOX = 0x00010000

BUTTONS = (RESTORE_BUTTON, HIDE_BUTTON, SELECT_BUTTON)

# What the user sees first on a 1024 x 768 screen: the window centred,
# ((1024 - 271) / 2, (768 - 130) / 2), both boxes asking for a folder, and
# of the buttons only Select, which has the focus.
FIRST_VIEW = {
    "rect": Rect(376, 319, 271, 130),
    "texts": {PATH_BOX: PLEASE_CHOOSE, STATUS_BOX: PLEASE_CHOOSE},
    "visible": {RESTORE_BUTTON: False, HIDE_BUTTON: False, SELECT_BUTTON: True, PATH_BOX: True, STATUS_BOX: True},
    "focus": SELECT_BUTTON,
}


def first_view(k):
    return {
        "rect": k.rect(),
        "texts": {unit: k.text(unit) for unit in (PATH_BOX, STATUS_BOX)},
        "visible": {unit: k.visible(unit) for unit in FIRST_VIEW["visible"]},
        "focus": k.wait_focus(SELECT_BUTTON),
    }


class StartWindow(KestruneTestCase):
    def test_first_view(self):
        k = self.start()
        self.assertEqual(first_view(k), FIRST_VIEW)
        # The Restore button lies over the Hide button, never at its stored place.
        places = {unit: k.unit_rect(unit) for unit in (SELECT_BUTTON, HIDE_BUTTON, RESTORE_BUTTON, PATH_BOX, STATUS_BOX)}
        self.assertEqual(
            places,
            {
                SELECT_BUTTON: Rect(158, 13, 60, 25),
                HIDE_BUTTON: Rect(158, 48, 60, 25),
                RESTORE_BUTTON: Rect(158, 48, 60, 25),
                PATH_BOX: Rect(12, 13, 120, 25),
                STATUS_BOX: Rect(12, 48, 120, 25),
            },
        )
        style = k.style()
        for name, bit in (("WS_CAPTION", WS_CAPTION), ("WS_SYSMENU", WS_SYSMENU), ("WS_CLIPCHILDREN", WS_CLIPCHILDREN)):
            self.assertEqual(style & bit, bit, f"{name} missing from {style:#010x}")
        for name, bit in (
            ("WS_THICKFRAME", WS_THICKFRAME),
            ("WS_MINIMIZEBOX", WS_MINIMIZEBOX),
            ("WS_MAXIMIZEBOX", WS_MAXIMIZEBOX),
        ):
            self.assertEqual(style & bit, 0, f"{name} in {style:#010x}")
        # The system itself adds WS_EX_WINDOWEDGE to every captioned window.
        self.assertEqual(k.exstyle() & ~WS_EX_WINDOWEDGE, 0, f"extended style {k.exstyle():#010x}")
        # The caption has a close box and no other button to offer.
        _, runs = k.caption_runs()
        caption_buttons = {code for code, _, _ in runs} & {HTMINBUTTON, HTMAXBUTTON, HTCLOSE, HTHELP}
        self.assertEqual(caption_buttons, {HTCLOSE}, runs)

        # The boxes as painted: a line around the box's own background colour,
        # which fills the bands above and below the text.
        rect, client = k.rect(), k.client()
        shot = self.screen.screenshot(rect, self.artifact("start-window.png"))
        ox, oy = client.left - rect.left, client.top - rect.top
        window_background = pixel(shot, ox + 145, oy + 25)
        for unit in (PATH_BOX, STATUS_BOX):
            r = places[unit]
            x = ox + r.left + r.width // 2
            bands = [pixel(shot, x, oy + r.top + 1), pixel(shot, x, oy + r.top + r.height - 2)]
            self.assertEqual(bands, [BOX_BACKGROUND, BOX_BACKGROUND], f"unit {unit}")
            self.assertNotIn(pixel(shot, x, oy + r.top), (BOX_BACKGROUND, window_background), f"border of {unit}")

        k.close()
        self.assertEqual(k.wait_exit(), 0)


class Keyboard(KestruneTestCase):
    def test_tab_shift_tab_and_escape(self):
        k = self.start()
        self.assertEqual(k.wait_focus(SELECT_BUTTON), SELECT_BUTTON)
        k.learn_cursors()  # leaves the focus in the path box

        # The edit boxes are no tab stops: Tab and Shift+Tab from them go to
        # the tab cycle, where Select is alone.
        k.press("Tab")
        self.assertEqual(k.wait_focus(SELECT_BUTTON), SELECT_BUTTON, "Tab in the path box")
        k.click_unit(STATUS_BOX)
        self.assertEqual(k.wait_focus(STATUS_BOX), STATUS_BOX)
        k.press("shift+Tab")
        self.assertEqual(k.wait_focus(SELECT_BUTTON), SELECT_BUTTON, "Shift+Tab in the status box")

        for keys in ("Tab", "shift+Tab"):
            k.press(keys)
            k.settle()
            self.assertEqual(k.focus(), SELECT_BUTTON, f"{keys} with Select alone in the cycle")

        k.press("shift+Escape")
        k.settle()
        self.assertTrue(k.alive(), "Shift+Escape closed the window")
        self.assertEqual(k.rect(), FIRST_VIEW["rect"])

        k.press("Escape")
        self.assertEqual(k.wait_exit(), 0)


class Closing(KestruneTestCase):
    def _escape_after_typing(self, k):
        k.click_unit(PATH_BOX)
        self.assertEqual(k.wait_focus(PATH_BOX), PATH_BOX)
        k.press("a", "b", "BackSpace", "Escape")

    def test_every_way_of_closing_exits_with_0(self):
        ways = [
            ("Escape on the Select button", lambda k: k.press("Escape")),
            ("Escape in the path box right after typing", self._escape_after_typing),
            ("Alt+F4", lambda k: k.press("alt+F4")),
            ("the close box", lambda k: self.screen.click(*k.caption_point(HTCLOSE))),
        ]
        for name, close in ways:
            with self.subTest(name):
                k = self.start()
                self.assertEqual(k.wait_focus(SELECT_BUTTON), SELECT_BUTTON)
                close(k)
                self.assertEqual(k.wait_exit(), 0)


class Dragging(KestruneTestCase):
    def test_drags_on_caption_and_background_move_the_window_drags_on_units_do_not(self):
        k = self.start()
        k.learn_cursors()
        drags = [
            # (where the press lands, the point, does the window follow)
            ("caption", lambda: k.caption_point(HTCAPTION), True),
            ("the hidden Hide button's place", lambda: k.unit_point(HIDE_BUTTON), True),
            ("background between the boxes and the buttons", lambda: k.client_point(145, 25), True),
            ("status box", lambda: k.unit_point(STATUS_BOX), False),
        ]
        dx, dy = 40, 30
        for name, point, moves in drags:
            with self.subTest(name):
                before = k.rect()
                x, y = point()
                self.screen.drag(x, y, x + dx, y + dy)
                if moves:
                    expected = Rect(before.left + dx, before.top + dy, before.width, before.height)
                    self.assertEqual(wait_for(k.rect, lambda r: r == expected), expected)
                else:
                    k.settle()
                    self.assertEqual(k.rect(), before)
                dx, dy = -dx, -dy  # back and forth, to stay on the screen
        k.close()
        self.assertEqual(k.wait_exit(), 0)


class Starting(KestruneTestCase):
    def test_arguments_change_nothing(self):
        argument_lists = [
            ["/?", "-h", "C:\\"],
            ["--hide", "Z:\\tmp", "\u65b0 \u6587\u4ef6\u5939"],  # "新 文件夹", passed quoted
        ]
        for args in argument_lists:
            with self.subTest(args=args):
                k = self.start(args)
                self.assertEqual(first_view(k), FIRST_VIEW)
                k.press("Escape")
                self.assertEqual(k.wait_exit(), 0)

    def test_two_copies_run_independently(self):
        first = self.start()
        second = self.start()
        self.assertNotEqual(first.hwnd, second.hwnd)
        self.assertTrue(wait_for(second.is_foreground, bool), "the window shown last is not active")
        self.assertEqual(second.wait_focus(SELECT_BUTTON), SELECT_BUTTON)

        second.press("Escape")
        self.assertEqual(second.wait_exit(), 0)
        self.assertTrue(first.alive(), "closing one copy ended the other")
        self.assertTrue(first.visible(SELECT_BUTTON))

        self.screen.click(*first.caption_point(HTCAPTION))
        self.assertTrue(wait_for(first.is_foreground, bool), "the remaining window does not activate")
        self.assertEqual(first.wait_focus(SELECT_BUTTON), SELECT_BUTTON, "the focus did not come back")
        first.press("Escape")
        self.assertEqual(first.wait_exit(), 0)

    def test_copy_in_another_folder_started_from_elsewhere(self):
        folder = self.scratch_dir("\u526f\u672c \u76ee\u5f55")  # "副本 目录": GBK and a blank in the path
        copy = os.path.join(folder, "kestrune.exe")
        shutil.copyfile(self.session.exe, copy)
        k = self.start(exe=copy, cwd="C:\\windows")
        self.assertEqual(first_view(k), FIRST_VIEW)
        k.press("Escape")
        self.assertEqual(k.wait_exit(), 0)


class BrokenDefinition(KestruneTestCase):
    def test_unreadable_definition_shows_the_error_box_and_exits_with_minus_1(self):
        folder = self.scratch_dir("broken-definition")
        for mode in ("garbage", "truncated", "missing"):
            with self.subTest(mode):
                copy = os.path.join(folder, f"kestrune-{mode}.exe")
                self.driver.corrupt_resource(windows_path(self.session.exe), windows_path(copy), mode)
                k = self.start(exe=copy, wait=False)
                box = k.find_box()
                self.screen.screenshot(Rect(0, 0, 1024, 768), self.artifact(f"broken-definition-{mode}.png"))
                self.assertEqual(box.caption, ERROR_CAPTION)
                self.assertTrue(box.text.startswith(DEFINITION_ERROR_HEAD), box.text.decode("gbk", "replace"))
                self.assertTrue(box.text.endswith(b"\r\n"), box.text.decode("gbk", "replace"))
                self.assertEqual(box.icon, "stop")
                self.assertEqual(box.buttons, [1])  # OK alone
                self.assertEqual([w for w in k.windows() if w[1] == "KestruneWindow"], [], "a start window exists")
                k.press_box(1)
                self.assertEqual(k.wait_exit(), -1)


if __name__ == "__main__":
    harness.main()
