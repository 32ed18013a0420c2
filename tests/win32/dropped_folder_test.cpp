// The program's drop handlers on the real start window: a dropped folder
// becomes the choice and is judged; anything else is refused with a message
// and changes nothing; an empty text is ignored.
#include <windows.h>
#include <ole2.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conceal_window/handlers.h"
#include "conceal_window/texts.h"
#include "data_object_fixture.h"
#include "runtime/runtime.h"
#include "runtime/testing_hooks.h"
#include "verdicts.h"
#include "window_fixture.h"

namespace {

using conceal_window::kCanHideVerdict;
using conceal_window::kHideButton;
using conceal_window::kPathBox;
using conceal_window::kRestoreButton;
using conceal_window::kStatusBox;

constexpr char kBefore[] = "typed before the drop";
constexpr char kStatusBefore[] = "status before the drop";

// What the window shows, to compare before and after a drop.
struct Screen {
    std::string path, status;
    bool hide, restore;
};
// The strings are returned by value, so a snapshot taken before a drop still holds the old texts
// after the window has changed.
Screen Look() {
    return {kt::UnitText(kPathBox), kt::UnitText(kStatusBox), kt::UnitVisible(kHideButton),
            kt::UnitVisible(kRestoreButton)};
}

// Each field has its own non-fatal check, so one failing run reports everything that changed
// rather than the first difference alone.
void ExpectSame(const Screen& now, const Screen& before) {
    EXPECT_EQ(now.path, before.path);
    EXPECT_EQ(now.status, before.status);
    EXPECT_EQ(now.hide, before.hide);
    EXPECT_EQ(now.restore, before.restore);
}

void ExpectOnlyFoldersBox(const kt::SeenBox& box) {
    EXPECT_EQ(box.text, conceal_window::kOnlyFolders);
    EXPECT_EQ(box.caption, "信息：");
    EXPECT_FALSE(box.anyIcon);
    EXPECT_TRUE(box.mainWindowDisabled) << "the box is task-modal";
}

// Gives each test the start window plus a scratch folder holding two folders and a one-byte file.
// The name "missing" must stay unmade, because the refusal test drops it as a path that does not
// exist.
class DroppedFolderTest : public kt::StartWindowTest {
  protected:
    void SetUp() override {
        StartWindowTest::SetUp();
        ASSERT_TRUE(kt::MakeFolder(scratch_ / "folder"));
        ASSERT_TRUE(kt::MakeFolder(scratch_ / "other"));
        ASSERT_TRUE(kt::WriteFile(scratch_ / "file.txt", "x"));
        // Something the user typed, and a status that no verdict writes.
        SetWindowTextA(kt::UnitWindow(kPathBox), kBefore);
        SetWindowTextA(kt::UnitWindow(kStatusBox), kStatusBefore);
    }

    kt::ScratchFolder scratch_;
};

TEST_F(DroppedFolderTest, FolderBecomesTheChoiceAndIsJudged) {
    struct Case {
        const char* name;
        std::string dropped;
        // A reference, so the verdict has to outlive the table. The entries below bind it to the
        // named constants in kt::verdicts, not to temporaries.
        const kt::verdicts::Verdict& verdict;
    };
    const Case cases[] = {
        {"a folder", scratch_ / "folder", kt::verdicts::kCanHide},
        {"a drive root", "C:\\", kt::verdicts::kDriveRoot},
        // The path rules drop a trailing blank, so this names the folder;
        // the box still gets the text exactly as it came.
        {"a folder with a blank behind it", scratch_ / "folder ", kt::verdicts::kCanHide},
    };
    // Both handlers take the same argument and must judge it alike, so one table serves both.
    for (void (*handler)(const core::Text&) :
         {conceal_window::OnTextDropped, conceal_window::OnFilesDropped}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) +
                         (handler == conceal_window::OnTextDropped ? " as text" : " as files"));
            // The round before left its own path here. Starting again from a text that no case
            // drops means the path box check below passes only if this call wrote the box.
            SetWindowTextA(kt::UnitWindow(kPathBox), kBefore);
            kt::BoxRecorder boxes;
            handler(core::Text(c.dropped));
            EXPECT_TRUE(boxes.Boxes().empty());
            EXPECT_EQ(kt::UnitText(kPathBox), c.dropped);
            kt::verdicts::ExpectVerdict(c.verdict);
        }
    }
}

TEST_F(DroppedFolderTest, AnythingButAFolderIsRefusedOnce) {
    const std::string folder = scratch_ / "folder";
    // Apart from the first two, each entry contains the full name of a real folder with something
    // added. The text is therefore not searched for a folder or trimmed into one: a blank in front
    // or a line break behind is refused, although the test above accepts a blank behind the name.
    const std::string cases[] = {
        scratch_ / "file.txt",
        scratch_ / "missing",
        folder + "\r\n" + (scratch_ / "other") + "\r\n",  // several names in one text
        "\"" + folder + "\"",
        " " + folder,
        folder + "\r\n",
        "\r\n" + folder,
    };
    for (void (*handler)(const core::Text&) :
         {conceal_window::OnTextDropped, conceal_window::OnFilesDropped}) {
        for (const std::string& dropped : cases) {
            SCOPED_TRACE("dropped [" + dropped + "]");
            // Taken anew for each text, so a change is reported under the text that caused it and
            // does not carry over into later rounds.
            const Screen before = Look();
            kt::BoxRecorder boxes;
            handler(core::Text(dropped));
            const std::vector<kt::SeenBox> seen = boxes.Boxes();
            // Fatal, because seen[0] is read next and an empty vector has no such element. Exactly
            // one box also shows that the lines of a text with several names are not refused one
            // by one.
            ASSERT_EQ(seen.size(), 1u);
            ExpectOnlyFoldersBox(seen[0]);
            ExpectSame(Look(), before);
        }
    }
}

TEST_F(DroppedFolderTest, EmptyTextIsIgnored) {
    const Screen before = Look();
    kt::BoxRecorder boxes;
    conceal_window::OnTextDropped(core::Text());
    conceal_window::OnFilesDropped(core::Text());
    EXPECT_TRUE(boxes.Boxes().empty());
    ExpectSame(Look(), before);
}

// ---- Through the drop target with the window's own bindings ----------------

struct Noted {
    core::Event event;
    std::string pathBox;  // what the path box held as the event came
};
// Global because the observer is a plain function with no argument for a test's own state. It
// outlives each test, so it is cleared before use.
std::vector<Noted> g_noted;

// Keeps only the drop target's events and reads the path box at that moment. The note is taken
// before the bound handler runs: with a folder dropped as text, the first note still holds the old
// text.
void NoteDropEvent(std::string_view unit, core::Event event) {
    if (unit != conceal_window::kDropTarget) return;
    g_noted.push_back({event, kt::UnitText(kPathBox)});
}

class DropOnWindowTest : public DroppedFolderTest {
  protected:
    void SetUp() override {
        DroppedFolderTest::SetUp();
        g_noted.clear();
        runtime::test_hooks::ObserveEvents(NoteDropEvent);
        // OLE keeps the registered drop target's pointer in this window property, so the tests can
        // call the target directly without a mouse drag. No reference is added here, so none is
        // released in TearDown.
        target_ = static_cast<IDropTarget*>(GetPropA(kt::MainWindow(), "OleDropTargetInterface"));
        ASSERT_NE(target_, nullptr);
    }
    void TearDown() override {
        // Unhooked before the base class tears down, so that later events no longer reach g_noted.
        runtime::test_hooks::ObserveEvents(nullptr);
        DroppedFolderTest::TearDown();
    }
    // Plays the source's side of a drag: DragEnter first, then Drop. The effect is both input and
    // output, so the full set of allowed effects is put back between the calls; otherwise Drop
    // would be offered only what DragEnter had left in it.
    HRESULT Drop(kt::FakeDataObject& data, DWORD* effect) {
        *effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
        EXPECT_EQ(target_->DragEnter(&data, 0, POINTL{0, 0}, effect), S_OK);
        *effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
        return target_->Drop(&data, 0, POINTL{0, 0}, effect);
    }

    IDropTarget* target_ = nullptr;
};

TEST_F(DropOnWindowTest, DroppedFolderLandsInThePathBox) {
    kt::FakeDataObject data;
    data.OfferFiles({scratch_ / "folder"});
    DWORD effect = 0;
    kt::BoxRecorder boxes;
    // Drop answers E_FAIL even when the folder is accepted, so the outcome is read from the effect
    // and the window, not from the result.
    EXPECT_EQ(Drop(data, &effect), E_FAIL);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(kt::UnitText(kPathBox), scratch_ / "folder");
    EXPECT_EQ(kt::UnitText(kStatusBox), kCanHideVerdict);
    EXPECT_TRUE(kt::UnitVisible(kHideButton));
}

// The text is judged first, then the file list; the box ends with the last
// folder accepted.
TEST_F(DropOnWindowTest, TextThenFilesEachJudgedOnItsOwn) {
    const std::string folder = scratch_ / "folder", other = scratch_ / "other";
    struct Case {
        const char* name;
        std::string text, file;
        size_t boxes;
        std::string atFiles;  // the path box when files dropped came
        std::string after;
    };
    // In the second case the file as text is refused with one box, so the path box still holds
    // kBefore when the files come, and then takes the other folder. In the third the folder is
    // taken first, and the refused file leaves it in place.
    const Case cases[] = {
        {"two folders", folder, other, 0, folder, other},
        {"a file as text, a folder as files", scratch_ / "file.txt", other, 1, kBefore, other},
        {"a folder as text, a file as files", folder, scratch_ / "file.txt", 1, folder, folder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetWindowTextA(kt::UnitWindow(kPathBox), kBefore);
        g_noted.clear();
        kt::FakeDataObject data;
        // CF_TEXT data ends with a NUL, and appending it to the string makes it part of the bytes
        // offered.
        data.Offer(CF_TEXT, c.text + '\0').OfferFiles({c.file});
        DWORD effect = 0;
        kt::BoxRecorder boxes;
        EXPECT_EQ(Drop(data, &effect), E_FAIL);
        EXPECT_EQ(boxes.Boxes().size(), c.boxes);
        // Fatal, since both notes are indexed below. The two indexes also fix the order, text
        // before files.
        ASSERT_EQ(g_noted.size(), 2u);
        EXPECT_EQ(g_noted[0].event, core::Event::TextDropped);
        EXPECT_EQ(g_noted[0].pathBox, kBefore);
        EXPECT_EQ(g_noted[1].event, core::Event::FilesDropped);
        EXPECT_EQ(g_noted[1].pathBox, c.atFiles);
        EXPECT_EQ(kt::UnitText(kPathBox), c.after);
        // Both counts must be back at zero once Drop has returned, whether the contents were
        // accepted or refused.
        EXPECT_EQ(data.References(), 0);
        EXPECT_EQ(data.MediaOutstanding(), 0);
    }
}

// HTML dropped and URL dropped are raised but bound to nothing here: the
// drag is accepted and the drop changes nothing.
TEST_F(DropOnWindowTest, HtmlAndUrlAloneAreAcceptedAndDoNothing) {
    struct Case {
        const char* name;
        CLIPFORMAT format;
        core::Event event;
    };
    const Case cases[] = {
        {"html", kt::HtmlFormat(), core::Event::HtmlDropped},
        {"url", kt::UrlFormat(), core::Event::UrlDropped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_noted.clear();
        kt::FakeDataObject data;
        // The data names a real folder, so if either event were bound to a handler that takes
        // folders, the path box would change and ExpectSame would fail.
        data.Offer(c.format, scratch_ / "folder");
        const Screen before = Look();
        DWORD effect = 0;
        kt::BoxRecorder boxes;
        EXPECT_EQ(Drop(data, &effect), E_FAIL);
        EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
        // One note proves that the event was raised, so an unchanged window means nothing acted on
        // it, not that the drop went unnoticed.
        ASSERT_EQ(g_noted.size(), 1u);
        EXPECT_EQ(g_noted[0].event, c.event);
        EXPECT_TRUE(boxes.Boxes().empty());
        ExpectSame(Look(), before);
    }
}

}  // namespace
