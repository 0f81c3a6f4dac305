// The recorder's event handlers around its one RecorderState. The host calls
// them on the event thread; they reach the desktop only through Platform
// and ScreenSource.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/canvas.h"
#include "app/frame_worker.h"
#include "app/key_caption.h"
#include "app/platform.h"
#include "app/recorder_state.h"
#include "app/screen_source.h"
#include "app/region.h"

namespace moyuan::app {

class Recorder {
 public:
  // The recorder's windows, boxes and timers are `platform`'s; its pictures
  // and the pointer come from `screen`.
  Recorder(Platform& platform, ScreenSource& screen);

  RecorderState& State() { return state_; }
  const Canvas& FrameCanvas() const { return canvas_; }  // the frame canvas

  // Windows and hot keys.
  void OnMainWindowCreated();  // loads HelpWindow and places it, registers F1, F2, F3, F9,
                               // takes up the remembered choices
  void PlaceHelpWindow();      // MainWindow moved; HelpWindow created
  void OnHotKey(std::int32_t id);
  void ShowHelp();
  void HideHelp();

  // Capture-region picking.
  void BeginFirstCorner();   // left button pressed on pick_button
  void BeginSecondCorner();  // left button released on pick_button
  void TrackFirstCorner();   // tick of first_corner_timer
  void TrackSecondCorner();  // tick of second_corner_timer
  void FreezeSecondCorner(); // F3

  // Recording, frame capture and saving.
  // start_button, F1: true when a recording has begun. Ignored (a note)
  // while a recording runs: it goes on. With an unsaved recording first
  // asks, as closing does, whether to save it (the start follows a save
  // that succeeded), discard it, or not start. Refused, with a
  // message and nothing changed, while a recording waits in a dialog of
  // ours to be saved (StartRefusal), for a delay box that holds no delay of
  // 0 to 65535 (empty is 60), or an edge rectangle that is empty or off the
  // screen (the boxes at fault are marked); a rectangle partly off the
  // screen is cut to it, said, and written back into the boxes.
  //
  // With a countdown (UseCountdown) the window hides and the countdown
  // runs first (true then too); the capture begins when it ends. During
  // the countdown F1, F3 and F9 are ignored (a note), and F2 or the window
  // closing cancels it: the window comes back and nothing is recorded,
  // spooled or asked.
  bool StartRecording();
  void CaptureFrame();    // tick of capture_timer
  void CountdownTick();   // tick of countdown_timer
  // stop_button, F2: stops and asks where to save. While a dialog of ours is
  // open it only brings that one forward.
  void StopAndSave();
  // 暂停/继续, F9: pauses the recording under way (capture_timer stops, the
  // outline stays, the spool is made durable with every frame so far) or
  // resumes it into the same animation; the frame before the pause keeps
  // only its own delay. Not recording: nothing but a note. True when it
  // paused or resumed. F2 while paused stops and saves as usual; F1 is
  // ignored as during any recording.
  bool TogglePause();
  // The recording under way is paused.
  bool Paused() const { return paused_; }
  // Why a start would be refused whatever the boxes say (a recording waits
  // in a dialog of ours to be saved); empty when it would not.
  std::string StartRefusal() const;
  // A recording is under way (capture_timer runs).
  bool Recording() const { return recording_; }
  // A start is counting down to its first frame.
  bool CountingDown() const { return counting_; }
  // The frames of the last recording have not been saved (frames still
  // being prepared count once added).
  bool HasUnsavedRecording() const;
  // MainWindow is asked to close (its close button, the window manager's
  // close): true when it may. With an unsaved recording asks whether to
  // save it (through the save dialog), discard it, or not close; the spool
  // stays on disk until the answer has been carried out.
  bool OnCloseRequested();

  // Fine colours ("精细色彩") for the frames of the next recording; the
  // menu's handler also remembers the choice for later runs.
  void UseFineColors(bool on) { state_.frame_settings.FineColors = on; }
  void OnFineColorsChosen(bool on);  // the context menu's "精细色彩"
  bool FineColors() const { return state_.frame_settings.FineColors; }

  // Optimised saving ("优化文件大小") from the next recording on: only what
  // changes from frame to frame is stored; remembered like fine colours.
  void UseOptimizedSaving(bool on) { optimized_saving_ = on; }
  void OnOptimizedSavingChosen(bool on);  // the context menu's "优化文件大小"
  bool OptimizedSaving() const { return optimized_saving_; }

  // The countdown ("倒计时") of the next starts: 0 (none, the default) to
  // kMaxCountdown seconds between a start and the first frame; remembered
  // like fine colours.
  static constexpr std::int32_t kMaxCountdown = 60;
  void UseCountdown(std::int32_t seconds);
  void OnCountdownChosen(std::int32_t seconds);  // the context menu's "倒计时"
  std::int32_t Countdown() const { return countdown_; }

  // Real time ("按延时实时录制") from the next recording on: a frame every
  // delay instead of every 100 ms, so the file plays at the speed it was
  // recorded; a delay below kShortestRealTimeDelay is refused. A tick the
  // machine could not take in time is not made up: the frame before it
  // stays on longer, so the delays add up to the time recorded (paused
  // time left out). Each frame waits for the next tick to learn its delay.
  static constexpr std::int32_t kShortestRealTimeDelay = 2;
  void UseRealTime(bool on) { real_time_ = on; }
  void OnRealTimeChosen(bool on);  // the context menu's "按延时实时录制"
  bool RealTime() const { return real_time_; }

  // Recording a window ("录制窗口"), remembered like fine colours: a start
  // records the window picked last (OnWindowPicked) instead of the boxes'
  // rectangle, and the rectangle follows the window while it moves. The
  // window's size at the start is the frames' size: a window made larger
  // is cut, one made smaller shows what lies beside it. The boxes are set
  // to the window's place at the start; a rectangle that would leave the
  // screen is kept on it. A start with no window picked, or the window
  // gone, is refused with a message; a window gone during the recording
  // stops it as F2 does, saying why (WindowGone).
  void UseWindowRecording(bool on) { record_window_ = on; }
  void OnWindowRecordingChosen(bool on);  // the context menu's "录制窗口"
  bool RecordsWindow() const { return record_window_; }
  // The window to record from the next start: the boxes show where it is
  // now. False (said, nothing kept) when the window is gone already.
  bool OnWindowPicked(DesktopWindow window);
  std::optional<DesktopWindow> PickedWindow() const { return window_; }
  // The recording stopped because its window was gone.
  bool WindowGone() const { return window_gone_; }

  // Clicks shown ("显示鼠标点击"), remembered like fine colours: each frame
  // taken while a mouse button is held shows a ring at the pointer, one
  // colour a button (app/click_ring.h). Only where the screen source knows
  // the buttons (ScreenSource::KnowsPointerButtons).
  void UseClicksShown(bool on) { clicks_shown_ = on; }
  void OnClicksShownChosen(bool on);  // the context menu's "显示鼠标点击"
  bool ClicksShown() const { return clicks_shown_; }
  // Keys shown ("显示按键"), remembered like fine colours: each frame shows
  // the keys typed during the last moments in a caption at its bottom-left
  // corner (app/key_caption.h). Only where the screen source knows the
  // keys (ScreenSource::KnowsKeys).
  void UseKeysShown(bool on);
  void OnKeysShownChosen(bool on);  // the context menu's "显示按键"
  bool KeysShown() const { return keys_shown_; }
  // Looking before saving ("保存前查看"): F2 opens the review window
  // (Platform::ShowReview) on the recording instead of the save dialog;
  // off by default, remembered like fine colours. Without a cache folder
  // to write the recording into, F2 asks where to save as before.
  void UseReview(bool on) { review_ = on; }
  void OnReviewChosen(bool on);  // the context menu's "保存前查看"
  bool Review() const { return review_; }

  // Dispatches a tick of any timer to its handler.
  void OnTimer(Timer timer);

  // Recordings left behind by a recorder that died: for each, newest first,
  // asks whether to save it; yes opens the save dialog of F2 (the spool is
  // removed once saved, kept when the dialog is cancelled), no removes it.
  // Nothing else is removed: a file passed over (a link, a FIFO, another
  // user's file, no spool) gets a note (Platform::Note), and a spool
  // without a complete frame waits for moyuan --recover --clean.
  // The host calls this once the window is up.
  void OfferLeftoverRecordings();

  // Saves maker to `path`, reporting progress through the platform (the
  // frames still being prepared are added first).
  bool SaveRecording(const std::string& path);

  // The recording's spool could not be written (found on the frame thread,
  // it stops at the next tick).
  bool SpoolFailed() const { return spool_failed_; }
  // The recording has stopped because of that, and said why.
  bool StoppedForSpool() const { return stopped_for_spool_; }

  // From now on each tick only captures and composes; decoding, colour
  // reduction, compression and writing to the spool run on a thread of
  // their own, which adds the frames to maker, in order and with the same
  // bytes, as each is done; a stop or a save waits for the last ones.
  // Without this (the default) each tick adds its frame.
  // That thread also makes the spool durable (Platform::SyncFile) at
  // most `sync_period` after frames were written to it, so a power cut
  // loses at most that much of a recording.
  void PrepareFramesOnAThread(std::chrono::milliseconds sync_period = std::chrono::seconds(1));

 private:
  // With the frame thread: `all` waits until every frame handed over is in
  // maker. False when the spool could not be written; without `all` the
  // recording then stops.
  bool AddPreparedFrames(bool all);
  // The frame thread's side: adds one prepared frame to maker; true when
  // it was written to the spool.
  bool AddOnFrameThread(FrameWorker::Outcome& outcome);
  // Stops after the spool could not be written, saying why.
  void StopForSpool();
  // Keeps the new recording's frames in a spool file, or in memory (said
  // once) when the spool folder cannot be made.
  void KeepRecordingOnDisk();
  // Has the frame thread sync the new recording's spool now and then.
  void KeepSpoolDurable();
  // The screen area a tick captures now (none when it lies off the screen)
  // and, in `origin`, the screen point at the frame's top-left corner.
  std::optional<ScreenArea> AreaToCapture(Point& origin);
  // The second half of a start, once the countdown (if any) is over: the
  // new animation, its spool, the first picture asked for, capture_timer.
  void BeginCapture();
  // The countdown of a start, the window hidden.
  void BeginCountdown();
  // Where the countdown is shown: over the area to be captured (given in
  // `area` too), or the primary monitor when none is on the screen.
  ScreenRect CountdownArea(std::optional<ScreenArea>& area);
  // F2 or the window closing during the countdown: all of the start undone.
  void CancelCountdown();
  // Recording a window: where the rectangle lies now, the same size as at
  // the start and on the screen; none once the window is gone.
  std::optional<ScreenArea> FollowedArea();
  // The followed window has been closed: the stop of F2, saying why.
  void StopForClosedWindow();
  // Draws the rings of the buttons held into the canvas, centred on the
  // pointer's pixel `at` (frame pixels).
  void DrawClickRings(Point at);
  // The caption of the keys typed lately, at the canvas's bottom-left corner.
  void DrawKeyCaption();
  // Real time: hands the frame held back to the frame thread (or maker)
  // with the delay from held_at_ up to `until` (centiseconds of
  // recording), where the next frame's time then starts.
  void ReleaseHeldFrame(std::int64_t until);
  void AddFrameToRecording(const FrameInfo& frame, Bytes picture);
  // Centiseconds recorded so far: since BeginCapture, paused time left out.
  std::int64_t RecordedCentiseconds();

  // The stop of F2; `why`, when given, is shown before the save dialog.
  void Stop(const std::string* why);
  // Stops the capture and shows the window again.
  void EndCapture();
  // The save dialog, then the save; true when saved.
  bool AskPathAndSave();
  // The review window over the recording, written for it into the cache
  // folder (recorder_review.cpp); false when it could not be, having shown
  // nothing.
  bool ReviewRecording();
  class ReviewActions;  // what the window asks of the recorder
  friend class ReviewActions;
  // With an unsaved recording asks `question`: save it (through the save
  // dialog), discard it, or cancel. True when nothing unsaved is left in
  // the way: none, saved or discarded.
  bool SettleUnsavedRecording(const std::string& question);
  // A start is refused: `boxes` are marked and `why` is shown.
  void RefuseStart(const std::string& why, const std::vector<EditBox>& boxes);
  // Takes the marks of refused starts off.
  void UnmarkBoxes();
  // Checks the edge rectangle against the screen: false (said, the boxes
  // marked) when it is empty or off the screen; cut to the screen (said,
  // and written into the boxes) when it lies partly off it.
  bool FitRegionToScreen(CaptureRect& rect);

  // The outline of the capture rectangle (recorder_outline.cpp): it follows
  // the rectangle while its second corner is picked and shows the recorded
  // one while a recording runs; whole-screen recordings have none.
  void OutlineBoxes();  // after a tick of the second-corner tracker
  void EndPickOutline();  // a new first corner, or the second frozen
  void OutlineRecording(const std::optional<ScreenArea>& area);  // a start; none: the whole screen
  void EndRecordingOutline();  // a stop
  void SetOutline(const std::optional<ScreenArea>& area);  // shows or hides it when it changes

  // Hot keys another program held at start (recorder_hot_keys.cpp) are
  // asked for again every few seconds, quietly, until all are ours.
  void RetryMissingHotKeysLater();
  void RetryMissingHotKeys();  // a tick of hot_key_retry_timer

  // The save dialog (recorder_save_dialog.cpp), suggesting a name from
  // `started` (seconds since 1970) in the folder last saved in; the folder
  // of the path chosen is remembered.
  std::optional<std::string> AskWhereToSave(std::int64_t started);

  Platform& platform_;
  ScreenSource& screen_;
  RecorderState state_;
  Canvas canvas_;  // the frame canvas
  bool told_in_memory_ = false;  // "kept in memory" has been said
  bool optimized_saving_ = false;
  bool saving_ = false;        // inside SaveGif: no handler may touch maker
  bool for_optimizer_ = false;  // the recording is saved optimised
  std::atomic<bool> spool_failed_{false};  // set by whichever thread adds frames
  bool stopped_for_spool_ = false;
  bool outline_recording_ = false;  // the outline shows a recording (from its start to its stop)
  std::optional<ScreenArea> outlined_;  // the area the outline shows
  std::int64_t started_ = 0;  // when the last recording began, seconds since 1970
  bool recording_ = false;   // capture_timer runs for a recording (stopped while paused)
  bool paused_ = false;      // the recording under way is paused
  bool starting_ = false;    // inside StartRecording
  bool in_dialog_ = false;   // a dialog or question of ours is open (Stop, close, leftovers)
  bool saved_ = false;       // the last recording has been saved
  bool review_ = false;      // F2 opens the review window
  std::string copied_;       // the file 复制 put on the clipboard, removed at the next start
  std::vector<EditBox> marked_;  // boxes marked by a refused start
  // The countdown: its length, and while one runs the seconds still to
  // show (0: hidden, the screen settling before the capture begins).
  std::int32_t countdown_ = 0;
  bool counting_ = false;
  std::int32_t countdown_left_ = 0;
  std::optional<CaptureRect> region_;  // the start's rectangle, on the screen; none: the whole screen
  std::uint16_t delay_ = 0;  // the start's delay, hundredths of a second
  std::int32_t capture_period_ms_ = 100;
  // Real time: the recording's clock, and the frame waiting for its delay.
  bool real_time_ = false;
  std::chrono::steady_clock::time_point clock_start_;
  std::chrono::steady_clock::time_point paused_at_;
  std::chrono::steady_clock::duration paused_for_{};
  std::optional<Bytes> held_picture_;
  // Where the held frame's time starts, centiseconds of recording: the
  // start for the first frame, the pause for the first after it, else the
  // capture of the frame before it.
  std::int64_t held_at_ = 0;
  // Centiseconds of recording at the last capture tick (whether or not it
  // took a picture).
  std::int64_t last_tick_at_ = 0;
  // Recording a window: the choice, the window picked, and while a
  // recording follows it the rectangle's place relative to the window's
  // corner and its size.
  bool record_window_ = false;
  std::optional<DesktopWindow> window_;
  bool following_ = false;
  Point follow_offset_;
  Size follow_size_;
  bool window_gone_ = false;
  bool clicks_shown_ = false;
  bool keys_shown_ = false;
  KeyCaption key_caption_;
  std::unique_ptr<FrameWorker> worker_;  // set by PrepareFramesOnAThread; last, so its thread stops first
  std::chrono::milliseconds sync_period_{1000};
};

}  // namespace moyuan::app
