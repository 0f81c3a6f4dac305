#include "app/recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/click_ring.h"
#include "app/pointer_picture.h"
#include "app/recording_spool.h"
#include "app/review.h"
#include "app/region.h"
#include "app/save_name.h"
#include "app/text_to_int.h"
#include "app/texts.h"

namespace moyuan::app {
namespace {

constexpr std::int32_t kCapturePeriodMs = 100;
constexpr std::int32_t kTrackerPeriodMs = 10;
// The countdown shows a number a second; the last one goes a little early,
// so that the screen under it is drawn again before the first capture.
constexpr std::int32_t kCountdownStepMs = 1000;
constexpr std::int32_t kCountdownSettleMs = 200;
// Pictures a tick takes again of a followed window that moves meanwhile.
constexpr int kFollowRetakes = 3;
std::string SaveTitle() { return Tr("app", "保存录象图片"); }
std::string MainTitle() { return Tr("app", "墨鸢动画录制"); }

// The stop of a recording whose spool could not be written.
std::string SpoolStopText(const GifMaker& maker) {
  return Fill(Tr("app", "录制已停止：无法写入录制缓存文件（%1）。此前录下的帧仍可保存到别处。"), {LibraryError(maker.GetError())});
}

// Wrapping addition of two 32-bit values (window coordinates from the host).
std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t WrappingSub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// right - left as stored in a 16-bit field: the low 16 bits of the difference.
std::int16_t Extent(std::int32_t low, std::int32_t high) {
  return Low16(static_cast<std::int32_t>(static_cast<std::uint32_t>(high) - static_cast<std::uint32_t>(low)));
}

// "左边-50、顶边0、右边200、底边100": the four edges as the boxes name them.
std::string EdgesText(const CaptureRect& rect) {
  return Fill(Tr("app", "左边%1、顶边%2、右边%3、底边%4"), {std::to_string(rect.left), std::to_string(rect.top), std::to_string(rect.right),
             std::to_string(rect.bottom)});
}

// The four edge boxes set to `rect`.
void WriteBoxes(Platform& platform, const ScreenRect& rect) {
  platform.SetBoxText(EditBox::kLeftEdge, std::to_string(rect.left));
  platform.SetBoxText(EditBox::kTopEdge, std::to_string(rect.top));
  platform.SetBoxText(EditBox::kRightEdge, std::to_string(WrappingAdd(rect.left, rect.width)));
  platform.SetBoxText(EditBox::kBottomEdge, std::to_string(WrappingAdd(rect.top, rect.height)));
}

// Sets a flag for as long as it lives.
class Flag {
 public:
  explicit Flag(bool& flag) : flag_(flag) { flag_ = true; }
  ~Flag() { flag_ = false; }
  Flag(const Flag&) = delete;
  Flag& operator=(const Flag&) = delete;

 private:
  bool& flag_;
};

SaveDialogSettings SaveDialog() {
  SaveDialogSettings dialog;
  dialog.title = SaveTitle();
  dialog.filter = Tr("app", "GIF图片(*.gif)|*.gif");
  dialog.default_extension = "gif";
  return dialog;
}

}  // namespace

Recorder::Recorder(Platform& platform, ScreenSource& screen) : platform_(platform), screen_(screen) {}

// ---- Windows and hot keys --------------------------------------------------

void Recorder::OnMainWindowCreated() {
  platform_.LoadHelpWindow();
  // HelpWindow has just been created: hang it under MainWindow.
  PlaceHelpWindow();
  state_.hot_key_start = platform_.RegisterHotKey(HotKey::kF1);
  state_.hot_key_stop = platform_.RegisterHotKey(HotKey::kF2);
  state_.hot_key_freeze = platform_.RegisterHotKey(HotKey::kF3);
  state_.hot_key_pause = platform_.RegisterHotKey(HotKey::kF9);
  RetryMissingHotKeysLater();
  UseFineColors(platform_.RememberedChoice(Choice::kFineColors, false));
  UseOptimizedSaving(platform_.RememberedChoice(Choice::kOptimizedSaving, false));
  UseRealTime(platform_.RememberedChoice(Choice::kRealTime, false));
  UseCountdown(platform_.RememberedNumber(Choice::kCountdown, 0));
  // Chosen on a desktop that lets us have them, these wait unused on one
  // that does not (the screen-cast portal's).
  UseWindowRecording(screen_.FollowsWindows() && platform_.RememberedChoice(Choice::kRecordWindow, false));
  UseClicksShown(screen_.KnowsPointerButtons() && platform_.RememberedChoice(Choice::kShowClicks, false));
  UseReview(platform_.RememberedChoice(Choice::kReview, false));
  UseKeysShown(screen_.KnowsKeys() && platform_.RememberedChoice(Choice::kShowKeys, false));
}

void Recorder::OnWindowRecordingChosen(bool on) {
  UseWindowRecording(on);
  platform_.RememberChoice(Choice::kRecordWindow, on);
}

void Recorder::OnKeysShownChosen(bool on) {
  UseKeysShown(on);
  platform_.RememberChoice(Choice::kShowKeys, on);
}

void Recorder::UseKeysShown(bool on) {
  keys_shown_ = on;
  key_caption_.Clear();
}

void Recorder::OnClicksShownChosen(bool on) {
  UseClicksShown(on);
  platform_.RememberChoice(Choice::kShowClicks, on);
}

bool Recorder::OnWindowPicked(DesktopWindow window) {
  const std::optional<ScreenRect> frame = screen_.WindowFrame(window);
  if (!frame) {
    platform_.ShowMessage(MainTitle(), Tr("app", "无法录制这个窗口：它已经不在了。"));
    return false;
  }
  window_ = window;
  WriteBoxes(platform_, *frame);
  return true;
}

void Recorder::OnReviewChosen(bool on) {
  UseReview(on);
  platform_.RememberChoice(Choice::kReview, on);
}

void Recorder::UseCountdown(std::int32_t seconds) { countdown_ = std::clamp(seconds, 0, kMaxCountdown); }

void Recorder::OnCountdownChosen(std::int32_t seconds) {
  UseCountdown(seconds);
  platform_.RememberNumber(Choice::kCountdown, countdown_);
}

void Recorder::OnRealTimeChosen(bool on) {
  UseRealTime(on);
  platform_.RememberChoice(Choice::kRealTime, on);
}

void Recorder::OnOptimizedSavingChosen(bool on) {
  UseOptimizedSaving(on);
  platform_.RememberChoice(Choice::kOptimizedSaving, on);
}

void Recorder::OnFineColorsChosen(bool on) {
  UseFineColors(on);
  platform_.RememberChoice(Choice::kFineColors, on);
}

void Recorder::PlaceHelpWindow() {
  const WindowRect main = platform_.MainWindowRect();
  platform_.MoveHelpWindow(main.left, WrappingAdd(main.top, main.height));
}

void Recorder::OnHotKey(std::int32_t id) {
  // 0 is what a failed registration leaves behind; no key has it.
  if (id == 0) return;
  if (id == state_.hot_key_start) {
    StartRecording();
  } else if (id == state_.hot_key_stop) {
    StopAndSave();
  } else if (id == state_.hot_key_freeze) {
    FreezeSecondCorner();
  } else if (id == state_.hot_key_pause) {
    TogglePause();
  }
}

void Recorder::ShowHelp() { platform_.SetHelpWindowVisible(true); }

void Recorder::HideHelp() { platform_.SetHelpWindowVisible(false); }

// ---- Capture-region picking ------------------------------------------------

void Recorder::BeginFirstCorner() {
  platform_.SetTimerPeriod(Timer::kFirstCorner, kTrackerPeriodMs);
  platform_.SetTimerPeriod(Timer::kSecondCorner, 0);
  EndPickOutline();
}

void Recorder::BeginSecondCorner() {
  platform_.SetTimerPeriod(Timer::kFirstCorner, 0);
  platform_.SetTimerPeriod(Timer::kSecondCorner, kTrackerPeriodMs);
}

void Recorder::TrackFirstCorner() {
  platform_.SetBoxText(EditBox::kLeftEdge, std::to_string(screen_.PointerPosition().x));
  platform_.SetBoxText(EditBox::kTopEdge, std::to_string(screen_.PointerPosition().y));
}

void Recorder::TrackSecondCorner() {
  platform_.SetBoxText(EditBox::kRightEdge, std::to_string(screen_.PointerPosition().x));
  platform_.SetBoxText(EditBox::kBottomEdge, std::to_string(screen_.PointerPosition().y));
}

void Recorder::FreezeSecondCorner() {
  if (counting_) {
    platform_.Note("a countdown is under way: F3 ignored");
    return;
  }
  platform_.SetTimerPeriod(Timer::kSecondCorner, 0);
  EndPickOutline();
}

// ---- Recording, frame capture and saving -----------------------------------

bool Recorder::StartRecording() {
  if (saving_) return false;  // a hot key while a save runs
  // The recording that waits in the save dialog would be thrown away, and
  // the dialog filmed: it is saved or given up first.
  if (const std::string why = StartRefusal(); !why.empty()) {
    platform_.ShowMessage(MainTitle(), why);
    platform_.BringDialogForward();
    return false;
  }
  if (starting_) return false;  // while this start asks something
  if (counting_) {
    platform_.Note("a countdown is under way: start ignored (F2 cancels it)");
    return false;
  }
  // A recording under way goes on: starting over would throw its frames
  // away (F2 stops it).
  if (recording_) {
    platform_.Note("a recording is under way: start ignored (F2 stops it)");
    return false;
  }
  const Flag starting(starting_);

  // What the boxes say is checked before anything changes: a refusal
  // leaves the window and the last animation as they are.
  const std::string delay_text = platform_.BoxText(EditBox::kDelay);
  const std::optional<std::uint16_t> delay = DelayFromText(delay_text);
  if (!delay) {
    RefuseStart(Fill(Tr("app", "无法录制：每帧延时要填0到65535之间的整数，空着即为60（现在是“%1”）。"), {delay_text}),
                {EditBox::kDelay});
    return false;
  }
  // In real time a tick every delay: under 2 hundredths the machine could
  // keep up with none of them (and 0 would be a timer without a pause).
  if (real_time_ && *delay < kShortestRealTimeDelay) {
    RefuseStart(Fill(Tr("app", "无法按延时实时录制：每帧延时至少要%1（现在是“%2”）。"),
                     {std::to_string(kShortestRealTimeDelay), delay_text}),
                {EditBox::kDelay});
    return false;
  }
  // Without a way to capture there is nothing to record: say why (no reason:
  // the opening was given up for a stop that came meanwhile).
  std::string reason;
  if (!screen_.Open(reason)) {
    if (!reason.empty()) platform_.ShowMessage(MainTitle(), Fill(Tr("app", "无法录制屏幕：%1"), {reason}));
    return false;
  }
  // A window is recorded where it is now: the boxes say so, and are
  // checked as if typed.
  std::optional<ScreenRect> frame;
  if (record_window_) {
    if (window_) frame = screen_.WindowFrame(*window_);
    if (!frame) {
      screen_.Close();
      platform_.ShowMessage(MainTitle(), window_ ? Tr("app", "无法录制窗口：选中的窗口已经不在了，请用“寻找位置”重新点选。")
                                                 : Tr("app", "无法录制窗口：请先按“寻找位置”，再点选要录制的窗口。"));
      return false;
    }
    WriteBoxes(platform_, *frame);
  }
  std::optional<CaptureRect> region;
  if (HasRegion(platform_)) {
    region = ReadCaptureRect(platform_);
    if (!FitRegionToScreen(*region)) {
      screen_.Close();
      return false;
    }
  }
  // Nor is an unsaved recording lost to the new one: once the boxes are
  // found fit, the question of the window's closing.
  {
    const Flag in_dialog(in_dialog_);
    if (!SettleUnsavedRecording(Tr("app", "刚才的录制还没有保存。开始新的录制前要保存它吗？"))) {
      screen_.Close();
      return false;
    }
  }
  UnmarkBoxes();

  if (worker_ != nullptr) worker_->Collect(true);  // the last recording's stragglers go with it
  state_.frame_bytes = Bytes();
  window_gone_ = false;
  following_ = frame.has_value() && region.has_value();
  if (following_) {
    // Where the rectangle (cut to the screen) lies from the window's corner.
    follow_offset_ = {WrappingSub(region->left, frame->left), WrappingSub(region->top, frame->top)};
    follow_size_ = {WrappingSub(region->right, region->left), WrappingSub(region->bottom, region->top)};
  }
  platform_.SetMainWindowVisible(false);
  region_ = region;
  delay_ = *delay;
  if (countdown_ > 0) {
    BeginCountdown();
  } else {
    BeginCapture();
  }
  return true;
}

ScreenRect Recorder::CountdownArea(std::optional<ScreenArea>& area) {
  Point origin;
  area = AreaToCapture(origin);
  return area ? ScreenRect{area->x, area->y, area->width, area->height} : screen_.PrimaryMonitor();
}

void Recorder::BeginCountdown() {
  // The outline shows what will be recorded.
  std::optional<ScreenArea> area;
  const ScreenRect over = CountdownArea(area);
  OutlineRecording(region_ && !following_ ? area : std::nullopt);
  counting_ = true;
  countdown_left_ = countdown_;
  platform_.ShowCountdown(over, countdown_left_);
  platform_.SetTimerPeriod(Timer::kCountdown, countdown_left_ == 1 ? kCountdownStepMs - kCountdownSettleMs
                                                                   : kCountdownStepMs);
}

void Recorder::CountdownTick() {
  if (!counting_) return;  // a tick already waiting when it was cancelled
  if (countdown_left_ > 1) {
    --countdown_left_;
    std::optional<ScreenArea> area;
    platform_.ShowCountdown(CountdownArea(area), countdown_left_);
    if (countdown_left_ == 1) platform_.SetTimerPeriod(Timer::kCountdown, kCountdownStepMs - kCountdownSettleMs);
    return;
  }
  if (countdown_left_ == 1) {
    // Off the screen now; the first picture is asked for once the screen
    // under it has had a moment to be drawn again.
    countdown_left_ = 0;
    platform_.HideCountdown();
    platform_.SetTimerPeriod(Timer::kCountdown, kCountdownSettleMs);
    return;
  }
  platform_.SetTimerPeriod(Timer::kCountdown, 0);
  counting_ = false;
  BeginCapture();
}

void Recorder::CancelCountdown() {
  counting_ = false;
  countdown_left_ = 0;
  platform_.SetTimerPeriod(Timer::kCountdown, 0);
  platform_.HideCountdown();
  following_ = false;
  screen_.Close();
  EndRecordingOutline();
  platform_.SetMainWindowVisible(true);
  platform_.Note("countdown cancelled: nothing was recorded");
}

void Recorder::BeginCapture() {
  state_.maker.Reset();
  state_.maker.Clear();

  // The size as a signed 16-bit number; a rectangle lies on the screen by
  // now, but a monitor could be wider than 32767 (an empty canvas then, and
  // the file its low 16 bits).
  std::int16_t width = 0;
  std::int16_t depth = 0;
  if (region_) {
    width = Extent(region_->left, region_->right);
    depth = Extent(region_->top, region_->bottom);
  } else {
    const ScreenRect monitor = screen_.PrimaryMonitor();
    width = Low16(monitor.width);
    depth = Low16(monitor.height);
  }
  AnimationInfo& animation = state_.animation_settings;
  animation.Width = static_cast<std::uint16_t>(width);
  animation.Depth = static_cast<std::uint16_t>(depth);
  canvas_.SetSize(width, depth);
  state_.maker.Create(animation);
  if (optimized_saving_) state_.maker.Optimize();
  for_optimizer_ = state_.maker.IsOptimized();
  spool_failed_ = false;
  stopped_for_spool_ = false;
  saved_ = false;
  // What 复制 left on the clipboard goes with the recording it came from.
  copied_.clear();
  if (const std::string folder = platform_.SpoolFolder(); !folder.empty()) RemoveCopies(folder);
  KeepRecordingOnDisk();

  state_.frame_settings.DelayTime = static_cast<std::int16_t>(delay_);
  // The first tick then finds its picture asked for, like every later one.
  Point origin;
  const std::optional<ScreenArea> area = AreaToCapture(origin);
  if (area) screen_.PrepareCapture(area->x, area->y, area->width, area->height);
  // A followed window has no outline: moved after the window, a tick
  // late, it would lie inside the next frame.
  OutlineRecording(region_ && !following_ ? area : std::nullopt);
  started_ = platform_.WallClock();
  capture_period_ms_ = real_time_ ? std::int32_t{delay_} * 10 : kCapturePeriodMs;
  held_picture_.reset();
  held_at_ = 0;
  paused_for_ = {};
  clock_start_ = platform_.Now();
  key_caption_.Clear();  // its times were of the recording before
  platform_.SetTimerPeriod(Timer::kCapture, capture_period_ms_);
  recording_ = true;
  state_.ticks_skipped = 0;
  last_tick_at_ = 0;
  paused_ = false;
}

std::int64_t Recorder::RecordedCentiseconds() {
  const auto now = paused_ ? paused_at_ : platform_.Now();
  const auto recorded = now - clock_start_ - paused_for_;
  // Rounded to the nearest: the delays are differences of these, so their
  // sum is the time recorded to within half a hundredth.
  return (std::chrono::duration_cast<std::chrono::microseconds>(recorded).count() + 5000) / 10000;
}

void Recorder::ReleaseHeldFrame(std::int64_t until) {
  if (!held_picture_) return;
  // A tick that came late, or none at all for a while, leaves this frame on
  // the screen as long as it was on it; the GIF's field holds 655.35 s.
  FrameInfo frame = state_.frame_settings;
  frame.DelayTime = static_cast<std::uint16_t>(std::clamp<std::int64_t>(until - held_at_, 1, 65535));
  held_at_ = until;
  Bytes picture = std::move(*held_picture_);
  held_picture_.reset();
  AddFrameToRecording(frame, std::move(picture));
}

void Recorder::AddFrameToRecording(const FrameInfo& frame, Bytes picture) {
  if (worker_ != nullptr) {
    worker_->Submit(frame, std::move(picture), state_.animation_settings.Interlace, for_optimizer_);
    return;
  }
  if (!state_.maker.AddFrame(frame, std::nullopt, ByteView(picture)) && state_.maker.SpoolFailed()) {
    spool_failed_ = true;
    StopForSpool();
  }
}

bool Recorder::TogglePause() {
  if (saving_ || in_dialog_) return false;
  // The countdown is not a recording yet: F9 waits for the recording (F2
  // cancels the countdown).
  if (counting_) {
    platform_.Note("a countdown is under way: pause ignored");
    return false;
  }
  if (!recording_) {
    platform_.Note("no recording is under way: pause ignored");
    return false;
  }
  if (paused_) {
    // The next tick comes a period from now: the frame before the pause
    // is shown for its own delay, then the first one after it.
    paused_for_ += platform_.Now() - paused_at_;
    paused_ = false;
    // A pause is where one types what should not be recorded: the keys
    // pressed meanwhile are dropped, never shown.
    if (keys_shown_) (void)screen_.KeysPressed();
    platform_.SetTimerPeriod(Timer::kCapture, capture_period_ms_);
    platform_.ShowPaused(false);
    return true;
  }
  paused_at_ = platform_.Now();
  paused_ = true;
  platform_.SetTimerPeriod(Timer::kCapture, 0);
  // In real time the last frame was on the screen until now.
  ReleaseHeldFrame(RecordedCentiseconds());
  if (!recording_) return false;  // that frame could not be written: stopped
  // Every frame taken so far goes to the spool and onto the disk now: a
  // recording killed while paused is recovered whole.
  if (!AddPreparedFrames(true)) {
    // The spool could not be written: the stop a tick would have made.
    paused_ = false;
    StopForSpool();
    return false;
  }
  if (worker_ != nullptr) worker_->SyncSoon();
  platform_.ShowPaused(true);
  return true;
}

std::string Recorder::StartRefusal() const {
  if (!in_dialog_) return {};
  return Tr("app", "上一段录制还在等待保存：请先在对话框里保存它或取消。");
}

void Recorder::RefuseStart(const std::string& why, const std::vector<EditBox>& boxes) {
  for (const EditBox box : boxes) {
    platform_.MarkBox(box, true);
    marked_.push_back(box);
  }
  platform_.ShowMessage(MainTitle(), why);
}

void Recorder::UnmarkBoxes() {
  for (const EditBox box : marked_) platform_.MarkBox(box, false);
  marked_.clear();
}

bool Recorder::FitRegionToScreen(CaptureRect& rect) {
  const Size screen = screen_.ScreenSize();
  const std::string edges = EdgesText(rect);
  const std::string size = std::to_string(screen.width) + "×" + std::to_string(screen.height);
  switch (FitToScreen(rect, screen)) {
    case RegionFit::kInside:
      return true;
    case RegionFit::kEmpty: {
      std::vector<EditBox> reversed;
      if (rect.right <= rect.left) reversed.insert(reversed.end(), {EditBox::kLeftEdge, EditBox::kRightEdge});
      if (rect.bottom <= rect.top) reversed.insert(reversed.end(), {EditBox::kTopEdge, EditBox::kBottomEdge});
      RefuseStart(Fill(Tr("app", "无法录制：录制区域（%1）是空的，右边要大于左边，底边要大于顶边（屏幕为%2）。"), {edges, size}),
                  reversed);
      return false;
    }
    case RegionFit::kOffScreen:
      RefuseStart(Fill(Tr("app", "无法录制：录制区域（%1）完全在屏幕（%2）之外。"), {edges, size}),
                  {EditBox::kLeftEdge, EditBox::kTopEdge, EditBox::kRightEdge, EditBox::kBottomEdge});
      return false;
    case RegionFit::kClipped:
      break;
  }
  // The part on the screen is recorded; the boxes say which.
  const ScreenArea area = *ClipToScreen(rect, screen);
  rect = {area.x, area.y, area.x + area.width, area.y + area.height};
  platform_.SetBoxText(EditBox::kLeftEdge, std::to_string(rect.left));
  platform_.SetBoxText(EditBox::kTopEdge, std::to_string(rect.top));
  platform_.SetBoxText(EditBox::kRightEdge, std::to_string(rect.right));
  platform_.SetBoxText(EditBox::kBottomEdge, std::to_string(rect.bottom));
  platform_.ShowMessage(MainTitle(), Fill(Tr("app", "录制区域（%1）超出了屏幕（%2），只录制屏幕内的部分（%3）。"), {edges, size, EdgesText(rect)}));
  return true;
}

std::optional<ScreenArea> Recorder::FollowedArea() {
  if (!window_) return std::nullopt;
  const std::optional<ScreenRect> frame = screen_.WindowFrame(*window_);
  if (!frame) return std::nullopt;
  // The size of the start, moved with the window and kept on the screen
  // (cut only where the screen itself has become smaller).
  const Size screen = screen_.ScreenSize();
  const std::int32_t width = std::min(follow_size_.width, screen.width);
  const std::int32_t height = std::min(follow_size_.height, screen.height);
  if (width <= 0 || height <= 0) return std::nullopt;
  const std::int64_t left = std::int64_t{frame->left} + follow_offset_.x;
  const std::int64_t top = std::int64_t{frame->top} + follow_offset_.y;
  return ScreenArea{static_cast<std::int32_t>(std::clamp<std::int64_t>(left, 0, screen.width - width)),
                    static_cast<std::int32_t>(std::clamp<std::int64_t>(top, 0, screen.height - height)), width,
                    height};
}

std::optional<ScreenArea> Recorder::AreaToCapture(Point& origin) {
  if (following_) {
    const std::optional<ScreenArea> area = FollowedArea();
    if (area) origin = {area->x, area->y};
    return area;
  }
  const CaptureRect rect = ReadCaptureRect(platform_);
  const bool has_region = HasRegion(platform_);
  const Size screen = screen_.ScreenSize();
  // The whole screen is the primary monitor, a rectangle is in the screen's
  // own pixels; the frame starts at the corner of either.
  if (has_region) {
    origin = {rect.left, rect.top};
    return ClipToScreen(rect, screen);  // none: the capture yields no bytes
  }
  const ScreenRect monitor = screen_.PrimaryMonitor();
  origin = {monitor.left, monitor.top};
  return ClipToScreen({monitor.left, monitor.top, WrappingAdd(monitor.left, monitor.width),
                       WrappingAdd(monitor.top, monitor.height)},
                      screen);
}

void Recorder::CaptureFrame() {
  // A tick that was already waiting when the stop, the pause or the save
  // began.
  if (saving_ || !recording_ || paused_) return;
  // A tick waits for the frame thread at most one capture period. When it
  // is further behind (a large screen in fine colours on a slow machine),
  // this tick's picture is not taken and the frame before it stays on the
  // screen that much longer, so the file plays as long as the recording
  // took: in real time the frame held back simply keeps its start;
  // otherwise the last frame handed over gets the box's delay for every
  // capture period since the tick before (a tick that waited comes late).
  const std::int64_t tick_at = RecordedCentiseconds();
  const std::int64_t since_last_tick = tick_at - last_tick_at_;
  last_tick_at_ = tick_at;
  if (worker_ != nullptr && !worker_->WaitForRoom(std::chrono::milliseconds(capture_period_ms_))) {
    const std::int64_t period = std::max<std::int64_t>(1, capture_period_ms_ / 10);
    const std::int64_t periods = std::max<std::int64_t>(1, (since_last_tick + period / 2) / period);
    const std::int64_t longer = std::min<std::int64_t>(65535, periods * state_.frame_settings.DelayTime);
    // The thread may have taken a picture just now: then this tick's is taken after all.
    if (real_time_ || worker_->LengthenLastWhenFull(static_cast<std::uint16_t>(longer))) {
      ++state_.ticks_skipped;
      return;
    }
  }
  Point origin;
  std::optional<ScreenArea> area = AreaToCapture(origin);
  if (following_ && !area) {
    StopForClosedWindow();
    return;
  }
  state_.frame_bytes = area ? screen_.Capture(area->x, area->y, area->width, area->height) : Bytes();
  // A window that moved between the question where it is and the picture
  // would show half where it was: asked again after the picture, and
  // taken again where it went (a few times at most, for one dragged on).
  for (int again = 0; following_ && area && again < kFollowRetakes; ++again) {
    const std::optional<ScreenArea> moved = FollowedArea();
    if (!moved) {
      // Closed meanwhile: the picture may show where it was.
      StopForClosedWindow();
      return;
    }
    if (*moved == *area) break;
    area = moved;
    origin = {area->x, area->y};
    state_.frame_bytes = screen_.Capture(area->x, area->y, area->width, area->height);
  }

  if (const auto shot = LoadCanvasPicture(*state_.frame_bytes)) canvas_.Draw(&*shot, 0, 0);

  // The arrow's tip (the picture's hotspot) lands on the pixel of the frame
  // the pointer is over: its screen position less the frame's origin.
  const auto pointer = LoadCanvasPicture(PointerPictureBytes());
  const Point at = screen_.PointerPosition();
  // Under the pointer picture, so that its tip stays in sight.
  if (clicks_shown_) DrawClickRings({WrappingSub(at.x, origin.x), WrappingSub(at.y, origin.y)});
  if (pointer && screen_.FramesNeedPointerPicture()) {
    canvas_.Draw(&*pointer, WrappingSub(WrappingSub(at.x, origin.x), pointer->hotspot_x),
                 WrappingSub(WrappingSub(at.y, origin.y), pointer->hotspot_y));
  }

  if (keys_shown_) DrawKeyCaption();

  // Into the captured picture's memory, and handed over in a buffer the
  // frame thread is done with: a tick allocates no new picture-sized memory
  // (whose first touch costs page faults on the event thread).
  canvas_.ReadBmp(*state_.frame_bytes);
  if (real_time_) {
    // The frame before this one was on the screen until now; this one
    // waits for the next tick (or the pause, or the stop) to know how long.
    const std::int64_t now = RecordedCentiseconds();
    if (!AddPreparedFrames(false)) return;
    ReleaseHeldFrame(now);
    if (spool_failed_ && worker_ == nullptr) return;
    Bytes picture = worker_ != nullptr ? worker_->SpareBuffer() : Bytes();
    picture.assign(state_.frame_bytes->begin(), state_.frame_bytes->end());
    held_picture_ = std::move(picture);
    return;
  }
  if (worker_ != nullptr) {
    if (!AddPreparedFrames(false)) return;
    Bytes picture = worker_->SpareBuffer();
    picture.assign(state_.frame_bytes->begin(), state_.frame_bytes->end());
    worker_->Submit(state_.frame_settings, std::move(picture), state_.animation_settings.Interlace, for_optimizer_);
    return;
  }
  if (!state_.maker.AddFrame(state_.frame_settings, std::nullopt, ByteView(*state_.frame_bytes)) &&
      state_.maker.SpoolFailed()) {
    spool_failed_ = true;
    StopForSpool();
  }
}

void Recorder::StopForClosedWindow() {
  // What was recorded until the window closed is saved.
  window_gone_ = true;
  const std::string why = Tr("app", "录制已停止：录制的窗口已经关闭。此前录下的帧可以保存。");
  Stop(&why);
}

void Recorder::DrawClickRings(Point at) {
  const std::uint32_t held = screen_.PointerButtons();
  // Outermost first, so that each ring inside stays whole.
  for (const std::uint32_t button : {kLeftButton, kRightButton, kMiddleButton}) {
    if ((held & button) == 0) continue;
    const CanvasPicture ring = ClickRing(button);
    canvas_.Draw(&ring, WrappingSub(at.x, ring.hotspot_x), WrappingSub(at.y, ring.hotspot_y));
  }
}

void Recorder::DrawKeyCaption() {
  const std::int64_t now = RecordedCentiseconds();
  for (const KeyPress& key : screen_.KeysPressed()) key_caption_.Add(key, now);
  const CanvasPicture caption = KeyCaptionPicture(key_caption_.Text(now));
  if (caption.width == 0) return;
  canvas_.Draw(&caption, kKeyCaptionMargin, canvas_.Height() - kKeyCaptionMargin - caption.height);
}

void Recorder::PrepareFramesOnAThread(std::chrono::milliseconds sync_period) {
  // Four pictures may wait (about 6 MB each at 1920 x 1080): enough to ride
  // out a few slow frames without holding a tick up.
  if (worker_ == nullptr) {
    worker_ = std::make_unique<FrameWorker>(4);
    worker_->DeliverTo([this](FrameWorker::Outcome& outcome) { return AddOnFrameThread(outcome); });
  }
  sync_period_ = sync_period;
}

bool Recorder::AddOnFrameThread(FrameWorker::Outcome& outcome) {
  // While frames are under way only this thread touches maker; the event
  // thread waits for them (AddPreparedFrames(true)) before it does. A
  // refused picture is missing from the animation, as with AddFrame; after
  // a spool failure the rest is dropped with it.
  if (!outcome.ok || state_.maker.SpoolFailed()) return false;
  state_.maker.AddPreparedFrame(std::move(outcome.frame));
  if (state_.maker.SpoolFailed()) spool_failed_ = true;
  return state_.maker.IsSpooled();
}

bool Recorder::AddPreparedFrames(bool all) {
  if (worker_ == nullptr) return true;
  if (all) worker_->Collect(true);  // every frame handed over is in maker now
  if (!spool_failed_) return true;
  if (!all) StopForSpool();
  return false;
}

void Recorder::StopForSpool() {
  // The disk is full or the spool gone: stop as F2 does, keeping every
  // frame so far for saving elsewhere.
  if (worker_ != nullptr) worker_->Collect(true);  // maker is the event thread's again
  stopped_for_spool_ = true;
  const std::string why = SpoolStopText(state_.maker);
  Stop(&why);
}

void Recorder::KeepRecordingOnDisk() {
  const std::string folder = platform_.SpoolFolder();
  std::string error;
  if (worker_ != nullptr) worker_->KeepDurable(nullptr, sync_period_);
  if (MakeFolder(folder, error)) {
    if (state_.maker.SpoolInFolder(folder, kRecordingPrefix)) {
      KeepSpoolDurable();
      return;
    }
    error = LibraryError(state_.maker.GetError());
  }
  if (told_in_memory_) return;
  told_in_memory_ = true;
  platform_.ShowMessage(SaveTitle(), Fill(Tr("app",
                                        "无法使用录制缓存文件夹 %1（%2）：录制的帧压缩后保存在内存中，"
                                        "程序意外退出时将无法恢复。"), {folder, error}));
}

void Recorder::KeepSpoolDurable() {
  if (worker_ == nullptr) return;
  // The frame thread syncs through a descriptor of its own: the spool's
  // own belongs to maker, which only the event thread touches. Syncing a
  // file flushes its data whichever descriptor asks.
  const int fd = ::open(state_.maker.SpoolPath().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const std::shared_ptr<const int> file(new int(fd), [](const int* held) {
    ::close(*held);
    delete held;
  });
  worker_->KeepDurable([this, file] { platform_.SyncFile(*file); }, sync_period_);
}

void Recorder::StopAndSave() { Stop(nullptr); }

bool Recorder::SaveRecording(const std::string& path) {
  ReleaseHeldFrame(RecordedCentiseconds());  // a scripted recording ends here, not in EndCapture
  AddPreparedFrames(true);
  saving_ = true;
  const bool saved =
      state_.maker.SaveGif(path, [this](std::size_t done, std::size_t total) { platform_.SaveProgress(done, total); });
  saving_ = false;
  if (saved) saved_ = true;
  return saved;
}

void Recorder::EndCapture() {
  // In real time the last frame was on the screen until the stop.
  if (recording_) ReleaseHeldFrame(RecordedCentiseconds());
  recording_ = false;
  paused_ = false;
  following_ = false;
  platform_.SetMainWindowVisible(true);
  platform_.SetTimerPeriod(Timer::kCapture, 0);
  screen_.Close();
  EndRecordingOutline();
  platform_.ProcessPendingEvents();
}

void Recorder::Stop(const std::string* why) {
  if (saving_) return;
  if (counting_) {
    CancelCountdown();
    return;
  }
  // One dialog at a time: a second stop finds the first one.
  if (in_dialog_) {
    platform_.BringDialogForward();
    return;
  }
  const Flag in_dialog(in_dialog_);
  EndCapture();
  std::string late;  // a spool failure among the frames still being prepared
  if (why == nullptr && !AddPreparedFrames(true)) {
    late = SpoolStopText(state_.maker);
    why = &late;
  }
  if (why != nullptr) platform_.ShowMessage(SaveTitle(), *why);
  if (review_ && state_.maker.FrameCount() > 0 && ReviewRecording()) return;
  AskPathAndSave();
}

bool Recorder::AskPathAndSave() {
  const std::optional<std::string> path = AskWhereToSave(started_);
  if (!path) return false;
  // The animation stays in maker either way, so a failed save can be retried
  // elsewhere; the user is told why it failed.
  if (!SaveRecording(*path)) {
    platform_.ShowMessage(SaveTitle(), Fill(Tr("app", "保存失败：%1"), {LibraryError(state_.maker.GetError())}));
    return false;
  }
  // Saved: the recording is no longer offered for recovery, though its
  // frames stay for another save until the next start.
  state_.maker.RemoveSpoolFile();
  return true;
}

bool Recorder::HasUnsavedRecording() const { return !saved_ && state_.maker.FrameCount() > 0; }

bool Recorder::OnCloseRequested() {
  if (saving_) return false;
  if (in_dialog_) {
    platform_.BringDialogForward();
    return false;
  }
  const Flag in_dialog(in_dialog_);
  if (counting_) CancelCountdown();
  if (recording_) EndCapture();
  return SettleUnsavedRecording(Tr("app", "刚才的录制还没有保存。关闭前要保存它吗？"));
}

bool Recorder::SettleUnsavedRecording(const std::string& question) {
  AddPreparedFrames(true);
  if (!HasUnsavedRecording()) return true;
  // Until the answer has been carried out the spool stays where it is: a
  // crash meanwhile leaves the recording for recovery.
  switch (platform_.AskSaveOrDiscard(Fill(Tr("app", "未保存的录制 - %1"), {MainTitle()}), question)) {
    case SaveChoice::kSave:
      return AskPathAndSave();
    case SaveChoice::kDiscard:
      state_.maker.Clear();  // and its spool with it
      return true;
    case SaveChoice::kCancel:
      break;
  }
  return false;
}

std::optional<std::string> Recorder::AskWhereToSave(std::int64_t started) {
  SaveDialogSettings dialog = SaveDialog();
  SuggestSaveName(platform_, started, dialog);
  std::optional<std::string> path = platform_.AskSavePath(dialog);
  if (path) RememberSaveFolder(platform_, *path);
  return path;
}

void Recorder::OfferLeftoverRecordings() {
  // Not over a recording (the question would be filmed) nor over another
  // dialog: offered at the next run then.
  if (recording_ || counting_ || in_dialog_ || saving_) return;
  const std::string folder = platform_.SpoolFolder();
  if (folder.empty()) return;
  const Flag in_dialog(in_dialog_);
  const LeftoverSearch search = FindLeftovers(folder);
  for (const std::string& note : search.notes) platform_.Note("passed over " + note);
  for (const Leftover& leftover : search.recordings) {
    const bool save = platform_.AskYesNo(
        Tr("app", "恢复录象图片"),
        Fill(Tr("app", "发现一段未保存的录制（%1）。要保存它吗？\n选“否”将删除它。"), {DescribeLeftover(leftover)}));
    std::string error;
    if (!save) {
      if (!RemoveLeftover(leftover.path, error)) {
        platform_.ShowMessage(SaveTitle(), Fill(Tr("app", "无法删除这段录制：%1"), {error}));
      }
      continue;
    }
    GifMaker maker;
    SpoolInfo info;
    if (!maker.OpenSpool(leftover.path, &info)) continue;  // taken meanwhile, or unreadable now
    const std::optional<std::string> path = AskWhereToSave(leftover.info.created);
    if (!path) continue;  // kept: offered again next time
    saving_ = true;
    const bool saved =
        maker.SaveGif(*path, [this](std::size_t done, std::size_t total) { platform_.SaveProgress(done, total); });
    saving_ = false;
    if (!saved) {
      platform_.ShowMessage(SaveTitle(), Fill(Tr("app", "保存失败：%1"), {LibraryError(maker.GetError())}));
      continue;
    }
    maker.Clear();
    if (!RemoveLeftover(leftover.path, error)) platform_.Note("cannot remove " + leftover.path + ": " + error);
  }
}

// ---- Looking before saving -------------------------------------------------

class Recorder::ReviewActions final : public ReviewSession {
 public:
  ReviewActions(Recorder& recorder, std::string recording, std::string folder)
      : recorder_(recorder), recording_(std::move(recording)), folder_(std::move(folder)) {}

  const std::string& Recording() const override { return recording_; }
  const std::string& Folder() const override { return folder_; }

  bool Save(const ReviewSettings& settings, const std::string& written) override {
    const std::optional<std::string> path = recorder_.AskWhereToSave(recorder_.started_);
    if (!path) return false;
    std::string error;
    if (!SaveReviewed(recording_, settings, written, *path, error)) {
      recorder_.platform_.ShowMessage(SaveTitle(), Fill(Tr("app", "保存失败：%1"), {LibraryError(error)}));
      return false;
    }
    recorder_.saved_ = true;
    recorder_.state_.maker.RemoveSpoolFile();
    return true;
  }

  std::string Copy(const ReviewSettings& settings, const std::string& written) override {
    std::string error;
    std::string copy = MakePrivateFile(folder_, kCopyPrefix, ".gif", error);
    if (copy.empty() || !SaveReviewed(recording_, settings, written, copy, error)) {
      if (!copy.empty()) ::unlink(copy.c_str());
      recorder_.platform_.ShowMessage(Tr("app", "复制录象图片"),
                                      Fill(Tr("app", "复制失败：%1"), {LibraryError(error)}));
      return {};
    }
    if (!recorder_.copied_.empty()) ::unlink(recorder_.copied_.c_str());
    recorder_.copied_ = copy;
    return copy;
  }

  bool Discard() override {
    if (!recorder_.platform_.AskYesNo(Tr("app", "放弃录制"), Tr("app", "要放弃这段录制吗？放弃后无法恢复。"))) {
      return false;
    }
    recorder_.state_.maker.Clear();  // and its spool with it
    return true;
  }

 private:
  Recorder& recorder_;
  std::string recording_;
  std::string folder_;
};

bool Recorder::ReviewRecording() {
  const std::string folder = platform_.SpoolFolder();
  std::string error;
  if (folder.empty() || !MakeFolder(folder, error)) {
    platform_.Note("no review: no cache folder" + (error.empty() ? std::string() : ": " + error));
    return false;
  }
  // The recording as a GIF, private like its spool; the window reads it and
  // every file it makes is written from it.
  const std::string recording = MakePrivateFile(folder, kReviewPrefix, ".gif", error);
  if (recording.empty()) {
    platform_.Note("no review: " + error);
    return false;
  }
  AddPreparedFrames(true);
  bool written = false;
  {
    const Flag saving(saving_);
    written = state_.maker.SaveGif(
        recording, [this](std::size_t done, std::size_t total) { platform_.SaveProgress(done, total); });
  }
  if (!written) {
    platform_.Note("no review: " + state_.maker.GetError());
    ::unlink(recording.c_str());
    return false;
  }
  ReviewActions actions(*this, recording, folder);
  platform_.ShowReview(actions);
  ::unlink(recording.c_str());
  return true;
}

void Recorder::OnTimer(Timer timer) {
  switch (timer) {
    case Timer::kCapture:
      CaptureFrame();
      break;
    case Timer::kFirstCorner:
      TrackFirstCorner();
      break;
    case Timer::kSecondCorner:
      TrackSecondCorner();
      OutlineBoxes();
      break;
    case Timer::kHotKeyRetry:
      RetryMissingHotKeys();
      break;
    case Timer::kCountdown:
      CountdownTick();
      break;
  }
}

}  // namespace moyuan::app
