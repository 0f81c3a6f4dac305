// A Platform for tests: a synthetic screen, a pointer the test moves, edit
// boxes, timers, windows and a save dialog with scripted answers. Every call
// is written to a log as one short line, so tests can check what the
// handlers asked for and in which order.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/platform.h"
#include "app/screen_source.h"
#include "tests/support/temp_dir.h"

namespace moyuan::app::testing {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

// The default screen: every pixel tells where it is (values wrap past 255).
Rgb ScreenPixel(std::int32_t x, std::int32_t y);

// Name of a box or timer as it appears in the log, e.g. "left_edge_box", "capture_timer".
std::string Name(EditBox box);
std::string Name(Timer timer);

// Both of the recorder's interfaces: the desktop's windows and controls,
// and the screen source (screen, pointer, captures), in one log.
class FakePlatform : public Platform, public ScreenSource {
 public:
  // Settable world.
  Size screen{640, 480};
  std::function<Rgb(std::int32_t, std::int32_t)> pixel = ScreenPixel;
  Point pointer{0, 0};
  std::optional<ScreenRect> monitor;      // the primary monitor; none: the whole screen
  WindowRect main_window{100, 200, 256, 205};
  std::int32_t next_hot_key_id = 7;          // ids handed out, counting up
  std::map<HotKey, std::int32_t> hot_key_ids;  // fixed answers, e.g. 0 for a failed key
  std::deque<std::optional<std::string>> save_answers;  // cancel when none is left
  std::function<void()> on_pending_events;  // runs inside ProcessPendingEvents
  std::function<void()> on_save_dialog;     // runs inside AskSavePath, before it answers
  std::optional<std::string> capture_refusal;  // Open fails with this reason
  bool frames_need_pointer = true;              // FramesNeedPointerPicture
  std::uint32_t buttons = 0;                     // PointerButtons: kLeftButton, ...
  bool knows_buttons = true;                     // KnowsPointerButtons
  std::vector<KeyPress> keys;                    // KeysPressed hands these over and forgets them
  bool knows_keys = true;                        // KnowsKeys
  bool follows_windows = true;                   // FollowsWindows
  // The desktop's top-level windows and where they are (WindowFrame); a
  // window taken out of the map is gone.
  std::map<DesktopWindow, ScreenRect> windows;
  std::function<void()> on_capture;  // runs inside Capture, after the picture is taken
  // The spool folder: a fresh folder of this platform's own (removed with
  // it) unless a test names another.
  std::string spool_folder;
  std::deque<bool> yes_no_answers;  // no when none is left
  std::deque<SaveChoice> save_or_discard_answers;  // cancel when none is left
  std::function<void()> on_question;  // runs inside AskYesNo and AskSaveOrDiscard, before they answer
  // Runs inside ShowReview: what the user does in the review window (none:
  // the window is closed at once).
  std::function<void(ReviewSession&)> on_review;
  std::function<void(std::size_t, std::size_t)> on_save_progress;  // runs inside SaveProgress
  std::int64_t wall_clock = 0;  // WallClock's answer, seconds since 1970
  std::chrono::steady_clock::time_point now;  // Now's answer: the test moves it on

  // Observed state.
  std::map<EditBox, std::string> boxes;
  std::map<EditBox, bool> marked;  // MarkBox
  std::map<Timer, std::int32_t> periods;
  bool main_visible = true;
  bool help_visible = false;
  bool help_loaded = false;
  Point help_position{0, 0};
  std::vector<std::string> log;
  std::vector<SaveDialogSettings> dialogs;
  std::vector<std::pair<std::string, std::string>> messages;
  std::vector<std::string> faults;  // contract breaches by the caller
  std::map<Choice, bool> remembered;  // what RememberChoice stored (kept between "runs")
  std::map<Choice, std::int32_t> remembered_numbers;  // what RememberNumber stored
  // The countdown on the screen: the number shown and where; none while hidden.
  std::optional<std::int32_t> countdown_shown;
  ScreenRect countdown_area{};
  // Screen capture opened and closed (not logged: the log shows the steps
  // the recorder takes on every desktop).
  int capture_opens = 0;
  int capture_closes = 0;
  bool main_visible_at_open = false;
  std::vector<std::string> questions;  // texts of AskYesNo and AskSaveOrDiscard
  std::vector<std::string> notes;      // lines given to Note (not logged)
  std::vector<std::pair<std::size_t, std::size_t>> progress;  // SaveProgress calls
  // The outline (not logged, like the capture's opening): every area shown
  // and every hiding (none), in order, and what shows now.
  std::vector<std::optional<ScreenRect>> outlines;
  std::optional<ScreenRect> outline;
  std::string remembered_folder;  // what RememberFolder stored (not logged)

  FakePlatform();
  ~FakePlatform() override;
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  std::int32_t Period(Timer timer) const;
  // Log lines that start with `prefix`, in order.
  std::vector<std::string> Calls(const std::string& prefix) const;

  void LoadHelpWindow() override;
  WindowRect MainWindowRect() override;
  void MoveHelpWindow(std::int32_t left, std::int32_t top) override;
  void SetMainWindowVisible(bool visible) override;
  void SetHelpWindowVisible(bool visible) override;
  std::int32_t RegisterHotKey(HotKey key) override;
  std::string BoxText(EditBox box) override;
  void SetBoxText(EditBox box, const std::string& text) override;
  void SetTimerPeriod(Timer timer, std::int32_t milliseconds) override;
  void MarkBox(EditBox box, bool on) override;
  Size ScreenSize() override;
  ScreenRect PrimaryMonitor() override;
  Bytes Capture(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override;
  Point PointerPosition() override;
  void ProcessPendingEvents() override;
  std::optional<std::string> AskSavePath(const SaveDialogSettings& settings) override;
  void ShowMessage(const std::string& title, const std::string& text) override;
  bool RememberedChoice(Choice choice, bool fallback) override;
  void RememberChoice(Choice choice, bool on) override;
  std::int32_t RememberedNumber(Choice choice, std::int32_t fallback) override;
  void RememberNumber(Choice choice, std::int32_t value) override;
  void ShowCountdown(const ScreenRect& area, std::int32_t seconds) override;
  void HideCountdown() override;
  std::chrono::steady_clock::time_point Now() override { return now; }
  bool Open(std::string& reason) override;
  void Close() override { ++capture_closes; }
  void PrepareCapture(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override;
  bool FramesNeedPointerPicture() override { return frames_need_pointer; }
  std::uint32_t PointerButtons() override { return buttons; }
  bool KnowsPointerButtons() override { return knows_buttons; }
  std::vector<KeyPress> KeysPressed() override { return std::exchange(keys, {}); }
  bool KnowsKeys() override { return knows_keys; }
  std::optional<ScreenRect> WindowFrame(DesktopWindow window) override;
  bool FollowsWindows() override { return follows_windows; }
  // Neither SpoolFolder nor SaveProgress goes to the log.
  std::string SpoolFolder() override;
  bool AskYesNo(const std::string& title, const std::string& text) override;
  SaveChoice AskSaveOrDiscard(const std::string& title, const std::string& text) override;
  void BringDialogForward() override;
  void SaveProgress(std::size_t done, std::size_t total) override;
  void ShowOutline(const ScreenRect& area) override;
  void HideOutline() override;
  std::string RememberedFolder() override { return remembered_folder; }
  void RememberFolder(const std::string& folder) override { remembered_folder = folder; }
  std::int64_t WallClock() override { return wall_clock; }
  void Note(const std::string& line) override { notes.push_back(line); }
  void ShowPaused(bool paused) override { log.push_back(std::string("ShowPaused ") + (paused ? "1" : "0")); }
  void ShowReview(ReviewSession& session) override;

  // SyncFile runs on the frame thread: it is not logged; each call keeps
  // the calling thread and the synced file's identity and size.
  struct Synced {
    std::thread::id thread;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
  };
  bool SyncFile(int fd) override;
  std::vector<Synced> Syncs();

 private:
  moyuan::testing::TempDir ownFolder_;
  std::mutex syncMutex_;
  std::vector<Synced> syncs_;
};

}  // namespace moyuan::app::testing
