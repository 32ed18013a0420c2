// The runtime's start-up and shut-down: what holds before the start window
// is loaded, and what is undone when the program ends.
#include <windows.h>
#include <ole2.h>

#include "runtime/runtime_state.h"

namespace runtime {
namespace {

constexpr char kDefinitionResource[] = "START_WINDOW";
constexpr char kDefinitionUnreadable[] = "载入窗口模板数据段出错!";

// The program's own folder, so relative paths name items beside the exe.
// The wide calls, not the ANSI ones: those cut the path at MAX_PATH and turn
// names outside the ANSI code page into '?', and either would leave the
// program in the folder it was started from.
void EnterProgramFolder() {
    static wchar_t path[UNICODE_STRING_MAX_CHARS + 1];  // the longest path, and its NUL
    const DWORD length = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
    if (length == 0 || length >= sizeof path / sizeof path[0]) return;
    DWORD cut = length;
    while (cut > 0 && path[cut - 1] != L'\\') --cut;
    if (cut == 0) return;
    path[cut] = L'\0';  // keep the backslash: "C:\" stays a root
    SetCurrentDirectoryW(path);
}

bool BindHandler(std::string_view name, core::Event event, BoundHandlers& bound) {
    if (name.empty()) return true;
    const bool dropped = event == core::Event::TextDropped || event == core::Event::HtmlDropped ||
                         event == core::Event::UrlDropped || event == core::Event::FilesDropped;
    const RuntimeState& rt = Runtime();
    for (int i = 0; i < rt.handlerCount; ++i) {
        const HandlerEntry& entry = rt.handlerTable[i];
        if (name != entry.name) continue;
        const int e = static_cast<int>(event);
        if (dropped && entry.dropped) bound.dropped[e] = entry.dropped;
        if (!dropped && entry.plain) bound.plain[e] = entry.plain;
        return bound.dropped[e] || bound.plain[e];
    }
    return false;
}

bool BindUnit(const core::UnitDefinition& unit, BoundHandlers& bound) {
    bound = BoundHandlers{};
    for (int e = 0; e < static_cast<int>(core::Event::Count); ++e) {
        if (!BindHandler(unit.handlers[e], static_cast<core::Event>(e), bound)) return false;
    }
    return true;
}

bool ReadDefinition(RuntimeState& rt) {
    HRSRC found = FindResourceA(rt.instance, kDefinitionResource, RT_RCDATA);
    HGLOBAL loaded = found ? LoadResource(rt.instance, found) : nullptr;
    const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    if (!bytes) return false;
    if (!core::ReadWindowDefinition({bytes, SizeofResource(rt.instance, found)}, rt.definition)) {
        return false;
    }
    if (!BindUnit(rt.definition.window, rt.windowHandlers)) return false;
    for (int i = 0; i < rt.definition.unitCount; ++i) {
        if (!BindUnit(rt.definition.units[i], rt.units[i].handlers)) return false;
    }
    return true;
}

}  // namespace

void RuntimeStartup() {
    RuntimeState& rt = Runtime();
    rt.instance = GetModuleHandleA(nullptr);
    // S_FALSE (already initialised) needs its OleUninitialize as well.
    rt.oleInitialised = SUCCEEDED(OleInitialize(nullptr));
    EnterProgramFolder();
    if (!ReadDefinition(rt)) FatalError(kDefinitionUnreadable);
    rt.definitionRead = true;
}

void RuntimeShutdown() {
    RuntimeState& rt = Runtime();
    // Still there only when a fatal error ends the program; destroying it
    // revokes its drop target, as a close does.
    rt.window.Reset();
    if (rt.oleInitialised) OleUninitialize();
    rt.oleInitialised = false;
}

}  // namespace runtime
