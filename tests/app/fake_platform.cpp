/*
 * Stands in for the platform the recorder drives. Most calls append a text line to log and store
 * what they were given in public fields, and answers come from fields the test fills in
 * beforehand: queues for dialogs and questions, maps for boxes, timers and remembered choices, and
 * a pixel function for captures. Optional hooks such as on_capture or on_question let a test act
 * in the middle of a call. Calls and Period read the results back. SyncFile records the calling
 * thread and takes a lock, so it can be called off the test's thread.
 */
#include "tests/app/fake_platform.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "tests/app/test_pictures.h"

namespace moyuan::app::testing {

// Red and green are the low 8 bits of x and y, and blue tells which 256-pixel block they lie in:
// (300, 600) gives red 44, green 88 and blue 1 * 16 + 2 = 18.
Rgb ScreenPixel(std::int32_t x, std::int32_t y) {
  return {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x / 256 * 16 + y / 256)};
}

// Labels used in log lines; "?" only for a value outside the cases listed.
std::string Name(EditBox box) {
  switch (box) {
    case EditBox::kRightEdge: return "right_edge_box";
    case EditBox::kLeftEdge: return "left_edge_box";
    case EditBox::kTopEdge: return "top_edge_box";
    case EditBox::kBottomEdge: return "bottom_edge_box";
    case EditBox::kDelay: return "delay_box";
  }
  return "?";
}

std::string Name(Timer timer) {
  switch (timer) {
    case Timer::kCapture: return "capture_timer";
    case Timer::kFirstCorner: return "first_corner_timer";
    case Timer::kSecondCorner: return "second_corner_timer";
    case Timer::kHotKeyRetry: return "hot_key_retry_timer";
    case Timer::kCountdown: return "countdown_timer";
  }
  return "?";
}

// A timer never set reads 0, the same as one set to 0.
std::int32_t FakePlatform::Period(Timer timer) const {
  const auto it = periods.find(timer);
  return it == periods.end() ? 0 : it->second;
}

// Matches at the start of each line only, so "ShowCountdown " with its space skips "ShowCountdown"
// alone; an empty prefix returns the whole log.
std::vector<std::string> FakePlatform::Calls(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const auto& line : log) {
    if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
  }
  return out;
}

void FakePlatform::LoadHelpWindow() {
  log.push_back("LoadHelpWindow");
  help_loaded = true;
}

WindowRect FakePlatform::MainWindowRect() {
  log.push_back("MainWindowRect");
  return main_window;
}

void FakePlatform::MoveHelpWindow(std::int32_t left, std::int32_t top) {
  log.push_back("MoveHelpWindow " + std::to_string(left) + "," + std::to_string(top));
  help_position = {left, top};
}

void FakePlatform::SetMainWindowVisible(bool visible) {
  log.push_back(std::string("SetMainWindowVisible ") + (visible ? "1" : "0"));
  main_visible = visible;
}

void FakePlatform::SetHelpWindowVisible(bool visible) {
  log.push_back(std::string("SetHelpWindowVisible ") + (visible ? "1" : "0"));
  help_visible = visible;
}

// Ids fixed in hot_key_ids win and do not advance next_hot_key_id; any other key takes the next
// counter value.
std::int32_t FakePlatform::RegisterHotKey(HotKey key) {
  const auto fixed = hot_key_ids.find(key);
  const std::int32_t id = fixed != hot_key_ids.end() ? fixed->second : next_hot_key_id++;
  log.push_back("RegisterHotKey " + std::to_string(static_cast<std::uint32_t>(key)) + " -> " + std::to_string(id));
  return id;
}

std::string FakePlatform::BoxText(EditBox box) {
  log.push_back("BoxText " + Name(box));
  const auto it = boxes.find(box);
  // A box never filled reads as empty text.
  return it == boxes.end() ? std::string() : it->second;
}

void FakePlatform::SetBoxText(EditBox box, const std::string& text) {
  log.push_back("SetBoxText " + Name(box) + " " + text);
  boxes[box] = text;
}

void FakePlatform::SetTimerPeriod(Timer timer, std::int32_t milliseconds) {
  log.push_back("SetTimerPeriod " + Name(timer) + " " + std::to_string(milliseconds));
  periods[timer] = milliseconds;
}

void FakePlatform::MarkBox(EditBox box, bool on) {
  log.push_back("MarkBox " + Name(box) + (on ? " 1" : " 0"));
  marked[box] = on;
}

Size FakePlatform::ScreenSize() {
  log.push_back("ScreenSize");
  return screen;
}

ScreenRect FakePlatform::PrimaryMonitor() {
  log.push_back("PrimaryMonitor");
  // Without a monitor set, the primary monitor is the whole screen.
  return monitor.value_or(ScreenRect{0, 0, screen.width, screen.height});
}

Bytes FakePlatform::Capture(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  const std::string call = "Capture " + std::to_string(x) + "," + std::to_string(y) + " " +
                           std::to_string(width) + "x" + std::to_string(height);
  log.push_back(call);
  // Compared in 64 bits so x + width cannot overflow; a rectangle reaching past the screen is
  // recorded as a fault and answered with empty bytes instead of a picture.
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || std::int64_t{x} + width > screen.width ||
      std::int64_t{y} + height > screen.height) {
    faults.push_back(call + ": not wholly inside the screen");
    return {};
  }
  Bytes picture = MakeBmp24(width, height, [&](std::int32_t cx, std::int32_t cy) { return pixel(x + cx, y + cy); });
  // Runs after the picture is built, so anything the hook changes shows only from the next capture
  // on.
  if (on_capture) on_capture();
  return picture;
}

std::optional<ScreenRect> FakePlatform::WindowFrame(DesktopWindow window) {
  log.push_back("WindowFrame " + std::to_string(window));
  const auto it = windows.find(window);
  // An unknown window has no frame.
  if (it == windows.end()) return std::nullopt;
  return it->second;
}

Point FakePlatform::PointerPosition() {
  log.push_back("PointerPosition");
  return pointer;
}

void FakePlatform::ProcessPendingEvents() {
  log.push_back("ProcessPendingEvents");
  // Lets a test act as if an event arrived while the recorder pumps events.
  if (on_pending_events) on_pending_events();
}

std::optional<std::string> FakePlatform::AskSavePath(const SaveDialogSettings& settings) {
  log.push_back("AskSavePath");
  dialogs.push_back(settings);
  // Runs before the queue is read, so the hook can still change save_answers; answers are used
  // once each, in order, and an empty queue, or a queued nullopt, answers as a cancelled dialog.
  if (on_save_dialog) on_save_dialog();
  if (save_answers.empty()) return std::nullopt;
  auto answer = save_answers.front();
  save_answers.pop_front();
  return answer;
}

void FakePlatform::ShowMessage(const std::string& title, const std::string& text) {
  log.push_back("ShowMessage " + title + ": " + text);
  messages.emplace_back(title, text);
}

bool FakePlatform::RememberedChoice(Choice choice, bool fallback) {
  const auto it = remembered.find(choice);
  // The fallback applies only to a choice never remembered, not to one remembered as off.
  return it == remembered.end() ? fallback : it->second;
}

void FakePlatform::RememberChoice(Choice choice, bool on) {
  log.push_back(std::string("RememberChoice ") + (choice == Choice::kFineColors        ? "FineColors "
                                                            : choice == Choice::kOptimizedSaving ? "OptimizedSaving "
                                                            : choice == Choice::kRealTime        ? "RealTime "
                                                            : choice == Choice::kRecordWindow    ? "RecordWindow "
                                                            : choice == Choice::kShowClicks      ? "ShowClicks "
                                                            : choice == Choice::kShowKeys        ? "ShowKeys "
                                                                                                : "? ") + (on ? "on" : "off"));
  // Stored as well as logged, so a later Recorder on the same platform reads the choice back as a
  // following run would.
  remembered[choice] = on;
}

std::int32_t FakePlatform::RememberedNumber(Choice choice, std::int32_t fallback) {
  const auto it = remembered_numbers.find(choice);
  return it == remembered_numbers.end() ? fallback : it->second;
}

void FakePlatform::RememberNumber(Choice choice, std::int32_t value) {
  log.push_back(std::string("RememberNumber ") + (choice == Choice::kCountdown ? "Countdown " : "? ") +
                std::to_string(value));
  remembered_numbers[choice] = value;
}

void FakePlatform::ShowCountdown(const ScreenRect& area, std::int32_t seconds) {
  log.push_back("ShowCountdown " + std::to_string(seconds));
  countdown_shown = seconds;
  // The area is kept when the countdown is hidden; only the number is cleared.
  countdown_area = area;
}

void FakePlatform::HideCountdown() {
  log.push_back("HideCountdown");
  countdown_shown.reset();
}

void FakePlatform::PrepareCapture(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  // Only logged, so a test can tell when the first picture was asked for.
  log.push_back("PrepareCapture " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" +
                std::to_string(height));
}

// Not logged; counts opens, notes whether the main window was visible at that moment, and refuses
// with capture_refusal as the reason when one is set, otherwise leaving the reason empty.
bool FakePlatform::Open(std::string& reason) {
  ++capture_opens;
  main_visible_at_open = main_visible;
  reason = capture_refusal.value_or("");
  return !capture_refusal.has_value();
}

// Each fake gets its own spool folder, which a test may replace through spool_folder.
FakePlatform::FakePlatform() { spool_folder = ownFolder_.Path(); }

FakePlatform::~FakePlatform() = default;

std::string FakePlatform::SpoolFolder() { return spool_folder; }

bool FakePlatform::AskYesNo(const std::string& title, const std::string& text) {
  log.push_back("AskYesNo " + title);
  questions.push_back(text);
  if (on_question) on_question();
  // With no answer queued the question reads as a no.
  if (yes_no_answers.empty()) return false;
  const bool answer = yes_no_answers.front();
  yes_no_answers.pop_front();
  return answer;
}

SaveChoice FakePlatform::AskSaveOrDiscard(const std::string& title, const std::string& text) {
  log.push_back("AskSaveOrDiscard " + title);
  questions.push_back(text);
  if (on_question) on_question();
  // With no answer queued the question reads as a cancel.
  if (save_or_discard_answers.empty()) return SaveChoice::kCancel;
  const SaveChoice answer = save_or_discard_answers.front();
  save_or_discard_answers.pop_front();
  return answer;
}

void FakePlatform::BringDialogForward() { log.push_back("BringDialogForward"); }

void FakePlatform::ShowReview(ReviewSession& session) {
  log.push_back("ShowReview");
  // The hook gets the session itself, so a test can drive the review.
  if (on_review) on_review(session);
}

bool FakePlatform::SyncFile(int fd) {
  struct stat st {};
  // A descriptor fstat cannot read is refused without a record.
  if (::fstat(fd, &st) != 0) return false;
  std::lock_guard<std::mutex> lock(syncMutex_);
  // Device, inode and size identify which file was synced and how large it was, and the thread id
  // shows where the sync ran.
  syncs_.push_back({std::this_thread::get_id(), static_cast<std::uint64_t>(st.st_dev),
                    static_cast<std::uint64_t>(st.st_ino), static_cast<std::uint64_t>(st.st_size)});
  return true;
}

std::vector<FakePlatform::Synced> FakePlatform::Syncs() {
  std::lock_guard<std::mutex> lock(syncMutex_);
  // Returns a copy taken under the lock, so the caller can read it while syncs go on.
  return syncs_;
}

void FakePlatform::SaveProgress(std::size_t done, std::size_t total) {
  // Not logged; every call is kept in order in progress.
  progress.emplace_back(done, total);
  if (on_save_progress) on_save_progress(done, total);
}

void FakePlatform::ShowOutline(const ScreenRect& area) {
  // outlines keeps the whole history, with a nullopt entry for each hide, while outline holds only
  // what is shown now.
  outlines.emplace_back(area);
  outline = area;
}

void FakePlatform::HideOutline() {
  outlines.emplace_back(std::nullopt);
  outline.reset();
}

}  // namespace moyuan::app::testing
