// The resources as the module holds them (the test program embeds the same
// resource script as the exe): each one stored under the language of the
// program's texts, each one found as the runtime and the loader look for it.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const WORD kChinesePrc = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);

std::string ResourceName(LPCSTR name) {
    if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
    return name;
}

struct Stored {
    std::string type, name;
    WORD language;
};

BOOL CALLBACK NoteLanguage(HMODULE, LPCSTR type, LPCSTR name, WORD language, LONG_PTR out) {
    reinterpret_cast<std::vector<Stored>*>(out)->push_back(
        {ResourceName(type), ResourceName(name), language});
    return TRUE;
}

BOOL CALLBACK NoteName(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR out) {
    EnumResourceLanguagesA(module, type, name, NoteLanguage, out);
    return TRUE;
}

BOOL CALLBACK NoteType(HMODULE module, LPSTR type, LONG_PTR out) {
    EnumResourceNamesA(module, type, NoteName, out);
    return TRUE;
}

TEST(Resources, EveryOneIsStoredAsChinesePrc) {
    std::vector<Stored> stored;
    EnumResourceTypesA(nullptr, NoteType, reinterpret_cast<LONG_PTR>(&stored));
    // Both icon groups and their images, definition, manifest, version block.
    EXPECT_GE(stored.size(), 7u);
    for (const Stored& s : stored) {
        EXPECT_EQ(s.language, kChinesePrc) << "type " << s.type << ", name " << s.name;
    }
}

TEST(Resources, AreFoundUnderTheirLanguageAndWithout) {
    struct Case {
        LPCSTR type;
        LPCSTR name;
    };
    const Case cases[] = {
        {RT_RCDATA, "START_WINDOW"},
        {RT_GROUP_ICON, "DEFAULT_ICON"},
        {RT_GROUP_ICON, "WINDOW_ICON"},
        {RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID},
        {RT_VERSION, MAKEINTRESOURCEA(VS_VERSION_INFO)},
    };
    for (const Case& c : cases) {
        const std::string label = ResourceName(c.type) + " " + ResourceName(c.name);
        EXPECT_NE(FindResourceExA(nullptr, c.type, c.name, kChinesePrc), nullptr) << label;
        // What the runtime and the loader ask for: no language named.
        EXPECT_NE(FindResourceA(nullptr, c.name, c.type), nullptr) << label;
    }
}

// The manifest is read at start-up only if the loader finds it; then the
// process's activation context sends comctl32 to version 6.
TEST(Resources, TheManifestBringsCommonControlsSix) {
    ACTCTX_SECTION_KEYED_DATA found = {};
    found.cbSize = sizeof found;
    EXPECT_TRUE(FindActCtxSectionStringA(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION,
                                         "comctl32.dll", &found));
}

}  // namespace
