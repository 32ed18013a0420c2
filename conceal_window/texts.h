// The window's unit names and every text it shows. Stored as code page 936
// bytes (the build compiles these sources with that execution charset).
#pragma once

namespace conceal_window {

// Units, by the names the window definition gives them.
inline constexpr char kStartWindow[] = "启动窗口";
inline constexpr char kPathBox[] = "编辑框1";
inline constexpr char kStatusBox[] = "编辑框2";
inline constexpr char kHideButton[] = "按钮2";
inline constexpr char kRestoreButton[] = "按钮3";
inline constexpr char kDropTarget[] = "拖放对象1";

// A folder is hidden exactly when its name ends with this, letter case included.
inline constexpr char kConcealmentSuffix[] = ".{20D04FE0-3AEA-1069-A2D8-08002B30309D}";
inline constexpr char kDriveRootTail[] = ":\\";

inline constexpr char kPleaseChoose[] = " 请先选择文件夹……";
inline constexpr char kDriveRootVerdict[] = "不能选择驱动器……";
inline constexpr char kReadOnlyVerdict[] = " 文件夹为只读！不能进行操作……";
inline constexpr char kCanRestoreVerdict[] = " 该文件夹可以解密！";
inline constexpr char kCanHideVerdict[] = " 该文件夹可以加密！";

inline constexpr char kBrowseTitle[] = "文件夹浏览";
inline constexpr char kCongratulations[] = "恭喜你！";
inline constexpr char kHidden[] = "程序已完成加密！\r\n请到文件夹所在目录查看！";
inline constexpr char kRestored[] = "程序已完成恢复！\r\n请到文件夹所在目录查看！";
inline constexpr char kOnlyFolders[] = "只能选择文件夹！";

}  // namespace conceal_window
