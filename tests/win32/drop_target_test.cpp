// The drop target driven in-process through the object that the start
// window's registration holds: which drags it accepts, the effects it shows,
// the texts a drop delivers and their order, its answer to the source, and
// the life of the registration.
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conceal_window/texts.h"
#include "data_object_fixture.h"
#include "drop_effect_cases.h"
#include "runtime/runtime.h"
#include "runtime/runtime_state.h"
#include "runtime/testing_hooks.h"
#include "window_fixture.h"

namespace {

using core::Event;
using kt::FakeDataObject;

struct Delivered {
    Event event;
    std::string text;
};

// Record is a free function without access to the fixture, so deliveries collect here in the order
// they come. SetUp clears the list, and a test that drops several times clears it before each drop
// whose texts it compares.
std::vector<Delivered> g_delivered;

// The handler receives the text but not the event, so each event gets its own instance with the
// event fixed at compile time.
template <Event E>
void Record(const core::Text& text) {
    // Copied into a string of its own, so the record stays readable after the handler's argument
    // is gone.
    g_delivered.push_back({E, std::string(text.view())});
}

const char* EventName(Event event) {
    switch (event) {
        case Event::TextDropped: return "text";
        case Event::HtmlDropped: return "html";
        case Event::UrlDropped: return "url";
        case Event::FilesDropped: return "files";
        default: return "other";
    }
}

// What HTML dropped and URL dropped carry is the runtime's own affair, so
// only the text and files events are compared by their texts.
std::string Describe(const std::vector<Delivered>& delivered) {
    // One entry per event, in order of arrival: a text t followed by the file C:\f reads
    // `text[t];files[C:\f];`. No events give an empty string, which the tests use for a drop that
    // delivers nothing.
    std::string out;
    for (const Delivered& d : delivered) {
        out += EventName(d.event);
        if (d.event == Event::TextDropped || d.event == Event::FilesDropped) {
            out += "[" + d.text + "]";
        }
        out += ";";
    }
    return out;
}

// The object the system's registration on the window holds.
IDropTarget* RegisteredTarget(HWND window) {
    // OLE keeps the registered interface in this window property; a window without a registration
    // gives null. No reference is added, so the pointer is good only while somebody else holds the
    // object.
    return static_cast<IDropTarget*>(GetPropA(window, "OleDropTargetInterface"));
}

void ExpectAskedForHGlobalContent(const std::vector<kt::AskedFormat>& asked) {
    for (const kt::AskedFormat& f : asked) {
        EXPECT_TRUE(f.noTargetDevice) << "format " << f.format;
        EXPECT_EQ(f.aspect, static_cast<DWORD>(DVASPECT_CONTENT)) << "format " << f.format;
        // An index of -1 asks for the whole of the data rather than one page or piece of it.
        EXPECT_EQ(f.index, -1) << "format " << f.format;
        EXPECT_EQ(f.tymed, static_cast<DWORD>(TYMED_HGLOBAL)) << "format " << f.format;
    }
}

// The drop target's events bound to recorders for the test, the program's
// handlers given back afterwards.
class DropTargetTest : public kt::StartWindowTest {
  protected:
    void SetUp() override {
        StartWindowTest::SetUp();
        runtime::BoundHandlers& bound = runtime::FindUnit(conceal_window::kDropTarget)->handlers;
        // The complete set of handlers is saved, not just the four replaced below, so TearDown can
        // put it back with a single assignment.
        saved_ = bound;
        bound.dropped[static_cast<int>(Event::TextDropped)] = Record<Event::TextDropped>;
        bound.dropped[static_cast<int>(Event::HtmlDropped)] = Record<Event::HtmlDropped>;
        bound.dropped[static_cast<int>(Event::UrlDropped)] = Record<Event::UrlDropped>;
        bound.dropped[static_cast<int>(Event::FilesDropped)] = Record<Event::FilesDropped>;
        // Set before the assertion below can end SetUp early: TearDown runs even then, and must
        // restore the handlers from this point on.
        swapped_ = true;
        g_delivered.clear();
        // Borrowed from the registration without a reference. A test that destroys the window has
        // to take its own first.
        target_ = RegisteredTarget(kt::MainWindow());
        ASSERT_NE(target_, nullptr) << "the loaded window has no registered drop target";
    }
    void TearDown() override {
        // Without the flag, a SetUp that stopped before saving would have the empty `saved_`
        // written over the program's handlers. They go back before the base class takes the window
        // down.
        if (swapped_) runtime::FindUnit(conceal_window::kDropTarget)->handlers = saved_;
        StartWindowTest::TearDown();
    }

    // Enters and drops with the same keys; the effect word afterwards in `effect`.
    HRESULT EnterAndDrop(FakeDataObject& data, DWORD keys, DWORD allowed, DWORD* effect) {
        // The effect word goes in as what the source allows and comes out as what the target
        // chose, so enter and drop each need a fresh copy of `allowed`.
        DWORD entered = allowed;
        EXPECT_EQ(target_->DragEnter(&data, keys, POINTL{0, 0}, &entered), S_OK);
        *effect = allowed;
        return target_->Drop(&data, keys, POINTL{0, 0}, effect);
    }

    // Enters and drops with no key held, copying and moving allowed; the drop
    // answers E_FAIL with the copy effect whatever it delivers. Gives what it
    // delivered.
    std::string DropAndDescribe(FakeDataObject& data) {
        g_delivered.clear();
        DWORD effect = 0;
        EXPECT_EQ(EnterAndDrop(data, 0, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect), E_FAIL);
        EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
        return Describe(g_delivered);
    }

    // After every drop the target holds no reference to the data and has
    // given back every medium it fetched.
    void ExpectDataLetGo(const FakeDataObject& data) {
        // Given and released media must balance exactly: a leaked medium leaves the difference at
        // one, and a medium released twice takes it to minus one.
        EXPECT_EQ(data.References(), 0);
        EXPECT_EQ(data.MediaOutstanding(), 0);
        EXPECT_EQ(data.StrayReleases(), 0) << "released a medium that a failed GetData left";
        ExpectAskedForHGlobalContent(data.Queries());
        ExpectAskedForHGlobalContent(data.Fetches());
    }

    IDropTarget* target_ = nullptr;
    runtime::BoundHandlers saved_{};
    bool swapped_ = false;
};

TEST_F(DropTargetTest, AsksForFormatsInOrderUntilTheFirstYes) {
    // The letters stand for the formats in the order in which the target is expected to ask: text,
    // files, URL, HTML.
    const CLIPFORMAT T = CF_TEXT, F = CF_HDROP, U = kt::UrlFormat(), H = kt::HtmlFormat();
    struct Case {
        const char* name;
        std::vector<std::pair<CLIPFORMAT, HRESULT>> answers;  // every other format: no
        std::vector<CLIPFORMAT> asked;
        bool accepted;
    };
    // The expected list ends at the first S_OK. In the text case all four formats would say yes,
    // yet one question is expected. DATA_S_SAMEFORMATETC passes SUCCEEDED but is not S_OK, so
    // there the target must go on to the files.
    const Case cases[] = {
        {"nothing offered", {}, {T, F, U, H}, false},
        {"text", {{T, S_OK}, {F, S_OK}, {U, S_OK}, {H, S_OK}}, {T}, true},
        {"files", {{F, S_OK}, {H, S_OK}}, {T, F}, true},
        {"url", {{U, S_OK}, {H, S_OK}}, {T, F, U}, true},
        {"html alone", {{H, S_OK}}, {T, F, U, H}, true},
        {"S_FALSE is no",
         {{T, S_FALSE}, {F, S_FALSE}, {U, S_FALSE}, {H, S_FALSE}},
         {T, F, U, H},
         false},
        {"errors are no",
         {{T, E_FAIL}, {F, DV_E_TYMED}, {U, E_UNEXPECTED}, {H, DV_E_FORMATETC}},
         {T, F, U, H},
         false},
        {"another success code is no", {{T, DATA_S_SAMEFORMATETC}, {F, S_OK}}, {T, F}, true},
        {"only the last says yes",
         {{T, S_FALSE}, {F, E_FAIL}, {U, S_FALSE}, {H, S_OK}},
         {T, F, U, H},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDataObject data;
        // Answers are set without offering data, as DragEnter is judged by its questions alone. A
        // format with no answer set gets DV_E_FORMATETC from the fixture.
        for (const auto& answer : c.answers) data.AnswerQuery(answer.first, answer.second);
        DWORD effect = DROPEFFECT_COPY;
        ASSERT_EQ(target_->DragEnter(&data, 0, POINTL{0, 0}, &effect), S_OK);
        std::vector<CLIPFORMAT> asked;
        for (const kt::AskedFormat& f : data.Queries()) asked.push_back(f.format);
        EXPECT_EQ(asked, c.asked);
        ExpectAskedForHGlobalContent(data.Queries());
        // Copy is the sole effect allowed and no key is held, so the effect shows nothing but
        // whether the drag was accepted.
        EXPECT_EQ(effect, c.accepted ? DWORD{DROPEFFECT_COPY} : DWORD{DROPEFFECT_NONE});
        // Leaving must drop whatever reference the target took at the enter, which the count below
        // checks before `data` goes out of scope.
        EXPECT_EQ(target_->DragLeave(), S_OK);
        EXPECT_EQ(data.References(), 0);
    }
}

TEST_F(DropTargetTest, EffectFollowsKeysAndAllowedEffects) {
    // Mouse buttons and Alt play no part.
    const DWORD otherBits[] = {0, MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_ALT};
    // Runs through each key row, without and with the extra bits, against each word of allowed
    // effects. The allowed word is itself the index into the row's expected effects.
    for (const drop_effect_cases::KeyRow& row : drop_effect_cases::kKeyRows) {
        for (DWORD other : otherBits) {
            for (DWORD allowed = 0; allowed < drop_effect_cases::kAllowedWords; ++allowed) {
                SCOPED_TRACE(std::string(row.keysName) + (other ? " with buttons and Alt" : "") +
                             ", allowed " + std::to_string(allowed));
                const DWORD keys = row.keys | other;
                const DWORD expected = row.expected[allowed];
                FakeDataObject data;
                // The explicit length of five keeps the closing NUL, which a plain literal would
                // lose on its way into std::string.
                data.Offer(CF_TEXT, std::string("drag\0", 5));
                g_delivered.clear();

                DWORD effect = allowed;
                ASSERT_EQ(target_->DragEnter(&data, keys, POINTL{5, 5}, &effect), S_OK);
                EXPECT_EQ(effect, expected) << "DragEnter";
                // Reset before each call, because the call before has overwritten the word with
                // its choice. Passing that on would narrow what the source allows.
                effect = allowed;
                EXPECT_EQ(target_->DragOver(keys, POINTL{6, 6}, &effect), S_OK);
                EXPECT_EQ(effect, expected) << "DragOver";
                effect = allowed;
                EXPECT_EQ(target_->Drop(&data, keys, POINTL{6, 6}, &effect), E_FAIL);
                EXPECT_EQ(effect, expected) << "Drop";
                // A drop whose effect is none delivers nothing, even though the drag itself
                // offered text.
                EXPECT_EQ(Describe(g_delivered), expected == DROPEFFECT_NONE ? "" : "text[drag];");
                ExpectDataLetGo(data);
            }
        }
    }
}

// Each DragOver chooses for the keys now held, and the drop for its own.
TEST_F(DropTargetTest, EffectIsChosenAnewAsKeysChange) {
    FakeDataObject data;
    data.OfferFiles({"C:\\one"});
    const DWORD allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    DWORD effect = allowed;
    ASSERT_EQ(target_->DragEnter(&data, 0, POINTL{0, 0}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
    effect = allowed;
    target_->DragOver(MK_SHIFT, POINTL{0, 0}, &effect);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_MOVE});
    effect = allowed;
    // Control with Shift by convention asks for a link, and `allowed` holds only copy and move, so
    // the result is none and not one of the other two.
    target_->DragOver(MK_CONTROL | MK_SHIFT, POINTL{0, 0}, &effect);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_NONE});
    effect = allowed;
    // The last DragOver showed none, yet the drop with Shift alone moves and delivers. A refusal
    // caused by keys does not last, unlike the one made at the enter for lack of a known format.
    EXPECT_EQ(target_->Drop(&data, MK_SHIFT, POINTL{0, 0}, &effect), E_FAIL);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_MOVE});
    EXPECT_EQ(Describe(g_delivered), "files[C:\\one];");
    ExpectDataLetGo(data);
}

TEST_F(DropTargetTest, DropDeliversTextsInOrder) {
    const CLIPFORMAT html = kt::HtmlFormat(), url = kt::UrlFormat();
    const std::string htmlData = "Version:0.9\r\nStartHTML:0\r\n<b>x</b>";
    // With its prefix the name has 403 characters, well over the 260 of MAX_PATH, so a fixed path
    // buffer would cut it.
    const std::string longName = "C:\\" + std::string(400, 'n');
    using Data = FakeDataObject;
    struct Case {
        const char* name;
        std::function<void(Data&)> prepare;
        std::string expected;
    };
    // Literals with NULs inside carry a byte count, taken in code page 936: a drive prefix of
    // three bytes, three Chinese characters of two bytes each and the NUL make ten.
    const Case cases[] = {
        {"plain text", [](Data& d) { d.Offer(CF_TEXT, std::string("C:\\dir\0", 7)); },
         "text[C:\\dir];"},
        {"text cut at its first NUL", [](Data& d) { d.Offer(CF_TEXT, std::string("ab\0cd\0", 6)); },
         "text[ab];"},
        {"text without NUL: all of it", [](Data& d) { d.Offer(CF_TEXT, "abc"); }, "text[abc];"},
        {"text of one NUL: empty", [](Data& d) { d.Offer(CF_TEXT, std::string(1, '\0')); },
         "text[];"},
        {"text of no bytes: empty", [](Data& d) { d.Offer(CF_TEXT, ""); }, "text[];"},
        {"text in code page 936",
         [](Data& d) { d.Offer(CF_TEXT, std::string("C:\\文件夹\0", 10)); }, "text[C:\\文件夹];"},
        {"quotes, blanks and line breaks kept",
         [](Data& d) { d.Offer(CF_TEXT, std::string(" \"C:\\d\"\r\n\0", 10)); },
         "text[ \"C:\\d\"\r\n];"},
        {"one file: its name alone", [](Data& d) { d.OfferFiles({"C:\\folder"}); },
         "files[C:\\folder];"},
        {"two files: each followed by a line break",
         [](Data& d) {
             // With more than one name a line break follows each, the last included; a single name
             // gets none.
             d.OfferFiles({"a", "b"});
         },
         "files[a\r\nb\r\n];"},
        {"three files in the list's order",
         [](Data& d) {
             d.OfferFiles({"C:\\z", "C:\\文件", "C:\\a"});
         },
         "files[C:\\z\r\nC:\\文件\r\nC:\\a\r\n];"},
        {"no files: empty", [](Data& d) { d.OfferFiles({}); }, "files[];"},
        {"a long name is not cut", [&](Data& d) { d.OfferFiles({longName}); },
         "files[" + longName + "];"},
        {"UTF-16 names arrive in code page 936",
         [](Data& d) {
             // The names go in as UTF-16 and must come out in the same bytes as if they had been
             // offered in the code page.
             d.OfferFiles({"C:\\文件夹", "D:\\x"}, true);
         },
         "files[C:\\文件夹\r\nD:\\x\r\n];"},
        {"text with HTML: no text event",
         [&](Data& d) { d.Offer(CF_TEXT, std::string("t\0", 2)).Offer(html, htmlData); }, "html;"},
        {"HTML offered but not given: the text comes",
         [&](Data& d) {
             // HTML still says yes when asked and fails only at the fetch. The text is therefore
             // held back by HTML that arrived, not by HTML that was merely offered.
             d.Offer(CF_TEXT, std::string("t\0", 2)).Offer(html, htmlData).RefuseAtGetData(html);
         },
         "text[t];"},
        {"text before files",
         [](Data& d) { d.OfferFiles({"C:\\f"}).Offer(CF_TEXT, std::string("C:\\t\0", 5)); },
         "text[C:\\t];files[C:\\f];"},
        {"text, url, files",
         [&](Data& d) {
             // The files are offered first and expected last, so the order of the events is the
             // target's own and not that of the offers.
             d.OfferFiles({"C:\\f"}).Offer(CF_TEXT, std::string("t\0", 2)).Offer(url, "http://x/");
         },
         "text[t];url;files[C:\\f];"},
        {"every format",
         [&](Data& d) {
             // HTML arrives here, so the text is left out although it was offered and could be
             // fetched; URL and files are not affected.
             d.OfferFiles({"C:\\f"})
                 .Offer(CF_TEXT, std::string("t\0", 2))
                 .Offer(url, "u")
                 .Offer(html, htmlData);
         },
         "html;url;files[C:\\f];"},
        {"url alone", [&](Data& d) { d.Offer(url, "http://x/"); }, "url;"},
        {"text offered but not given: nothing",
         [](Data& d) { d.Offer(CF_TEXT, "t").RefuseAtGetData(CF_TEXT); }, ""},
        {"text not given, files still come",
         [](Data& d) { d.Offer(CF_TEXT, "t").RefuseAtGetData(CF_TEXT).OfferFiles({"C:\\f"}); },
         "files[C:\\f];"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDataObject data;
        c.prepare(data);
        // The recorded events are compared as one string, so a missing, surplus or misplaced event
        // fails as surely as a wrong text.
        EXPECT_EQ(DropAndDescribe(data), c.expected);
        ExpectDataLetGo(data);
    }
}

// A DROPFILES header followed by `list`, as another program might send it.
std::string FileBlock(uint32_t pFiles, bool wide, const std::string& list) {
    // Unlike kt::FileListBlock, this takes the offset as given and adds no terminators, so a
    // caller can make the header disagree with the list. A truthful offset is 20, the size of
    // DROPFILES.
    DROPFILES header = {};
    header.pFiles = pFiles;
    header.fWide = wide;
    return std::string(reinterpret_cast<const char*>(&header), sizeof header) + list;
}

// A file list that lies about itself is read nowhere outside its block: no
// files event, the drop ends as any other, and its medium goes back once.
TEST_F(DropTargetTest, MalformedFileListDeliversNoFilesAndIsReleasedOnce) {
    // Built by count, since a NUL inside a plain literal would end the string there.
    const std::string n1(1, '\0'), n2(2, '\0');
    const struct {
        const char* name;
        std::string block;
    } cases[] = {
        {"pFiles far outside the block", FileBlock(0x40000000, false, "C:\\a" + n1 + n1)},
        {"pFiles just past the end", FileBlock(20 + 7, false, "C:\\a" + n1 + n1)},
        {"pFiles inside the header", FileBlock(8, false, "C:\\a" + n1 + n1)},
        {"block shorter than its header", FileBlock(20, false, "").substr(0, 12)},
        {"no double NUL inside the block", FileBlock(20, false, "C:\\a" + n1 + "C:\\b" + n1)},
        {"name not closed", FileBlock(20, false, "C:\\" + std::string(300, 'n'))},
        {"wide list of odd length", FileBlock(20, true, std::string("C\0:\0\0\0\0", 7))},
        {"wide list closed by narrow NULs", FileBlock(20, true, std::string("C\0:\0", 4) + n1)},
    };
    // The sizes are chosen to miss by little. C:\a with two NULs is six bytes, so the block ends
    // at 26 and offset 27 lies just beyond. The odd wide list has seven bytes: C, the colon, one
    // whole NUL and half of the second. The last case has a single zero byte where two full units
    // are needed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDataObject data;
        data.Offer(CF_HDROP, c.block);
        EXPECT_EQ(DropAndDescribe(data), "");
        // The medium was fetched, so the list is turned down after reading it. Together with the
        // balance checked next, this means exactly one release.
        EXPECT_EQ(data.MediaGiven(), 1);
        ExpectDataLetGo(data);
    }
    // The other kinds of data in the same drop still arrive.
    FakeDataObject both;
    // The bad offset sits beside good text, so the refusal of the file list must not stop the rest
    // of the drop.
    both.Offer(CF_TEXT, std::string("C:\\t\0", 5))
        .Offer(CF_HDROP, FileBlock(0x7FFFFFFF, false, n2));
    EXPECT_EQ(DropAndDescribe(both), "text[C:\\t];");
    ExpectDataLetGo(both);
}

// The files text as the system's reader gives it: the count, then each name
// at the length it reports first.
std::string JoinedByDragQueryFileA(const std::string& block) {
    const kt::UniqueGlobal global(GlobalAlloc(GMEM_MOVEABLE, block.size()));
    memcpy(GlobalLock(global.Get()), block.data(), block.size());
    GlobalUnlock(global.Get());
    // An HDROP is the handle of a global block laid out as DROPFILES, so the system can read the
    // test's block without a real drag.
    const HDROP drop = static_cast<HDROP>(global.Get());
    // The index 0xFFFFFFFF asks for the number of names instead of a name.
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    std::string joined;
    for (UINT i = 0; i < count; ++i) {
        // Without a buffer the call returns the length needed, not counting the NUL; hence the
        // extra byte in the buffer and in the size passed below.
        const UINT length = DragQueryFileA(drop, i, nullptr, 0);
        std::string name(length + 1, '\0');
        const UINT copied = DragQueryFileA(drop, i, &name[0], length + 1);
        // Cuts the buffer at the NUL the system wrote, so the check below compares the reported
        // count with what is really there.
        name.resize(strlen(name.c_str()));
        EXPECT_EQ(copied, name.size()) << "name " << i;
        joined += name;
        // The same rule as for the delivered text: a line break after each name as soon as there
        // are two or more.
        if (count > 1) joined += "\r\n";
    }
    return joined;
}

// UTF-16 units straight into a wide list, for names the code page cannot hold.
std::string WideList(const std::vector<std::wstring>& names) {
    std::string list;
    for (const std::wstring& name : names) {
        // One unit more than the name's size takes in the NUL that c_str guarantees. A name of two
        // units thus adds six bytes.
        list.append(reinterpret_cast<const char*>(name.c_str()),
                    (name.size() + 1) * sizeof(wchar_t));
    }
    // Two zero bytes are one UTF-16 NUL, which ends the list after the last name's own terminator.
    return FileBlock(20, true, list + std::string(2, '\0'));
}

TEST_F(DropTargetTest, FileNamesAreByteForByteWhatDragQueryFileAGives) {
    // The literals below are bytes of code page 936, and DragQueryFileA converts with the system's
    // code page. Under another one the two sides would not describe the same names.
    ASSERT_EQ(GetACP(), 936u) << "the comparison is meant for code page 936";
    std::vector<std::string> many;
    // Three hundred names make a long list. Each third one, starting with number 0, lacks the
    // subfolder, so neighbouring names differ in length.
    for (int i = 0; i < 300; ++i)
        many.push_back("D:\\文件夹-" + std::to_string(i) + (i % 3 ? "\\子" : ""));
    const std::vector<std::vector<std::string>> lists = {
        {"C:\\文件夹"},
        {"C:\\a", "D:\\中文\\目录", "E:\\with blank", "\\\\server\\共享\\x"},
        {"C:\\价格€"},  // the euro sign is one byte, 0x80, in code page 936
        {"C:\\" + std::string(120, 'n') + "\\长名字长名字长名字长名字长名字长名字长名字长名字"},
        many,
    };
    std::vector<std::pair<std::string, std::string>> blocks;  // what, block
    for (const auto& names : lists) {
        // Each list goes in both ways, so the UTF-16 form is checked against the system's
        // conversion and the code page form against its plain reading.
        blocks.push_back({"code page: " + names[0], kt::FileListBlock(names, false)});
        blocks.push_back({"UTF-16: " + names[0], kt::FileListBlock(names, true)});
    }
    // Characters outside code page 936 and a lone surrogate: the default
    // character, exactly as the system's conversion puts it.
    blocks.push_back(
        {"UTF-16 outside the code page",
         WideList({L"C:\\\x0E01\x00E9\x20AC", std::wstring(L"D:\\") + wchar_t(0xD800) + L"x"})});
    blocks.push_back({"UTF-16, one name outside the code page", WideList({L"C:\\\x05D0\x05D1"})});
    for (const auto& b : blocks) {
        SCOPED_TRACE(b.first);
        // The expected text comes from the system's own reader of the same block, so the default
        // characters need not be spelled out here.
        const std::string expected = JoinedByDragQueryFileA(b.second);
        // Guards the comparison: if the system's reader found no names, an empty delivery would
        // pass as equal.
        ASSERT_FALSE(expected.empty());
        FakeDataObject data;
        data.Offer(CF_HDROP, b.second);
        // Called for the drop and its checks. The result is not needed, as the raw text is read
        // from `g_delivered` below.
        DropAndDescribe(data);
        ASSERT_EQ(g_delivered.size(), 1u);
        EXPECT_EQ(g_delivered[0].event, Event::FilesDropped);
        // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not hundreds of
        // names.
        EXPECT_TRUE(g_delivered[0].text == expected)
            << "delivered " << g_delivered[0].text.size() << " bytes, DragQueryFileA "
            << expected.size();
        ExpectDataLetGo(data);
    }
}

// By the COM rules a medium belongs to the caller only after GetData
// succeeded; a success with a medium the target cannot read is still given back.
TEST_F(DropTargetTest, ReleasesOnlyMediaThatGetDataGave) {
    const CLIPFORMAT html = kt::HtmlFormat(), url = kt::UrlFormat();
    using Data = FakeDataObject;
    struct Case {
        const char* name;
        std::function<void(Data&)> prepare;
        std::string expected;
        // Successful fetches expected. A failed fetch that filled the medium does not count, while
        // a stream does, though nothing is delivered from it.
        LONG given;
    };
    const Case cases[] = {
        {"failed text fetch that filled the medium",
         [](Data& d) { d.Offer(CF_TEXT, "t").RefuseAtGetData(CF_TEXT, true); }, "", 0},
        {"failed file-list fetch that filled the medium",
         [](Data& d) { d.OfferFiles({"C:\\f"}).RefuseAtGetData(CF_HDROP, true); }, "", 0},
        {"failed HTML and URL fetches that filled the medium",
         [&](Data& d) {
             // Both refused fetches leave a filled medium behind. The text still arrives, as no
             // HTML did, and is the one medium the target has to give back.
             d.Offer(CF_TEXT, std::string("t\0", 2)).Offer(html, "h").RefuseAtGetData(html, true);
             d.Offer(url, "u").RefuseAtGetData(url, true);
         },
         "text[t];", 1},
        {"text given as a stream", [](Data& d) { d.Offer(CF_TEXT, "t").GiveAsStream(CF_TEXT); }, "",
         1},
        {"file list given as a stream",
         [](Data& d) { d.OfferFiles({"C:\\f"}).GiveAsStream(CF_HDROP); }, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDataObject data;
        c.prepare(data);
        EXPECT_EQ(DropAndDescribe(data), c.expected);
        // Shows that the fetch went the way the case intends; the balance checked next would also
        // hold if nothing had been fetched at all.
        EXPECT_EQ(data.MediaGiven(), c.given);
        ExpectDataLetGo(data);
    }
}

TEST_F(DropTargetTest, DragThatOffersNothingAdmittedShowsNoneAndDeliversNothing) {
    FakeDataObject data;
    // Unicode text is not among the four formats the target asks for, so the drag is refused even
    // though data is there.
    data.Offer(CF_UNICODETEXT, std::string("C\0:\0\0\0", 6));
    DWORD effect = 0;
    // Copy, move and link are all allowed, so the effect of none can come only from the missing
    // format.
    EXPECT_EQ(EnterAndDrop(data, 0, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, &effect),
              E_FAIL);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_NONE});
    EXPECT_EQ(Describe(g_delivered), "");
    // A refused drag must not even fetch; checking the events alone would not show a fetch whose
    // result was thrown away.
    EXPECT_TRUE(data.Fetches().empty());
    ExpectDataLetGo(data);
}

TEST_F(DropTargetTest, EnterLeaveEnterDecidesAcceptanceAnew) {
    FakeDataObject text;
    text.Offer(CF_TEXT, std::string("t\0", 2));
    FakeDataObject nothing;
    DWORD effect = DROPEFFECT_COPY;
    ASSERT_EQ(target_->DragEnter(&text, 0, POINTL{0, 0}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
    EXPECT_EQ(target_->DragLeave(), S_OK);

    // Left: the acceptance is gone until the next enter.
    effect = DROPEFFECT_COPY;
    EXPECT_EQ(target_->DragOver(0, POINTL{0, 0}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_NONE});

    effect = DROPEFFECT_COPY;
    ASSERT_EQ(target_->DragEnter(&nothing, 0, POINTL{0, 0}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_NONE});
    effect = DROPEFFECT_COPY;
    // The drop brings an object with text, but the enter before it saw one without. The target is
    // expected to go by the enter and not to ask again.
    EXPECT_EQ(target_->Drop(&text, 0, POINTL{0, 0}, &effect), E_FAIL);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_NONE}) << "the drop keeps the refusal made at its enter";
    EXPECT_EQ(Describe(g_delivered), "");

    effect = DROPEFFECT_COPY;
    ASSERT_EQ(target_->DragEnter(&text, 0, POINTL{0, 0}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
    EXPECT_EQ(target_->DragLeave(), S_OK);
    effect = DROPEFFECT_COPY;
    // The enter before accepted this same object, so the refusal here can come only from the
    // DragLeave in between.
    EXPECT_EQ(target_->Drop(&text, 0, POINTL{0, 0}, &effect), E_FAIL);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_NONE}) << "a drop after the drag left";
    EXPECT_EQ(Describe(g_delivered), "");
    ExpectDataLetGo(text);
    ExpectDataLetGo(nothing);
}

TEST_F(DropTargetTest, SecondRegistrationIsRefusedAndDropsStillArrive) {
    const HWND window = kt::MainWindow();
    const intptr_t handle = runtime::UnitWindowHandle(conceal_window::kStartWindow);
    EXPECT_EQ(reinterpret_cast<HWND>(handle), window);
    EXPECT_FALSE(runtime::RegisterDropTarget(conceal_window::kDropTarget, handle));
    // A different window is refused as well, so the limit is one registration for the unit and not
    // one for each window.
    EXPECT_FALSE(runtime::RegisterDropTarget(
        conceal_window::kDropTarget,
        reinterpret_cast<intptr_t>(kt::UnitWindow(conceal_window::kPathBox))));
    // The first registration is still the one in force.
    EXPECT_EQ(RegisteredTarget(window), target_);
    // The refused call must leave no trace on the other window either.
    EXPECT_EQ(GetPropA(kt::UnitWindow(conceal_window::kPathBox), "OleDropTargetInterface"),
              nullptr);
    // Asks OLE directly, independently of the window property read above.
    EXPECT_EQ(RegisterDragDrop(window, target_), DRAGDROP_E_ALREADYREGISTERED);

    FakeDataObject data;
    data.OfferFiles({"C:\\still"});
    DWORD effect = 0;
    EXPECT_EQ(EnterAndDrop(data, 0, DROPEFFECT_COPY, &effect), E_FAIL);
    EXPECT_EQ(Describe(g_delivered), "files[C:\\still];");
}

// Shared with the observer below, a free function that cannot reach the fixture. The test sets the
// window before destroying it and clears it afterwards.
IDropTarget* g_targetAtDestroyed = nullptr;
HWND g_windowAtDestroyed = nullptr;

void NoteRegistrationAtDestroyed(std::string_view, Event event) {
    // The unit's name is ignored, so each destroyed event writes the result anew and the last one
    // stands. With no window set nothing is noted.
    if (event == Event::Destroyed && g_windowAtDestroyed) {
        g_targetAtDestroyed = RegisteredTarget(g_windowAtDestroyed);
    }
}

TEST_F(DropTargetTest, RegistrationEndsWithTheWindow) {
    const HWND window = kt::MainWindow();
    target_->AddRef();  // ours alone once the unit and the system let go
    g_windowAtDestroyed = window;
    g_targetAtDestroyed = nullptr;
    runtime::test_hooks::ObserveEvents(NoteRegistrationAtDestroyed);
    // Put back while the window still exists. Clearing the flag keeps TearDown from reaching for
    // the unit after the window is gone.
    runtime::FindUnit(conceal_window::kDropTarget)->handlers = saved_;
    swapped_ = false;
    DestroyWindow(window);
    runtime::test_hooks::ObserveEvents(nullptr);
    g_windowAtDestroyed = nullptr;

    // A comparison of addresses only, made before the test gives up its own reference.
    EXPECT_EQ(g_targetAtDestroyed, target_) << "still registered when the destroyed event comes";
    EXPECT_EQ(kt::MainWindow(), nullptr);
    // Release returns the references left, and zero shows that the test's was the last. After this
    // `target_` must not be used again.
    EXPECT_EQ(target_->Release(), 0u) << "the registration or the unit still holds the object";
}

// Holds the window's registration before the program's turn comes.
class SquatterTarget final : public IDropTarget {
  public:
    IFACEMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDropTarget)) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = this;
        AddRef();
        return S_OK;
    }
    // Counts without ever deleting, as the one instance is a global and not on the heap.
    IFACEMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs_); }
    IFACEMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs_); }
    IFACEMETHODIMP DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
        *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    IFACEMETHODIMP DragOver(DWORD, POINTL, DWORD* effect) override {
        *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    IFACEMETHODIMP DragLeave() override { return S_OK; }
    IFACEMETHODIMP Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override {
        *effect = DROPEFFECT_NONE;
        return E_FAIL;
    }

  private:
    LONG refs_ = 1;
};

// A global, so it is still there for as long as OLE holds the registration on the window.
SquatterTarget g_squatter;
// Starts as a failure, so S_OK proves that the observer ran and took the registration.
HRESULT g_squatted = E_UNEXPECTED;

// Has to run before the program handles the loaded event: OLE allows one target per window, and
// whoever registers first keeps it.
void SquatBeforeLoadedHandler(std::string_view unit, Event event) {
    if (event == Event::Loaded && unit == conceal_window::kStartWindow) {
        g_squatted = RegisterDragDrop(runtime::Runtime().window.Get(), &g_squatter);
    }
}

// The window is registered by other code when the loaded event comes, so the
// program's registration fails; the unit still counts it as made.
class RefusedRegistrationTest : public kt::StartWindowTest {
  protected:
    void SetUp() override {
        g_squatted = E_UNEXPECTED;
        // Installed before the base class loads the window, since the loaded event comes during
        // that call, and removed straight after it.
        runtime::test_hooks::ObserveEvents(SquatBeforeLoadedHandler);
        StartWindowTest::SetUp();
        runtime::test_hooks::ObserveEvents(nullptr);
    }
};

TEST_F(RefusedRegistrationTest, FailedRegistrationStillCountsAsTheOne) {
    const HWND window = kt::MainWindow();
    ASSERT_EQ(g_squatted, S_OK);
    // The program's failed attempt must not have pushed out the target that was there first.
    EXPECT_EQ(RegisteredTarget(window), static_cast<IDropTarget*>(&g_squatter));
    EXPECT_TRUE(IsWindowVisible(window)) << "the window works on without drops";
    // Frees the window, so OLE would now accept a registration. The refusal that follows can then
    // come only from the unit's own record of having registered.
    ASSERT_EQ(RevokeDragDrop(window), S_OK);
    EXPECT_FALSE(runtime::RegisterDropTarget(conceal_window::kDropTarget,
                                             reinterpret_cast<intptr_t>(window)));
    // Confirms that the refused call did not register anything behind its answer.
    EXPECT_EQ(RegisteredTarget(window), nullptr);
}

}  // namespace
