// What the recorder needs of the desktop it runs on, but for the screen's
// pictures and the pointer (app/screen_source.h): windows, edit boxes,
// timers, hot keys, dialogs, remembered choices, the spool folder. The
// handlers in app/ speak only to these two interfaces; host/ implements this
// one with Qt widgets (or without windows, for --record), and the tests
// implement both with a fake that records every call.
//
// Every call is made on the one event thread, but for SyncFile.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "app/geometry.h"
#include "app/review.h"

namespace moyuan::app {

// The edit boxes of MainWindow.
enum class EditBox {
  kRightEdge,   // right_edge_box: right edge (exclusive)
  kLeftEdge,    // left_edge_box: left edge
  kTopEdge,     // top_edge_box: top edge
  kBottomEdge,  // bottom_edge_box: bottom edge (exclusive)
  kDelay,       // delay_box: delay of every frame, hundredths of a second
};

// The timers of MainWindow; a period of 0 stops a timer.
enum class Timer {
  kCapture,       // capture_timer: frame capture, 100 ms while recording (in real time: the delay)
  kFirstCorner,   // first_corner_timer: first-corner tracker, 10 ms while running
  kSecondCorner,  // second_corner_timer: second-corner tracker, 10 ms while running
  kHotKeyRetry,   // hot_key_retry_timer: asks again for the hot keys another program
                  // held, every few seconds until all are ours
  kCountdown,     // countdown_timer: the countdown before a recording's first frame
};

// Key codes of the global hot keys (the values of the Windows virtual keys).
// Pause and resume is F9: every keyboard has it (many laptops lack
// Pause/Break), and the common desktops bind nothing to it without a
// modifier (F4 is half of Alt+F4, and a plain key in many programs). Like
// F1-F3 it is a plain key, which is what RegisterHotKey grabs (Shift+F2
// would need a modifier, and would sit next to F2, the stop).
enum class HotKey : std::uint32_t { kF1 = 0x70, kF2 = 0x71, kF3 = 0x72, kF9 = 0x78 };

// Choices made in MainWindow's context menu and remembered between runs.
enum class Choice {
  kFineColors,  // "精细色彩": frames reduced with FrameInfo::FineColors
  kOptimizedSaving,  // "优化文件大小": recordings saved optimised (GifMaker::Optimize)
  kRealTime,   // "按延时实时录制": a frame every delay, not every 100 ms
  kCountdown,  // "倒计时": seconds between a start and the first frame (a number)
  kRecordWindow,  // "录制窗口": the rectangle follows a window picked with the mouse
  kShowClicks,    // "显示鼠标点击": a ring at the pointer while a mouse button is held
  kReview,     // "保存前查看": F2 opens the review window before the save dialog
  kShowKeys,   // "显示按键": the keys typed shown in a caption at the bottom-left
};

// The answers to the question asked before an unsaved recording would be
// lost (the window closing).
enum class SaveChoice {
  kSave,     // "保存": through the save dialog of F2
  kDiscard,  // "不保存"
  kCancel,   // "取消": nothing happens
};

struct SaveDialogSettings {
  std::string title;             // "保存录象图片"
  std::string filter;            // "GIF图片(*.gif)|*.gif"
  std::string default_extension;  // "gif": added to a name typed without one
  bool prompt_overwrite = true;
  bool folder_must_exist = true;
  std::string folder;     // where the dialog opens; empty: its own choice (also when missing)
  std::string file_name;  // the name it suggests, e.g. "墨鸢-2026-12-13-0953.gif"; empty: none
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Windows.
  virtual void LoadHelpWindow() = 0;  // hidden, owned by MainWindow, not modal
  virtual WindowRect MainWindowRect() = 0;
  virtual void MoveHelpWindow(std::int32_t left, std::int32_t top) = 0;  // size kept
  virtual void SetMainWindowVisible(bool visible) = 0;  // effective before the next capture
  virtual void SetHelpWindowVisible(bool visible) = 0;

  // System-wide hot key without modifiers; its presses reach the recorder's
  // OnHotKey with the identifier returned here. Identifiers are distinct and
  // never 0; 0 means the key could not be registered.
  virtual std::int32_t RegisterHotKey(HotKey key) = 0;

  // Controls and timers.
  virtual std::string BoxText(EditBox box) = 0;
  virtual void SetBoxText(EditBox box, const std::string& text) = 0;
  virtual void SetTimerPeriod(Timer timer, std::int32_t milliseconds) = 0;
  // Marks a box whose text a start refused, so that it stands out, and
  // gives it the focus; or takes the mark off again.
  virtual void MarkBox(EditBox box, bool marked) = 0;

  // Lets every event already waiting run before it returns.
  virtual void ProcessPendingEvents() = 0;
  // Modal save-file dialog; the full path chosen, or nothing when cancelled.
  // Events keep being delivered while it is open.
  virtual std::optional<std::string> AskSavePath(const SaveDialogSettings& settings) = 0;
  // A message box over MainWindow (a failed save, a recording stopped by a
  // full disk, recordings kept in memory).
  virtual void ShowMessage(const std::string& title, const std::string& text) = 0;

  // Remembered choices: the value stored last, in this run or an earlier
  // one; `fallback` when none was stored.
  virtual bool RememberedChoice(Choice choice, bool fallback) = 0;
  virtual void RememberChoice(Choice choice, bool on) = 0;
  // The same for a choice that is a number (kCountdown). The default
  // remembers nothing.
  virtual std::int32_t RememberedNumber(Choice choice, std::int32_t fallback);
  virtual void RememberNumber(Choice choice, std::int32_t value);
  // Recordings on disk.
  // The folder that holds the spool files of recordings; the recorder makes
  // it when missing. Empty when there is no such place.
  virtual std::string SpoolFolder() = 0;
  // A question box over MainWindow with the answers yes and no; true for yes.
  virtual bool AskYesNo(const std::string& title, const std::string& text) = 0;
  // A question box over MainWindow with the answers save, discard and cancel.
  virtual SaveChoice AskSaveOrDiscard(const std::string& title, const std::string& text) = 0;
  // Brings the dialog or question box of ours that is open (AskSavePath,
  // AskYesNo, AskSaveOrDiscard) in front and gives it the focus.
  virtual void BringDialogForward() = 0;
  // A save of `total` frames has written `done` of them; called after every
  // frame, the last time with done == total. The host may show progress
  // and let events run meanwhile.
  virtual void SaveProgress(std::size_t done, std::size_t total) = 0;
  // The outline that shows the capture rectangle on the screen: thin lines
  // just outside `area` (screen pixels), where the screen has room for them
  // (app/outline.h), never inside it, so no capture of the area shows them.
  // Shown again with another area, it moves there. A platform without
  // windows shows none.
  virtual void ShowOutline(const ScreenRect& area);
  virtual void HideOutline();
  // The folder a recording was last saved in, in this run or an earlier
  // one; empty when none was stored.
  virtual std::string RememberedFolder();
  virtual void RememberFolder(const std::string& folder);
  // The wall clock: seconds since 1970 (UTC). The default is the system's.
  virtual std::int64_t WallClock();
  // Waits until what was written to the open file `fd` is on the disk
  // (a power cut no longer loses it); false on failure. Called on the
  // thread that prepares frames, never on the event thread: it may take a
  // while. The default is fdatasync.
  virtual bool SyncFile(int fd);
  // A recording has been paused (true) or resumed (false); a stop ends a
  // pause without this call. The host may say so (the tray's tooltip); the
  // default does nothing.
  virtual void ShowPaused(bool paused);
  // The countdown before a recording's first frame: `seconds` left, shown
  // large over `area` (screen pixels); shown again, the number changes.
  // Hidden, it is off the screen, and what it covered drawn again, before
  // the next capture. A platform without windows may count elsewhere (a
  // terminal); the default shows nothing.
  virtual void ShowCountdown(const ScreenRect& area, std::int32_t seconds);
  virtual void HideCountdown();
  // A clock that only goes forward, for the frames' delays in real time.
  // The default is steady_clock.
  virtual std::chrono::steady_clock::time_point Now();
  // The review window 查看/编辑 over the recording `session` holds:
  // returns when it closes (saved, thrown away, or just closed, which
  // keeps the recording for a later save or recovery). Events keep being
  // delivered while it is open. A platform without windows has none: the
  // default returns at once.
  virtual void ShowReview(ReviewSession& session);
  // A line for whoever watches the program's log, not worth a dialog (a
  // file passed over among the leftover recordings). The default writes
  // "moyuan: LINE" to standard error.
  virtual void Note(const std::string& line);
};

}  // namespace moyuan::app
