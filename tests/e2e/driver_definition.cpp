// The driver's view of the window definition stored in an exe: its units in
// the order the runtime numbers their windows, and copies of the program
// whose definition is spoilt on purpose.
#include "driver.h"

namespace driver {
namespace {

const char kDefinitionName[] = "START_WINDOW";

struct LanguageSearch {
    WORD language = 0;
    int count = 0;
};

BOOL CALLBACK FirstLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR param) {
    auto* search = reinterpret_cast<LanguageSearch*>(param);
    if (search->count++ == 0) search->language = language;
    return TRUE;
}

}  // namespace

bool ReadDefinition(const char* exe, std::string* bytes, WORD* language) {
    const UniqueModule m(LoadLibraryExA(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!m) return false;
    HRSRC r = FindResourceA(m.Get(), kDefinitionName, RT_RCDATA);
    if (!r) return false;
    const DWORD size = SizeofResource(m.Get(), r);
    const char* data = static_cast<const char*>(LockResource(LoadResource(m.Get(), r)));
    if (!data) return false;
    bytes->assign(data, size);
    LanguageSearch search;
    EnumResourceLanguagesA(m.Get(), RT_RCDATA, kDefinitionName, FirstLanguage,
                           reinterpret_cast<LONG_PTR>(&search));
    *language = search.language;
    return true;
}

const std::vector<DefinedUnit>* UnitsOf(Process& p) {
    if (!p.unitsRead) {
        std::string bytes;
        WORD language = 0;
        if (!ReadDefinition(p.exe.c_str(), &bytes, &language)) {
            Reply("err %s has no RCDATA %s", p.exe.c_str(), kDefinitionName);
            return nullptr;
        }
        // The program's own reader, which numbers the units as the runtime
        // numbers their windows.
        core::WindowDefinition definition;
        if (!core::ReadWindowDefinition(bytes, definition)) {
            Reply("err the window definition in %s is not readable", p.exe.c_str());
            return nullptr;
        }
        p.units.clear();
        for (int i = 0; i < definition.unitCount; ++i) {
            const core::UnitDefinition& unit = definition.units[i];
            p.units.push_back({unit.type, std::string(unit.name)});
        }
        p.unitsRead = true;
    }
    return &p.units;
}

namespace {

// Renames the definition in the copy's resource directory, where its name is
// stored as a counted UTF-16 string: Wine's UpdateResource does not remove.
bool RenameDefinition(const std::string& exe) {
    const UniqueFile file(CreateFileA(exe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
    if (!file) return false;
    DWORD size = GetFileSize(file.Get(), nullptr);
    std::string bytes(size, '\0');
    DWORD done = 0;
    bool ok = ReadFile(file.Get(), &bytes[0], size, &done, nullptr) && done == size;
    std::string counted(1, static_cast<char>(sizeof kDefinitionName - 1));
    counted += '\0';
    for (const char* c = kDefinitionName; *c; ++c) {
        counted += *c;
        counted += '\0';
    }
    size_t at = ok ? bytes.find(counted) : std::string::npos;
    // Exactly one place, or the patch might hit something else.
    ok = at != std::string::npos && bytes.find(counted, at + 1) == std::string::npos;
    if (ok) {
        size_t last = at + counted.size() - 2;
        bytes[last] = bytes[last] == 'X' ? 'Y' : 'X';
        ok = SetFilePointer(file.Get(), 0, nullptr, FILE_BEGIN) == 0 &&
             WriteFile(file.Get(), bytes.data(), size, &done, nullptr) && done == size;
    }
    return ok;
}

}  // namespace

// Copies the program and spoils its stored window definition: "garbage" puts
// bytes of the same length that are no definition in its place, "truncated"
// keeps its first half, "missing" renames it so that none is found.
void CmdCorruptResource(const Request& r) {
    if (r.args.size() < 4) {
        Reply("err usage: corrupt-resource <src-exe> <dst-exe> garbage|truncated|missing");
        return;
    }
    const std::string& src = r.args[1].text;
    const std::string& dst = r.args[2].text;
    const std::string& mode = r.args[3].text;
    std::string original;
    WORD language = 0;
    if (!ReadDefinition(src.c_str(), &original, &language)) {
        Reply("err %s has no RCDATA %s", src.c_str(), kDefinitionName);
        return;
    }
    std::string replacement;
    if (mode == "garbage") {
        unsigned state = 12345;
        for (size_t i = 0; i < original.size(); ++i) {
            state = state * 1103515245u + 12345u;
            replacement += static_cast<char>(state >> 16);
        }
    } else if (mode == "truncated") {
        replacement = original.substr(0, original.size() / 2);
    } else if (mode != "missing") {
        Reply("err unknown mode %s", mode.c_str());
        return;
    }
    if (!CopyFileA(src.c_str(), dst.c_str(), FALSE)) {
        Reply("err CopyFile failed: %lu", GetLastError());
        return;
    }
    if (mode == "missing") {
        if (!RenameDefinition(dst)) {
            Reply("err cannot rename the definition in %s", dst.c_str());
            return;
        }
    } else {
        ResourceUpdate update(dst.c_str());
        if (!update.Get()) {
            Reply("err BeginUpdateResource failed: %lu", GetLastError());
            return;
        }
        if (!UpdateResourceA(update.Get(), RT_RCDATA, kDefinitionName, language,
                             const_cast<char*>(replacement.data()),
                             static_cast<DWORD>(replacement.size()))) {
            Reply("err UpdateResource failed: %lu", GetLastError());
            return;
        }
        if (!update.Commit()) {
            Reply("err EndUpdateResource failed: %lu", GetLastError());
            return;
        }
    }
    // Read it back: the test is only worth something if the copy is spoilt.
    std::string now;
    WORD nowLanguage = 0;
    bool present = ReadDefinition(dst.c_str(), &now, &nowLanguage);
    if (mode == "missing" ? present : (!present || now != replacement)) {
        Reply("err the copy does not hold the spoilt definition");
        return;
    }
    Reply("ok %lu %ld", static_cast<unsigned long>(original.size()),
          present ? static_cast<long>(now.size()) : -1L);
}

}  // namespace driver
