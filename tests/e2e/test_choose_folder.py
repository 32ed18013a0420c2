"""Choosing a folder as a user does, and what the choice leads to: a folder
dropped on the window from another program (a real OLE drag with real mouse
input), or picked in the folder-browse dialog; then hidden and restored with
real clicks on the buttons. The folders are real ones on the Linux side, seen
by Wine through Z:, and the disk is checked from there."""

import os
import shutil
import tempfile

import harness
from harness import (
    DRAGDROP_S_CANCEL,
    DRAGDROP_S_DROP,
    DROPEFFECT_COPY,
    DROPEFFECT_LINK,
    DROPEFFECT_MOVE,
    DROPEFFECT_NONE,
    E_FAIL,
    HIDE_BUTTON,
    IDOK,
    PATH_BOX,
    RESTORE_BUTTON,
    SELECT_BUTTON,
    STATUS_BOX,
    KestruneTestCase,
    Rect,
    wait_for,
    windows_path,
)


def gbk(text):
    """A text as the program holds it: code page 936 bytes. Python's GBK lacks
    the euro sign, which code page 936 has as the single byte 0x80."""
    return b"\x80".join(part.encode("gbk") for part in text.split("\u20ac"))


PLEASE_CHOOSE = gbk(" 请先选择文件夹……")
CAN_HIDE = gbk(" 该文件夹可以加密！")
CAN_RESTORE = gbk(" 该文件夹可以解密！")
DRIVE_ROOT = gbk("不能选择驱动器……")
ONLY_FOLDERS = gbk("只能选择文件夹！")
DEFAULT_CAPTION = gbk("信息：")
DONE_CAPTION = gbk("恭喜你！")
HIDDEN_MESSAGE = gbk("程序已完成加密！\r\n请到文件夹所在目录查看！")
RESTORED_MESSAGE = gbk("程序已完成恢复！\r\n请到文件夹所在目录查看！")
BROWSE_TITLE = gbk("文件夹浏览")
SUFFIX = ".{20D04FE0-3AEA-1069-A2D8-08002B30309D}"

# A box with one OK button: its only button is IDOK.
OK_ONLY = [IDOK]


def state(k):
    """What the window shows of a choice: both boxes and both action buttons."""
    return {
        "path": k.text(PATH_BOX),
        "status": k.text(STATUS_BOX),
        "hide": k.visible(HIDE_BUTTON),
        "restore": k.visible(RESTORE_BUTTON),
    }


def chosen(path, status=CAN_HIDE, hide=True, restore=False):
    """The state after a folder was taken and judged."""
    return {"path": gbk(windows_path(path) if path.startswith("/") else path), "status": status,
            "hide": hide, "restore": restore}


def files_in(folder):
    """Every file below a folder with its bytes, by relative path."""
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            full = os.path.join(root, name)
            with open(full, "rb") as f:
                found[os.path.relpath(full, folder)] = f.read()
    return found


class ChoosingTestCase(KestruneTestCase):
    """Real folders in a fresh temporary folder, removed afterwards, and the
    drag source ready."""

    def setUp(self):
        super().setUp()
        self.tmp = tempfile.mkdtemp(prefix="kestrune-e2e-")
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)
        self.source = harness.DragSource()

    def folder(self, name, files=None):
        path = os.path.join(self.tmp, name)
        os.makedirs(path)
        for relative, data in (files or {}).items():
            os.makedirs(os.path.dirname(os.path.join(path, relative)), exist_ok=True)
            with open(os.path.join(path, relative), "wb") as f:
                f.write(data)
        return path

    def file(self, name, data=b"not a folder"):
        path = os.path.join(self.tmp, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def drag(self, k, point=None, **kwargs):
        """Starts a drag onto the window's background (or a given point)."""
        drag = self.source.drag(point or k.client_point(145, 60), **kwargs)
        self.addCleanup(drag.close)
        return drag

    def close_refusal(self, k):
        """The refusal of a drop: checked, then closed with its OK button."""
        box = k.find_box()
        enabled = harness.is_enabled(k)
        k.press_box(IDOK)  # first, so that a failed check leaves no box behind
        self.assertEqual((box.caption, box.text, box.buttons), (DEFAULT_CAPTION, ONLY_FOLDERS, OK_ONLY))
        self.assertEqual(box.icon, "none", "the refusal shows an icon")
        self.assertFalse(enabled, "the window takes input while the refusal is open")

    @staticmethod
    def open_boxes(k):
        return [w for w in k.windows() if w[1] == "#32770" and w[2]]

    def finish(self, k, drag):
        """The result of a drag whose drop should show nothing. A box that it
        shows all the same holds the drop: it is closed, and the test fails."""
        wait_for(lambda: drag.finished() or self.open_boxes(k), bool, timeout=60)
        if not drag.finished() and self.open_boxes(k):
            box = k.find_box()
            k.press_box(IDOK)
            drag.result()
            self.fail(f"the drop showed {box.text.decode('gbk', 'replace')!r}")
        return drag.result()

    def assert_no_box(self, k):
        self.assertEqual(self.open_boxes(k), [], "a box is still open")


class DropThenHideAndRestore(ChoosingTestCase):
    def test_dropped_folder_is_hidden_and_restored_with_the_buttons(self):
        contents = {"说明.txt": gbk("甲乙丙"), os.path.join("sub", "data.bin"): bytes(range(256))}
        # The second name ends in the euro sign, the single byte 0x80 in code
        # page 936, right before the suffix that Restore must find again.
        names = ["机密 资料", "价格€"]
        k = self.start()
        for name in names:
            with self.subTest(name):
                folder = self.folder(name, contents)
                hidden = folder + SUFFIX
                shots = name == names[0]

                result = self.finish(k, self.drag(k, files=[windows_path(folder)]))
                self.assertEqual(state(k), chosen(folder))
                # Wine's DoDragDrop passes on the E_FAIL with which every drop is answered.
                self.assertEqual((result.hresult, result.effect), (E_FAIL, DROPEFFECT_COPY))
                if shots:
                    self.screen.screenshot(k.rect(), self.artifact("choose-folder-dropped.png"))

                k.click_unit(HIDE_BUTTON)
                box = k.find_box()
                self.assertEqual((box.caption, box.text, box.icon, box.buttons), (DONE_CAPTION, HIDDEN_MESSAGE, "information", OK_ONLY))
                self.assertFalse(harness.is_enabled(k), "the window takes input while the message is open")
                # Renamed before the message; judged again only once it is closed.
                self.assertFalse(os.path.exists(folder))
                self.assertEqual(files_in(hidden), contents)
                self.assertEqual(state(k), chosen(hidden, CAN_HIDE, True, False))
                k.press("Return", hwnd=box.hwnd)
                harness.wait_no_dialog(k)
                self.assertEqual(wait_for(lambda: state(k), lambda s: s["status"] == CAN_RESTORE),
                                 chosen(hidden, CAN_RESTORE, False, True))
                self.assertTrue(harness.is_enabled(k))
                if shots:
                    self.screen.screenshot(k.rect(), self.artifact("choose-folder-hidden.png"))

                k.click_unit(RESTORE_BUTTON)
                box = k.find_box()
                self.assertEqual((box.caption, box.text, box.icon, box.buttons), (DONE_CAPTION, RESTORED_MESSAGE, "information", OK_ONLY))
                k.press_box(IDOK)
                harness.wait_no_dialog(k)
                self.assertEqual(wait_for(lambda: state(k), lambda s: s["status"] == CAN_HIDE), chosen(folder))
                self.assertFalse(os.path.exists(hidden))
                self.assertEqual(files_in(folder), contents)
        self.assertEqual(sorted(os.listdir(self.tmp)), sorted(names))

        k.close()
        self.assertEqual(k.wait_exit(), 0)


class DroppedItems(ChoosingTestCase):
    def test_only_a_folder_or_a_shortcut_to_one_is_taken(self):
        first = self.folder("first")
        linked = self.folder("链接的 目录")
        other = self.folder("other")
        typed = self.folder("named by text")
        a_file = self.file("plain.txt")
        to_folder = os.path.join(self.tmp, "快捷方式 到目录.lnk")
        to_file = os.path.join(self.tmp, "to file.lnk")
        self.source.make_link(windows_path(to_folder), windows_path(linked))
        self.source.make_link(windows_path(to_file), windows_path(a_file))
        k = self.start()
        self.finish(k, self.drag(k, files=[windows_path(first)]))
        self.assertEqual(state(k), chosen(first))

        cases = [
            # (what is dragged, where it lands, the folder taken or None for the refusal)
            ("two folders at once", dict(files=[windows_path(other), windows_path(linked)]), None),
            ("a file", dict(files=[windows_path(a_file)]), None),
            ("a shortcut to a file", dict(files=[windows_path(to_file)]), None),
            ("a shortcut to a folder, onto the path box", dict(files=[windows_path(to_folder)], unit=PATH_BOX), linked),
            ("a folder's path as plain text, onto the Select button", dict(text=windows_path(typed), unit=SELECT_BUTTON), typed),
            ("a text naming nothing", dict(text="not a path at all"), None),
        ]
        for name, what, taken in cases:
            with self.subTest(name):
                before = state(k)
                unit = what.pop("unit", None)
                drag = self.drag(k, k.unit_point(unit) if unit else None, **what)
                if taken is None:
                    self.close_refusal(k)
                    result = drag.result()
                else:
                    result = self.finish(k, drag)
                # The drop is over: every event it raised has been handled.
                self.assert_no_box(k)
                self.assertEqual(result.hresult, E_FAIL)
                self.assertEqual(state(k), before if taken is None else chosen(taken))
        self.assertEqual(sorted(os.listdir(self.tmp)),
                         sorted(["first", "链接的 目录", "other", "named by text", "plain.txt",
                                 "快捷方式 到目录.lnk", "to file.lnk"]), "a drop changed the disk")
        k.close()
        self.assertEqual(k.wait_exit(), 0)


class WhatTheSourceSees(ChoosingTestCase):
    def test_drop_effects_by_keys_and_allowed_effects(self):
        k = self.start()
        cases = [
            # (name, drag options, the effect shown over the window, DoDragDrop's result and effect, delivered)
            ("no key, copy allowed", dict(), DROPEFFECT_COPY, E_FAIL, DROPEFFECT_COPY, True),
            ("Shift held", dict(keys=["shift"]), DROPEFFECT_MOVE, E_FAIL, DROPEFFECT_MOVE, True),
            ("a source that only links", dict(effects=["link"]), DROPEFFECT_LINK, E_FAIL, DROPEFFECT_LINK, True),
            ("Ctrl and Shift held", dict(keys=["ctrl", "shift"]), DROPEFFECT_NONE, DRAGDROP_S_DROP,
             DROPEFFECT_NONE, False),
            ("Ctrl held, only moving allowed", dict(keys=["ctrl"], effects=["move"]), DROPEFFECT_NONE,
             DRAGDROP_S_DROP, DROPEFFECT_NONE, False),
            ("Escape over the window", dict(escape=True), DROPEFFECT_COPY, DRAGDROP_S_CANCEL, DROPEFFECT_NONE,
             False),
        ]
        for i, (name, options, shown, hresult, effect, delivered) in enumerate(cases):
            with self.subTest(name):
                folder = self.folder(f"case {i}")
                before = state(k)
                result = self.finish(k, self.drag(k, files=[windows_path(folder)], **options))
                self.assert_no_box(k)
                # A drop that Wine passes on is answered E_FAIL; with no
                # effect Wine never calls Drop and the source is told the
                # drop happened; Escape cancels.
                self.assertEqual(result, harness.DragResult(hresult, effect, shown, 1 if delivered else 0))
                self.assertEqual(state(k), chosen(folder) if delivered else before)
        k.close()
        self.assertEqual(k.wait_exit(), 0)


class ClosedFromOutside(ChoosingTestCase):
    """The close request posted to the window, as a task manager's End task
    posts it, while a box or the browse dialog is open: the process ends with
    0 as after any close, and a rename already made stands."""

    def test_closed_while_a_box_or_the_dialog_is_open_exits_with_0(self):
        contents = {"说明.txt": gbk("甲乙丙")}
        cases = [
            # (what is open, the item made, the button that opens it (None:
            #  the item is dropped), the box's text (None: the browse dialog),
            #  the item's name on disk afterwards)
            ("Hide's completion box", "关闭时 加密", HIDE_BUTTON, HIDDEN_MESSAGE, "关闭时 加密" + SUFFIX),
            ("Restore's completion box", "关闭时 恢复" + SUFFIX, RESTORE_BUTTON, RESTORED_MESSAGE, "关闭时 恢复"),
            ("the refusal of a dropped file", "不是文件夹.txt", None, ONLY_FOLDERS, "不是文件夹.txt"),
            ("the browse dialog", "浏览时", SELECT_BUTTON, None, "浏览时"),
        ]
        for name, item, button, text, after in cases:
            with self.subTest(name):
                path = self.file(item) if item.endswith(".txt") else self.folder(item, contents)
                k = self.start()
                drag = None
                if button is None:
                    drag = self.drag(k, files=[windows_path(path)])
                else:
                    if button != SELECT_BUTTON:
                        self.finish(k, self.drag(k, files=[windows_path(path)]))
                    k.click_unit(button)
                if text is None:
                    harness.find_browse(k)
                else:
                    box = k.find_box()
                    self.assertEqual(box.text, text)

                k.close()
                self.assertEqual(k.wait_exit(), 0)
                if drag is not None:
                    drag.result()  # the drop ends with the program
                self.assertTrue(os.path.exists(os.path.join(self.tmp, after)), os.listdir(self.tmp))
                if after != item:
                    self.assertFalse(os.path.exists(path))
                if not after.endswith(".txt"):
                    self.assertEqual(files_in(os.path.join(self.tmp, after)), contents)


class Browsing(ChoosingTestCase):
    def open_dialog(self, k):
        k.click_unit(SELECT_BUTTON)
        dialog = harness.find_browse(k)
        self.assertIn(BROWSE_TITLE, dialog.texts)
        self.assertEqual(dialog.owner, k.hwnd)
        self.assertFalse(harness.is_enabled(k), "the window takes input while the dialog is open")
        return dialog

    def test_select_opens_the_dialog_cancel_changes_nothing_a_choice_is_judged(self):
        folder = self.folder("浏览 选中")
        k = self.start()
        start = state(k)

        dialog = self.open_dialog(k)
        self.screen.screenshot(Rect(0, 0, 1024, 768), self.artifact("choose-folder-browse-dialog.png"))
        k.press("Escape", hwnd=dialog.hwnd)
        harness.wait_no_dialog(k)
        self.assertTrue(wait_for(lambda: harness.is_enabled(k), bool), "the window stays disabled")
        self.assertEqual(state(k), start)

        cases = [
            ("a folder", windows_path(folder), chosen(folder)),
            ("a drive root", "Z:\\", chosen("Z:\\", DRIVE_ROOT, False, False)),
            ("the same folder again", windows_path(folder), chosen(folder)),
        ]
        for name, path, expected in cases:
            with self.subTest(name):
                dialog = self.open_dialog(k)
                harness.browse_walk(k, path)
                self.screen.click(*harness.dialog_item_point(k, dialog.hwnd, IDOK))
                harness.wait_no_dialog(k)
                self.assertEqual(wait_for(lambda: state(k), lambda s: s == expected), expected)
                self.assertTrue(harness.is_enabled(k), "the window stays disabled")
                self.assertTrue(wait_for(k.is_foreground, bool), "the window is not in front again")
        k.close()
        self.assertEqual(k.wait_exit(), 0)


if __name__ == "__main__":
    harness.main()
