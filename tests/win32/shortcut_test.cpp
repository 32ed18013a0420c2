// Shortcut files: what ShortcutTarget reads from shortcuts written by the
// shell's link object and from shortcuts made by real Windows, and what the
// drop handlers make of a dropped shortcut.
#include <windows.h>
#include <shlobj.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "conceal_window/handlers.h"
#include "conceal_window/texts.h"
#include "runtime/runtime.h"
#include "runtime/unique.h"
#include "window_fixture.h"

namespace {

using conceal_window::kPathBox;

std::wstring Wide(const std::string& bytes) {
    std::wstring wide(bytes.size() + 1, L'\0');
    const int units = MultiByteToWideChar(CP_ACP, 0, bytes.c_str(), -1, &wide[0],
                                          static_cast<int>(wide.size()));
    wide.resize(units > 0 ? static_cast<size_t>(units - 1) : 0);
    return wide;
}

// Long names go through the wide calls with the "\\?\" prefix.
std::wstring LongName(const std::string& path) { return L"\\\\?\\" + Wide(path); }

// A folder whose path is too long for the ANSI calls, made and removed with
// the files put in it through the wide ones.
class LongFolder {
  public:
    explicit LongFolder(std::string path) : path_(std::move(path)) {
        made_ = CreateDirectoryW(LongName(path_).c_str(), nullptr) != FALSE;
    }
    ~LongFolder() {
        const std::wstring folder = LongName(path_);
        WIN32_FIND_DATAW found;
        {
            // Closed before the folder goes: an open search keeps it on Windows.
            const kt::UniqueFind search(FindFirstFileW((folder + L"\\*").c_str(), &found));
            if (search) {
                do {
                    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                        DeleteFileW((folder + L"\\" + found.cFileName).c_str());
                    }
                } while (FindNextFileW(search.Get(), &found));
            }
        }
        RemoveDirectoryW(folder.c_str());
    }
    LongFolder(const LongFolder&) = delete;
    LongFolder& operator=(const LongFolder&) = delete;
    bool Made() const { return made_; }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    bool made_ = false;
};

// A shortcut written by the shell's link object, as a user's shell would.
bool MakeShortcut(const std::string& file, const std::string& target,
                  const std::string& arguments = "") {
    runtime::ComPtr<IShellLinkA> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                link.Put()))) {
        return false;
    }
    if (FAILED(link->SetPath(target.c_str()))) return false;
    if (!arguments.empty() && FAILED(link->SetArguments(arguments.c_str()))) return false;
    runtime::ComPtr<IPersistFile> persist;
    if (FAILED(link->QueryInterface(IID_IPersistFile, persist.Put()))) return false;
    return SUCCEEDED(persist->Save(Wide(file).c_str(), TRUE));
}

// The target as our own reading gives it, without ShortcutTarget's limits:
// shows that a file ShortcutTarget refuses is a readable shortcut.
std::string TargetReadDirectly(const std::wstring& file) {
    runtime::ComPtr<IShellLinkA> link;
    runtime::ComPtr<IPersistFile> persist;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                link.Put())) ||
        FAILED(link->QueryInterface(IID_IPersistFile, persist.Put())) ||
        FAILED(persist->Load(file.c_str(), STGM_READ))) {
        return "\x01unreadable";
    }
    std::vector<char> buffer(4096, '\0');
    link->GetPath(buffer.data(), static_cast<int>(buffer.size()), nullptr, 0);
    return std::string(buffer.data());
}

// A shortcut file in the shell-link format by hand: a header and a link
// info block whose local base path is `target` (code page bytes), nothing
// else. The link object refuses to store a target this long itself.
std::string HandMadeShortcut(const std::string& target) {
    auto u32 = [](std::string& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    std::string file;
    u32(file, 0x4C);  // header size
    file += std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
    u32(file, SLDF_HAS_LINK_INFO);             // without SLDF_UNICODE: ANSI strings
    u32(file, FILE_ATTRIBUTE_DIRECTORY);       // the target's attributes
    file += std::string(24, '\0');             // creation, access, write times
    u32(file, 0);                              // file size
    u32(file, 0);                              // icon index
    u32(file, 1);                              // show command: normal
    file += std::string(2 + 2 + 4 + 4, '\0');  // hot key, reserved
    const uint32_t headerSize = 0x1C, volumeSize = 0x11;
    const uint32_t basePathOffset = headerSize + volumeSize;
    const uint32_t suffixOffset = basePathOffset + static_cast<uint32_t>(target.size()) + 1;
    const uint32_t infoSize = suffixOffset + 1;
    u32(file, infoSize);
    u32(file, headerSize);
    u32(file, 0x01);  // VolumeIDAndLocalBasePath
    u32(file, headerSize);
    u32(file, basePathOffset);
    u32(file, 0);  // no network part
    u32(file, suffixOffset);
    u32(file, volumeSize);
    u32(file, 3);  // a fixed drive
    u32(file, 0x12345678);
    u32(file, 0x10);  // label offset: the empty label below
    file += '\0';
    file += target + '\0';
    file += '\0';  // no common path suffix
    u32(file, 0);  // terminal block
    return file;
}

bool UnderWine() {
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

std::string TargetOf(const std::string& path) {
    return std::string(runtime::ShortcutTarget(path.c_str()).view());
}

class ShortcutTest : public kt::StartWindowTest {
  protected:
    void SetUp() override {
        StartWindowTest::SetUp();
        ASSERT_TRUE(kt::MakeFolder(folder_));
        ASSERT_TRUE(kt::MakeFolder(other_));
        ASSERT_TRUE(kt::WriteFile(file_, "x"));
    }

    kt::ScratchFolder scratch_;
    const std::string folder_ = scratch_ / "target folder";
    const std::string other_ = scratch_ / "目标文件夹";
    const std::string file_ = scratch_ / "target.txt";
};

TEST_F(ShortcutTest, TargetOfShortcutsWrittenByTheShell) {
    const std::string gone = scratch_ / "gone";
    ASSERT_TRUE(kt::MakeFolder(gone));
    ASSERT_TRUE(MakeShortcut(scratch_ / "folder.lnk", folder_));
    ASSERT_TRUE(MakeShortcut(scratch_ / "chinese.lnk", other_));
    ASSERT_TRUE(MakeShortcut(scratch_ / "file.lnk", file_));
    ASSERT_TRUE(MakeShortcut(scratch_ / "args.lnk", file_, "-a \"b c\""));
    ASSERT_TRUE(MakeShortcut(scratch_ / "gone.lnk", gone));
    ASSERT_TRUE(MakeShortcut(scratch_ / "upper.LNK", folder_));
    ASSERT_TRUE(MakeShortcut(scratch_ / "root.lnk", "C:\\"));
    ASSERT_TRUE(RemoveDirectoryA(gone.c_str()));
    ASSERT_TRUE(kt::WriteFile(scratch_ / "text.lnk", "not a shortcut"));
    ASSERT_TRUE(kt::MakeFolder(scratch_ / "dir.lnk"));

    struct Case {
        const char* name;
        std::string path, expected;
    };
    const Case cases[] = {
        {"to a folder", scratch_ / "folder.lnk", folder_},
        {"to a folder in code page 936", scratch_ / "chinese.lnk", other_},
        {"the extension left off", scratch_ / "folder", folder_},
        {"to a file", scratch_ / "file.lnk", file_},
        {"with arguments", scratch_ / "args.lnk", file_ + " -a \"b c\""},
        {"to a deleted folder: the stored path", scratch_ / "gone.lnk", gone},
        {"upper-case extension, named as it is", scratch_ / "upper.LNK", folder_},
        {"upper-case extension, asked for in lower case", scratch_ / "upper.lnk", folder_},
        {"to a drive root", scratch_ / "root.lnk", "C:\\"},
        {"not a shortcut file", scratch_ / "text.lnk", ""},
        {"a folder named like a shortcut", scratch_ / "dir.lnk", ""},
        {"no such file", scratch_ / "missing.lnk", ""},
        {"no such file, extension left off", scratch_ / "missing", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.path);
        EXPECT_EQ(TargetOf(c.path), c.expected);
    }
}

// The name must fit in 260 UTF-16 units with its NUL.
TEST_F(ShortcutTest, NameLongerThan259CharactersGivesNothing) {
    ASSERT_TRUE(MakeShortcut(scratch_ / "folder.lnk", folder_));
    const LongFolder folder(scratch_ / std::string(120, 'd'));
    ASSERT_TRUE(folder.Made());
    const std::string& deep = folder.Path();
    for (size_t length : {259u, 260u}) {
        SCOPED_TRACE(length);
        const size_t nameLength = length - deep.size() - 1 - 4;
        const std::string path = deep + "\\" + std::string(nameLength, 'n') + ".lnk";
        ASSERT_EQ(path.size(), length);
        ASSERT_TRUE(
            CopyFileW(LongName(scratch_ / "folder.lnk").c_str(), LongName(path).c_str(), TRUE));
        ASSERT_EQ(TargetReadDirectly(Wide(path)), folder_) << "the copy is a readable shortcut";
        EXPECT_EQ(TargetOf(path), length == 259 ? folder_ : "");
    }
}

// Both 1024-byte buffers are cut to 1023 bytes and terminated.
TEST_F(ShortcutTest, TargetAndArgumentsAreCutAt1023Bytes) {
    for (size_t length : {1023u, 1024u, 1500u}) {
        SCOPED_TRACE("target of " + std::to_string(length) + " bytes");
        const std::string target = "C:\\" + std::string(length - 3, 't');
        const std::string file = scratch_ / ("long" + std::to_string(length) + ".lnk");
        ASSERT_TRUE(kt::WriteFile(file, HandMadeShortcut(target)));
        ASSERT_EQ(TargetReadDirectly(Wide(file)), target) << "the hand-made file reads back whole";
        EXPECT_EQ(TargetOf(file), target.substr(0, 1023));
    }
    for (size_t length : {1023u, 1024u, 1500u}) {
        SCOPED_TRACE("arguments of " + std::to_string(length) + " bytes");
        const std::string arguments(length, 'a');
        const std::string file = scratch_ / ("args" + std::to_string(length) + ".lnk");
        ASSERT_TRUE(MakeShortcut(file, file_, arguments));
        EXPECT_EQ(TargetOf(file), file_ + " " + arguments.substr(0, 1023));
    }
}

// Shortcut files made by real Windows, read under this system's link object.
TEST_F(ShortcutTest, RealShortcutFiles) {
    const std::string source = KESTRUNE_LNK_SAMPLES;
    ASSERT_TRUE(kt::Exists(source + "\\pylnk_local_folder.lnk"))
        << "no shortcut samples in " << source;
    const bool wine = UnderWine();
    struct Case {
        const char* file;
        std::string expected;
        bool wineOnly;  // Windows gives another answer, not checked elsewhere
    };
    const Case cases[] = {
        {"pylnk_local_folder.lnk", "C:\\Users\\stray\\Desktop\\New folder", false},
        {"pylnk_local_file_explorer.lnk", "C:\\Windows\\explorer.exe", false},
        {"lnkparse3_microsoft_example.lnk", "C:\\test\\a.txt", false},
        {"ez_local_file_exec_args.lnk",
         "D:\\Devl.Net\\@Perso\\Shellify\\ShellifyTool\\bin\\Debug\\ShellifyTool.exe argument1 argument2 argument3",
         false},
        {"lnkparse3_truncated_extradata_folder.lnk",
         "C:\\Users\\Jonathan\\AppData\\Roaming\\.minecraft", false},
        {"ez_bad_signature_not_a_link.lnk", "", false},
        {"ez_control_panel_applet.lnk", "", false},
        {"pylnk_this_pc.lnk", "", false},
        {"lnkparse3_mtp_device_file.lnk", "", false},
        {"pylnk_uwp_calculator.lnk", "", false},
        // Wine reads only the local path: network and mapped-drive targets,
        // which Windows gives, come back empty here.
        {"pylnk_net_unc_file.lnk", "", true},
        {"pylnk_mapped_drive_file.lnk", "", true},
        {"ez_remote_file_xp_accents.lnk", "", true},
        // Wine drops the path's suffix and keeps the base alone.
        {"lnkparse3_cyrillic_codepage.lnk", "C:\\Users\\", true},
        // Neither character has a form in code page 936.
        {"pylnk_unicode_emoji_file.lnk", "C:\\Users\\Public\\Downloads\\test??and??.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string copy = scratch_ / c.file;
        ASSERT_TRUE(CopyFileA((source + "\\" + c.file).c_str(), copy.c_str(), TRUE));
        const std::string target = TargetOf(copy);
        if (c.wineOnly && !wine) continue;
        EXPECT_EQ(target, c.expected);
    }
}

// ---- The drop handlers with shortcuts --------------------------------------

TEST_F(ShortcutTest, DroppedShortcutToAFolderChoosesTheFolder) {
    ASSERT_TRUE(MakeShortcut(scratch_ / "folder.lnk", folder_));
    ASSERT_TRUE(MakeShortcut(scratch_ / "root.lnk", "C:\\"));
    // Names that end in "lnk" without a dot are taken for shortcuts with the
    // extension left off: a shortcut of that name beside them decides.
    ASSERT_TRUE(kt::MakeFolder(scratch_ / "backlnk"));
    ASSERT_TRUE(MakeShortcut(scratch_ / "backlnk.lnk", other_));
    ASSERT_TRUE(kt::MakeFolder(scratch_ / "發nk"));  // trail byte 0x6C before "nk"
    ASSERT_TRUE(MakeShortcut(scratch_ / "發nk.lnk", other_));
    struct Case {
        const char* name;
        std::string dropped, path, status;
    };
    const Case cases[] = {
        {"to a folder", scratch_ / "folder.lnk", folder_, conceal_window::kCanHideVerdict},
        {"to a drive root", scratch_ / "root.lnk", "C:\\", conceal_window::kDriveRootVerdict},
        {"a folder ending in lnk, a shortcut beside it", scratch_ / "backlnk", other_,
         conceal_window::kCanHideVerdict},
        {"a double-byte character before nk, a shortcut beside it", scratch_ / "發nk", other_,
         conceal_window::kCanHideVerdict},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetWindowTextA(kt::UnitWindow(kPathBox), "before");
        kt::BoxRecorder boxes;
        conceal_window::OnFilesDropped(core::Text(c.dropped));
        EXPECT_TRUE(boxes.Boxes().empty());
        EXPECT_EQ(std::string(runtime::GetUnitText(kPathBox).view()), c.path);
        EXPECT_EQ(std::string(runtime::GetUnitText(conceal_window::kStatusBox).view()), c.status);
    }
}

TEST_F(ShortcutTest, DroppedShortcutToAnythingElseIsRefused) {
    const std::string gone = scratch_ / "gone";
    ASSERT_TRUE(kt::MakeFolder(gone));
    ASSERT_TRUE(MakeShortcut(scratch_ / "gone.lnk", gone));
    ASSERT_TRUE(RemoveDirectoryA(gone.c_str()));
    ASSERT_TRUE(MakeShortcut(scratch_ / "file.lnk", file_));
    ASSERT_TRUE(MakeShortcut(scratch_ / "args.lnk", folder_, "/open"));
    ASSERT_TRUE(MakeShortcut(scratch_ / "upper.LNK", folder_));
    ASSERT_TRUE(MakeShortcut(scratch_ / "mixed.Lnk", folder_));
    ASSERT_TRUE(kt::MakeFolder(scratch_ / "backlnk"));
    ASSERT_TRUE(kt::MakeFolder(scratch_ / "發nk"));
    ASSERT_TRUE(kt::MakeFolder(scratch_ / "dir.lnk"));
    // A path that holds ".lnk" elsewhere gets no extension: the folder itself
    // is loaded, and fails, though a shortcut of its name lies beside it.
    for (const char* parent : {"a.lnk.d", "b.LNK.d"}) {
        ASSERT_TRUE(kt::MakeFolder(scratch_ / parent));
        ASSERT_TRUE(kt::MakeFolder(scratch_ / parent + "\\backlnk"));
        ASSERT_TRUE(MakeShortcut(scratch_ / parent + "\\backlnk.lnk", folder_));
    }
    const LongFolder deep(scratch_ / std::string(150, 'd'));
    ASSERT_TRUE(deep.Made());
    const std::string longShortcut = deep.Path() + "\\" + std::string(120, 'n') + ".lnk";
    // To a folder: only the name's length can refuse it.
    ASSERT_TRUE(MakeShortcut(scratch_ / "folder.lnk", folder_));
    ASSERT_TRUE(
        CopyFileW(LongName(scratch_ / "folder.lnk").c_str(), LongName(longShortcut).c_str(), TRUE));

    struct Case {
        const char* name;
        std::string dropped;
    };
    const Case cases[] = {
        {"to a deleted folder", scratch_ / "gone.lnk"},
        {"to a file", scratch_ / "file.lnk"},
        {"to a folder, with arguments", scratch_ / "args.lnk"},
        {"upper-case extension: a file", scratch_ / "upper.LNK"},
        {"mixed-case extension: a file", scratch_ / "mixed.Lnk"},
        {"a folder ending in lnk, nothing beside it", scratch_ / "backlnk"},
        {"a double-byte character before nk, nothing beside it", scratch_ / "發nk"},
        {"a folder ending in .lnk", scratch_ / "dir.lnk"},
        {"a folder ending in lnk under a.lnk.d", scratch_ / "a.lnk.d\\backlnk"},
        {"a folder ending in lnk under b.LNK.d", scratch_ / "b.LNK.d\\backlnk"},
        {"a shortcut name over 259 characters", longShortcut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.dropped);
        SetWindowTextA(kt::UnitWindow(kPathBox), "before");
        SetWindowTextA(kt::UnitWindow(conceal_window::kStatusBox), "status");
        kt::BoxRecorder boxes;
        conceal_window::OnFilesDropped(core::Text(c.dropped));
        const std::vector<kt::SeenBox> seen = boxes.Boxes();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text, conceal_window::kOnlyFolders);
        EXPECT_EQ(std::string(runtime::GetUnitText(kPathBox).view()), "before");
        EXPECT_EQ(std::string(runtime::GetUnitText(conceal_window::kStatusBox).view()), "status");
    }
}

}  // namespace
