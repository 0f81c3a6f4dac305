// 录制窗口: the rectangle follows a picked window while it moves, at the
// window's size when the recording started; a window gone stops the
// recording and keeps what was recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/recorder_fixture.h"
#include "tests/support/temp_dir.h"

namespace moyuan::app::testing {
namespace {

using WindowFollow = RecorderTest;

// The picked window's identifier. The fake platform's windows map is keyed by it, so erasing that
// entry is how a test closes the window.
constexpr DesktopWindow kWindow = 0x2a00007;

// The folder is a function-local static, so every test here shares the one made on the first call.
// Each test passes its own name so their saved files stay apart.
std::string Scratch(const std::string& name) {
  static const moyuan::testing::TempDir kDir;
  return kDir.File("moyuan-window-" + name);
}

// Gives the four edit boxes' text in left, top, right, bottom order. Right and bottom are edges,
// not sizes: a window at {100, 50, 80, 60} shows "180" and "110".
std::vector<std::string> Edges(FakePlatform& platform) {
  return {platform.boxes[EditBox::kLeftEdge], platform.boxes[EditBox::kTopEdge], platform.boxes[EditBox::kRightEdge],
          platform.boxes[EditBox::kBottomEdge]};
}

// The remembered choice turns window recording on at creation. Picking fills the boxes with the
// window's edges, and StartRecording fills them again from where the window is then. From there
// every frame keeps the 80x60 size it had at the start.
TEST_F(WindowFollow, EachFrameIsTheStartSizeAtTheWindowsPlaceKeptOnTheScreen) {
  platform_.remembered[Choice::kRecordWindow] = true;
  recorder_.OnMainWindowCreated();
  ASSERT_TRUE(recorder_.RecordsWindow());
  platform_.pointer = {300, 200};
  platform_.windows[kWindow] = {100, 50, 80, 60};
  ASSERT_TRUE(recorder_.OnWindowPicked(kWindow));
  EXPECT_EQ(Edges(platform_), (std::vector<std::string>{"100", "50", "180", "110"}));
  // Moved between the pick and the start: the boxes show where it is now.
  platform_.windows[kWindow] = {120, 70, 80, 60};
  ASSERT_TRUE(recorder_.StartRecording());
  EXPECT_EQ(Edges(platform_), (std::vector<std::string>{"120", "70", "200", "130"}));
  // No outline may be drawn while the window is followed.
  EXPECT_FALSE(platform_.outline.has_value()) << "an outline a tick behind the window would be in the frames";

  struct Step {
    const char* name;
    ScreenRect window;
    Point captured;  // the frame's top-left corner on the screen
  };
  // Each step moves or resizes the window before one tick. The last two show the capture pushed
  // back onto the screen: {-30, -5} becomes {0, 0}, and {600, 470} becomes {560, 420}, so the
  // 80x60 frame ends at 640, 480.
  const Step steps[] = {
      {"where it started", {120, 70, 80, 60}, {120, 70}},
      {"moved", {300, 150, 80, 60}, {300, 150}},
      {"made larger: cut", {310, 160, 200, 150}, {310, 160}},
      {"made smaller: what lies beside it", {20, 30, 10, 10}, {20, 30}},
      {"partly off the top left", {-30, -5, 80, 60}, {0, 0}},
      {"partly off the bottom right", {600, 470, 80, 60}, {560, 420}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    platform_.windows[kWindow] = step.window;
    // Clearing the log leaves only this tick's calls for Calls("Capture") to find, and exactly one
    // capture is expected.
    platform_.log.clear();
    recorder_.OnTimer(Timer::kCapture);
    const auto at = step.captured;
    EXPECT_EQ(platform_.Calls("Capture"), (std::vector<std::string>{"Capture " + std::to_string(at.x) + "," +
                                                                    std::to_string(at.y) + " 80x60"}));
    // Each frame pixel must equal the screen pixel at the capture corner plus its offset. The last
    // argument is the pointer relative to that corner: with the pointer at 300, 200 and a capture
    // at 120, 70, that is 180, 130.
    ExpectFrame(Frame(), 80, 60, [at](std::int32_t x, std::int32_t y) { return ScreenPixel(at.x + x, at.y + y); },
                {platform_.pointer.x - at.x, platform_.pointer.y - at.y});
  }
  EXPECT_TRUE(platform_.faults.empty());

  const std::string out = Scratch("followed.gif");
  platform_.save_answers = {out};
  recorder_.StopAndSave();
  // Six steps give six saved frames, and the window still exists, so it is not reported gone.
  EXPECT_EQ(FramesIn(out), static_cast<int>(std::size(steps)));
  EXPECT_FALSE(recorder_.WindowGone());
}

// The window moves while its picture is taken: the picture is taken again
// where it went, so that no frame shows the place it left.
TEST_F(WindowFollow, AWindowMovedDuringTheCaptureIsTakenAgainWhereItWent) {
  recorder_.UseWindowRecording(true);
  platform_.windows[kWindow] = {10, 10, 40, 30};
  ASSERT_TRUE(recorder_.OnWindowPicked(kWindow));
  ASSERT_TRUE(recorder_.StartRecording());
  platform_.pointer = {600, 460};
  std::vector<ScreenRect> moves = {{100, 60, 40, 30}, {200, 90, 40, 30}};
  // The hook runs inside each Capture call and moves the window to the next queued place. The
  // trace is: capture at 10,10, the window moves to 100,60 and is captured again, moves to 200,90
  // and is captured again. The queue is then empty, the window stays put, and that last picture is
  // kept.
  platform_.on_capture = [&] {
    if (moves.empty()) return;
    platform_.windows[kWindow] = moves.front();
    moves.erase(moves.begin());
  };
  platform_.log.clear();
  recorder_.OnTimer(Timer::kCapture);
  EXPECT_EQ(platform_.Calls("Capture"),
            (std::vector<std::string>{"Capture 10,10 40x30", "Capture 100,60 40x30", "Capture 200,90 40x30"}));
  // Pointer 600, 460 minus corner 200, 90 gives 400, 370.
  ExpectFrame(Frame(), 40, 30, [](std::int32_t x, std::int32_t y) { return ScreenPixel(200 + x, 90 + y); },
              {400, 370});

  // Dragged on through every picture: the tick gives up after a few.
  platform_.on_capture = [&] { platform_.windows[kWindow].left += 1; };
  platform_.log.clear();
  recorder_.OnTimer(Timer::kCapture);
  // The window shifts one pixel on every capture, so it never settles, and the tick stops after
  // four captures.
  EXPECT_EQ(platform_.Calls("Capture").size(), 4u);
  // Two frames after two ticks means the tick that gave up still added a frame.
  EXPECT_EQ(recorder_.State().maker.FrameCount(), 2u);
}

TEST_F(WindowFollow, AWindowGoneStopsTheRecordingAndItsFramesAreSaved) {
  // Each of the four combinations uses its own FakePlatform and Recorder, so nothing carries over
  // between them.
  for (const bool threaded : {false, true}) {
    for (const bool during_capture : {false, true}) {
      SCOPED_TRACE(threaded ? "frames prepared on a thread" : "frames added on the tick");
      SCOPED_TRACE(during_capture ? "closed while its picture was taken" : "closed between ticks");
      FakePlatform platform;
      Recorder recorder(platform, platform);
      if (threaded) recorder.PrepareFramesOnAThread();
      recorder.OnMainWindowCreated();
      recorder.UseWindowRecording(true);
      platform.windows[kWindow] = {10, 10, 40, 30};
      ASSERT_TRUE(recorder.OnWindowPicked(kWindow));
      ASSERT_TRUE(recorder.StartRecording());
      for (int i = 0; i < 3; ++i) recorder.OnTimer(Timer::kCapture);

      // When erased inside the capture, one Capture call is logged before the window is found
      // gone. When erased before the tick, there are none.
      if (during_capture) {
        platform.on_capture = [&platform] { platform.windows.erase(kWindow); };
      } else {
        platform.windows.erase(kWindow);
      }
      const std::string out =
          Scratch(std::string(threaded ? "threaded-" : "") + (during_capture ? "gone-in-capture.gif" : "gone.gif"));
      platform.save_answers = {out};
      platform.log.clear();
      recorder.OnTimer(Timer::kCapture);
      EXPECT_TRUE(recorder.WindowGone());
      EXPECT_FALSE(recorder.Recording());
      EXPECT_EQ(platform.Period(Timer::kCapture), 0);
      EXPECT_TRUE(platform.main_visible);
      EXPECT_EQ(platform.Calls("Capture").size(), during_capture ? 1u : 0u);
      ASSERT_EQ(platform.messages.size(), 1u);
      EXPECT_NE(platform.messages[0].second.find("窗口已经关闭"), std::string::npos) << platform.messages[0].second;
      EXPECT_EQ(platform.Calls("AskSavePath").size(), 1u) << "asked where to save, as F2 does";
      EXPECT_EQ(FramesIn(out), 3) << "no frame of the place the window left";
      // Every capture session opened while recording has been closed again.
      EXPECT_EQ(platform.capture_closes, platform.capture_opens);

      // A later tick already waiting does nothing.
      recorder.OnTimer(Timer::kCapture);
      EXPECT_EQ(platform.messages.size(), 1u);
    }
  }
}

// The boxes hold a usable 0,0 to 40,30 rectangle, so the refusal can only come from the missing
// window and not from the boxes.
TEST_F(WindowFollow, AStartWithNoWindowToRecordIsRefused) {
  struct Case {
    const char* name;
    bool picked;
    const char* said;
  };
  const Case cases[] = {
      {"none picked", false, "寻找位置"},
      {"picked, then closed", true, "已经不在了"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    Recorder recorder(platform, platform);
    recorder.UseWindowRecording(true);
    platform.boxes[EditBox::kLeftEdge] = "0";
    platform.boxes[EditBox::kTopEdge] = "0";
    platform.boxes[EditBox::kRightEdge] = "40";
    platform.boxes[EditBox::kBottomEdge] = "30";
    if (c.picked) {
      platform.windows[kWindow] = {10, 10, 40, 30};
      ASSERT_TRUE(recorder.OnWindowPicked(kWindow));
      // The pick succeeds while the window exists, and then the window is gone by the start.
      platform.windows.erase(kWindow);
    }
    EXPECT_FALSE(recorder.StartRecording()) << "the boxes' rectangle is not recorded instead";
    EXPECT_FALSE(recorder.Recording());
    EXPECT_EQ(platform.Period(Timer::kCapture), 0);
    EXPECT_TRUE(platform.main_visible);
    EXPECT_EQ(platform.capture_closes, platform.capture_opens);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_NE(platform.messages[0].second.find(c.said), std::string::npos) << platform.messages[0].second;
  }
}

TEST_F(WindowFollow, APickedWindowAlreadyGoneIsSaidAndLeavesTheBoxes) {
  SetRect(1, 2, 3, 4);
  // kWindow was never put in the windows map, so the pick fails, nothing is picked and the boxes
  // keep SetRect's values.
  EXPECT_FALSE(recorder_.OnWindowPicked(kWindow));
  EXPECT_FALSE(recorder_.PickedWindow().has_value());
  EXPECT_EQ(Edges(platform_), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(platform_.messages.size(), 1u);
}

// Window recording stays off, its default, so the capture uses the boxes' rectangle even though a
// window was picked and then moved. No WindowFrame query is made at all.
TEST_F(WindowFollow, WithTheChoiceOffThePickedWindowIsNotFollowed) {
  platform_.windows[kWindow] = {100, 50, 80, 60};
  ASSERT_TRUE(recorder_.OnWindowPicked(kWindow));
  SetRect(0, 0, 40, 30);
  ASSERT_TRUE(recorder_.StartRecording());
  platform_.windows[kWindow] = {300, 150, 80, 60};
  platform_.log.clear();
  recorder_.OnTimer(Timer::kCapture);
  EXPECT_EQ(platform_.Calls("Capture"), (std::vector<std::string>{"Capture 0,0 40x30"}));
  EXPECT_TRUE(platform_.Calls("WindowFrame").empty());
}

// The window is followed through the countdown too: it is shown over the
// window where it is, and the first frame is taken where it is then.
TEST_F(WindowFollow, TheCountdownIsShownOverTheWindowWhereItIs) {
  recorder_.UseWindowRecording(true);
  recorder_.UseCountdown(2);
  platform_.windows[kWindow] = {10, 10, 40, 30};
  ASSERT_TRUE(recorder_.OnWindowPicked(kWindow));
  // StartRecording places the countdown over the window's current rectangle, and each countdown
  // tick places it again.
  ASSERT_TRUE(recorder_.StartRecording());
  EXPECT_EQ(platform_.countdown_area, (ScreenRect{10, 10, 40, 30}));
  platform_.windows[kWindow] = {200, 100, 40, 30};
  recorder_.OnTimer(Timer::kCountdown);
  EXPECT_EQ(platform_.countdown_area, (ScreenRect{200, 100, 40, 30}));
  while (recorder_.CountingDown()) recorder_.OnTimer(Timer::kCountdown);
  platform_.log.clear();
  recorder_.OnTimer(Timer::kCapture);
  EXPECT_EQ(platform_.Calls("Capture"), (std::vector<std::string>{"Capture 200,100 40x30"}));
}

TEST_F(WindowFollow, BothChoicesAreRemembered) {
  struct Case {
    const char* name;
    Choice choice;
    // Member pointers let one loop drive each choice's setter and getter.
    void (Recorder::*choose)(bool);
    bool (Recorder::*chosen)() const;
  };
  const Case cases[] = {
      {"录制窗口", Choice::kRecordWindow, &Recorder::OnWindowRecordingChosen, &Recorder::RecordsWindow},
      {"显示鼠标点击", Choice::kShowClicks, &Recorder::OnClicksShownChosen, &Recorder::ClicksShown},
      {"显示按键", Choice::kShowKeys, &Recorder::OnKeysShownChosen, &Recorder::KeysShown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    // All three Recorders share one FakePlatform, so platform.remembered carries a choice from one
    // run to the next. The third run sees the false that the second one stored.
    Recorder first(platform, platform);
    first.OnMainWindowCreated();
    EXPECT_FALSE((first.*c.chosen)()) << "off by default";
    (first.*c.choose)(true);
    EXPECT_TRUE((first.*c.chosen)());
    EXPECT_EQ(platform.remembered[c.choice], true);
    Recorder next(platform, platform);
    next.OnMainWindowCreated();
    EXPECT_TRUE((next.*c.chosen)()) << "taken up again at the next run";
    (next.*c.choose)(false);
    Recorder third(platform, platform);
    third.OnMainWindowCreated();
    EXPECT_FALSE((third.*c.chosen)());
  }
}

// Chosen in an X11 session, the choices wait unused in one whose screen
// source cannot tell windows' places or the buttons (the portal's).
TEST_F(WindowFollow, ChoicesWaitUnusedWhereTheDesktopCannotTell) {
  platform_.remembered[Choice::kRecordWindow] = true;
  platform_.remembered[Choice::kShowClicks] = true;
  platform_.remembered[Choice::kShowKeys] = true;
  // The platform reports that it cannot follow windows or tell buttons and keys. The recorder then
  // leaves all three choices unused but does not overwrite what is remembered.
  platform_.follows_windows = false;
  platform_.knows_buttons = false;
  platform_.knows_keys = false;
  recorder_.OnMainWindowCreated();
  EXPECT_FALSE(recorder_.RecordsWindow());
  EXPECT_FALSE(recorder_.ClicksShown());
  EXPECT_FALSE(recorder_.KeysShown());
  EXPECT_TRUE(platform_.remembered[Choice::kRecordWindow]) << "kept for the next X11 session";
  EXPECT_TRUE(platform_.remembered[Choice::kShowClicks]);
  EXPECT_TRUE(platform_.remembered[Choice::kShowKeys]);
  SetRect(0, 0, 40, 30);
  // With window recording unused, the boxes' rectangle is recorded.
  EXPECT_TRUE(recorder_.StartRecording()) << "the rectangle is recorded";
}

}  // namespace
}  // namespace moyuan::app::testing
