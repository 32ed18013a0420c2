// The driver's commands for what the program opens over its window: message
// boxes (read and answered as a user would) and the shell's folder-browse
// dialog (its tree walked level by level).
#include "driver.h"

#include <commctrl.h>
#include <string.h>

#include "screen_capture.h"

namespace driver {
namespace {

const long kIconPaintMs = 3000;

HWND FindBox(DWORD pid) {
    std::vector<HWND> boxes = TopLevelWindows(pid, kBoxClass, true);
    return boxes.empty() ? nullptr : boxes.front();
}

struct BoxParts {
    HWND icon = nullptr;
    std::string text;
    std::string buttons;
};

BOOL CALLBACK CollectBoxPart(HWND h, LPARAM param) {
    auto* parts = reinterpret_cast<BoxParts*>(param);
    std::string cls = ClassOf(h);
    if (lstrcmpiA(cls.c_str(), "Static") == 0) {
        if ((GetWindowLongA(h, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            parts->icon = h;
        } else {
            std::string text;
            if (TextOf(h, &text) && !text.empty() && parts->text.empty()) parts->text = text;
        }
    } else if (lstrcmpiA(cls.c_str(), "Button") == 0) {
        if (!parts->buttons.empty()) parts->buttons += ",";
        parts->buttons += std::to_string(GetDlgCtrlID(h));
    }
    return TRUE;
}

// Another process's icon handle is of no use here, so the box's icon is told
// by its pixels: the one system icon that, drawn the same way, comes closest.
const char* ClassifyIcon(HWND iconStatic) {
    // A box without an icon has an icon control holding none.
    DWORD_PTR held = 0;
    if (!iconStatic ||
        (SendMessageTimeoutA(iconStatic, STM_GETICON, 0, 0, SMTO_NORMAL, kSendTimeoutMs, &held) &&
         held == 0)) {
        return "none";
    }
    RECT r;
    GetClientRect(iconStatic, &r);
    POINT p{0, 0};
    ClientToScreen(iconStatic, &p);
    int w = r.right, h = r.bottom;
    if (w <= 0 || h <= 0) return "unknown";
    screen_capture::Pixels shown;
    if (!screen_capture::CaptureScreen(RECT{p.x, p.y, p.x + w, p.y + h}, &shown)) return "unknown";
    struct Candidate {
        LPCSTR id;
        const char* name;
    } candidates[] = {{IDI_HAND, "stop"},
                      {IDI_EXCLAMATION, "warning"},
                      {IDI_ASTERISK, "information"},
                      {IDI_QUESTION, "question"}};
    const char* best = "unknown";
    unsigned long long bestDistance = ~0ull, secondDistance = ~0ull;
    for (const Candidate& c : candidates) {
        screen_capture::Pixels drawn;
        if (!screen_capture::RenderIcon(LoadIconA(nullptr, c.id), w, h, shown.ColourAt(0, 0),
                                        &drawn, w, h)) {
            continue;
        }
        unsigned long long distance = 0;
        for (size_t i = 0; i < drawn.data.size(); ++i) {
            for (int shift = 0; shift < 24; shift += 8) {
                int a = (shown.data[i] >> shift) & 255, b = (drawn.data[i] >> shift) & 255;
                distance += static_cast<unsigned long long>(a > b ? a - b : b - a);
            }
        }
        if (distance < bestDistance) {
            secondDistance = bestDistance;
            bestDistance = distance;
            best = c.name;
        } else if (distance < secondDistance) {
            secondDistance = distance;
        }
    }
    // A close second means the capture told nothing apart.
    return bestDistance * 2 < secondDistance ? best : "unknown";
}

}  // namespace

void CmdFindBox(const Request& r) {
    long timeoutMs = 0;
    if (!NeedTimeout(r, &timeoutMs)) return;
    if (!NeedProcess()) return;
    DWORD start = GetTickCount();
    HWND box = nullptr;
    while (!(box = FindBox(g_current->pid))) {
        if (WaitForSingleObject(g_current->handle.Get(), 0) == WAIT_OBJECT_0) {
            Reply("err process exited without a message box");
            return;
        }
        if (Expired(start, timeoutMs)) {
            Reply("err timeout");
            return;
        }
        Sleep(kPollMs);
    }
    // A box may be visible before its caption and text are in place.
    std::string caption;
    BoxParts parts;
    while (true) {
        caption.clear();
        parts = BoxParts();
        TextOf(box, &caption);
        EnumChildWindows(box, CollectBoxPart, reinterpret_cast<LPARAM>(&parts));
        if ((!caption.empty() && !parts.text.empty()) || Expired(start, timeoutMs) ||
            !IsWindow(box))
            break;
        Sleep(kPollMs);
    }
    // A box just shown may not have painted its icon yet.
    const char* icon = ClassifyIcon(parts.icon);
    DWORD paintStart = GetTickCount();
    while (strcmp(icon, "unknown") == 0 && !Expired(paintStart, kIconPaintMs)) {
        Sleep(kPollMs);
        icon = ClassifyIcon(parts.icon);
    }
    Reply("ok %llu %s %s %s %s", Number(box), Hex(caption).c_str(), Hex(parts.text).c_str(), icon,
          parts.buttons.empty() ? "-" : parts.buttons.c_str());
}

void CmdPressBox(const Request& r) {
    long id = 0;
    if (r.args.size() < 2 || !ParseInt(r.args[1].text, &id)) {
        Reply("err usage: press-box <button-id>");
        return;
    }
    if (!NeedProcess()) return;
    HWND box = FindBox(g_current->pid);
    if (!box) {
        Reply("err no message box");
        return;
    }
    HWND button = GetDlgItem(box, static_cast<int>(id));
    if (!button) {
        Reply("err the box has no button %ld", id);
        return;
    }
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    Reply("ok");
}

namespace {

// The shell's folder-browse dialog: a dialog whose folder tree is a tree view.
HWND FindBrowseDialog(DWORD pid) {
    for (HWND h : TopLevelWindows(pid, kBoxClass, true)) {
        if (FindWindowExA(h, nullptr, "SysTreeView32", nullptr)) return h;
    }
    return nullptr;
}

BOOL CALLBACK CollectStaticText(HWND h, LPARAM param) {
    auto* texts = reinterpret_cast<std::string*>(param);
    std::string text;
    if (lstrcmpiA(ClassOf(h).c_str(), "Static") == 0 && TextOf(h, &text) && !text.empty()) {
        if (!texts->empty()) *texts += ",";
        *texts += Hex(text);
    }
    return TRUE;
}

}  // namespace

// "find-browse <timeout_ms>": waits for the browse dialog; answers its
// handle, its owner's and the texts of its static lines.
void CmdFindBrowse(const Request& r) {
    long timeoutMs = 0;
    if (!NeedTimeout(r, &timeoutMs)) return;
    if (!NeedProcess()) return;
    DWORD start = GetTickCount();
    HWND dialog = nullptr;
    while (!(dialog = FindBrowseDialog(g_current->pid))) {
        if (Expired(start, timeoutMs)) {
            Reply("err timeout");
            return;
        }
        Sleep(kPollMs);
    }
    std::string texts;
    EnumChildWindows(dialog, CollectStaticText, reinterpret_cast<LPARAM>(&texts));
    Reply("ok %llu %llu %s", Number(dialog), Number(GetWindow(dialog, GW_OWNER)),
          texts.empty() ? "-" : texts.c_str());
}

namespace {

// A tree view of another process: item handles pass as they are, but an
// item's text has to be read through memory of that process.
class RemoteTree {
  public:
    RemoteTree(HANDLE process, HWND tree) : process_(process), tree_(tree) {
        remote_ = static_cast<char*>(
            VirtualAllocEx(process, nullptr, kRoom, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    }
    ~RemoteTree() {
        if (remote_) VirtualFreeEx(process_, remote_, 0, MEM_RELEASE);
    }
    RemoteTree(const RemoteTree&) = delete;
    RemoteTree& operator=(const RemoteTree&) = delete;
    bool Usable() const { return remote_ != nullptr; }

    HTREEITEM Next(HTREEITEM item, UINT relation) const {
        DWORD_PTR result = 0;
        SendMessageTimeoutA(tree_, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item),
                            SMTO_NORMAL, kSendTimeoutMs, &result);
        return reinterpret_cast<HTREEITEM>(result);
    }
    std::string Text(HTREEITEM item) const {
        TVITEMA query{};
        query.mask = TVIF_TEXT;
        query.hItem = item;
        query.pszText = remote_ + sizeof query;
        query.cchTextMax = static_cast<int>(kRoom - sizeof query);
        char text[kRoom] = {0};
        DWORD_PTR result = 0;
        if (!WriteProcessMemory(process_, remote_, &query, sizeof query, nullptr) ||
            !WriteProcessMemory(process_, remote_ + sizeof query, text, 1, nullptr) ||
            !SendMessageTimeoutA(tree_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote_),
                                 SMTO_NORMAL, kSendTimeoutMs, &result) ||
            !ReadProcessMemory(process_, remote_ + sizeof query, text, kRoom - sizeof query - 1,
                               nullptr)) {
            return std::string();
        }
        return text;
    }
    // The children of an item, which the dialog fills in as it expands.
    std::vector<HTREEITEM> Children(HTREEITEM item) const {
        DWORD_PTR result = 0;
        SendMessageTimeoutA(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item),
                            SMTO_NORMAL, kExpandTimeoutMs, &result);
        std::vector<HTREEITEM> children;
        for (HTREEITEM child = Next(item, TVGN_CHILD); child; child = Next(child, TVGN_NEXT)) {
            children.push_back(child);
        }
        return children;
    }
    bool Select(HTREEITEM item) const {
        DWORD_PTR result = 0;
        SendMessageTimeoutA(tree_, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item),
                            SMTO_NORMAL, kSendTimeoutMs, &result);
        return SendMessageTimeoutA(tree_, TVM_SELECTITEM, TVGN_CARET,
                                   reinterpret_cast<LPARAM>(item), SMTO_NORMAL, kSendTimeoutMs,
                                   &result) &&
               result && Next(nullptr, TVGN_CARET) == item;
    }

  private:
    static const size_t kRoom = 1024;
    static const UINT kExpandTimeoutMs = 30000;
    HANDLE process_;
    HWND tree_;
    char* remote_ = nullptr;
};

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// "browse-walk <path>": walks the open browse dialog's tree from the desktop
// to a folder ("Z:\" or "Z:\a\b"), as a user opens one level after another,
// and selects it. The drive is the item "(Z:)" under one of the desktop's
// items, each folder below it the child of that name.
void CmdBrowseWalk(const Request& r) {
    if (r.args.size() < 2 || r.args[1].text.size() < 3 ||
        r.args[1].text.compare(1, 2, ":\\") != 0) {
        Reply("err usage: browse-walk <drive>:\\[folder\\...]");
        return;
    }
    if (!NeedProcess()) return;
    const std::string& path = r.args[1].text;
    HWND dialog = FindBrowseDialog(g_current->pid);
    HWND treeWindow = dialog ? FindWindowExA(dialog, nullptr, "SysTreeView32", nullptr) : nullptr;
    if (!treeWindow) {
        Reply("err no browse dialog");
        return;
    }
    RemoteTree tree(g_current->handle.Get(), treeWindow);
    if (!tree.Usable()) {
        Reply("err VirtualAllocEx failed: %lu", GetLastError());
        return;
    }
    HTREEITEM desktop = tree.Next(nullptr, TVGN_ROOT);
    if (!desktop) {
        Reply("err the tree has no root");
        return;
    }
    const std::string drive = "(" + path.substr(0, 2) + ")";
    HTREEITEM at = nullptr;
    for (HTREEITEM top : tree.Children(desktop)) {
        for (HTREEITEM child : tree.Children(top)) {
            if (EndsWith(tree.Text(child), drive)) at = child;
        }
        if (at) break;
    }
    if (!at) {
        Reply("err no item %s in the tree", drive.c_str());
        return;
    }
    size_t from = 3;
    while (from < path.size()) {
        size_t end = path.find('\\', from);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(from, end - from);
        from = end + 1;
        if (name.empty()) continue;
        HTREEITEM found = nullptr;
        for (HTREEITEM child : tree.Children(at)) {
            if (_stricmp(tree.Text(child).c_str(), name.c_str()) == 0) found = child;
        }
        if (!found) {
            Reply("err no folder %s in the tree", Hex(name).c_str());
            return;
        }
        at = found;
    }
    if (!tree.Select(at)) {
        Reply("err the item could not be selected");
        return;
    }
    Reply("ok %s", Hex(tree.Text(tree.Next(nullptr, TVGN_CARET))).c_str());
}

// "item-rect <hwnd> <id>": where a dialog's control is on the screen, for a
// real click on it.
void CmdItemRect(const Request& r) {
    long hwnd = 0, id = 0;
    if (r.args.size() < 3 || !ParseInt(r.args[1].text, &hwnd) || !ParseInt(r.args[2].text, &id)) {
        Reply("err usage: item-rect <hwnd> <control-id>");
        return;
    }
    HWND item = GetDlgItem(reinterpret_cast<HWND>(static_cast<INT_PTR>(hwnd)),
                           static_cast<int>(id));
    if (!item) {
        Reply("err no control %ld", id);
        return;
    }
    RECT rect;
    GetWindowRect(item, &rect);
    ReplyRect(rect);
}

// "wait-no-dialog <timeout_ms>": until the program shows no dialog or box.
void CmdWaitNoDialog(const Request& r) {
    long timeoutMs = 0;
    if (!NeedTimeout(r, &timeoutMs)) return;
    if (!NeedProcess()) return;
    DWORD start = GetTickCount();
    while (!TopLevelWindows(g_current->pid, kBoxClass, true).empty()) {
        if (Expired(start, timeoutMs)) {
            Reply("err timeout");
            return;
        }
        Sleep(kPollMs);
    }
    Reply("ok");
}

}  // namespace driver
