// The "精细色彩" choice: remembered between runs, taken up when MainWindow is
// made, and used by every frame of the recordings after it; the scripted
// recording chooses the reduction itself and remembers nothing.
#include <gtest/gtest.h>

#include "app/scripted_recording.h"
#include "gif/maker/maker_object.h"
#include "gif/util/object_access.h"
#include "tests/app/recorder_fixture.h"

namespace moyuan::app::testing {
namespace {

using ColorChoice = RecorderTest;

// The first colour-table entry of the first frame of the recording.
Rgb FirstEntry(Recorder& recorder) {
  const detail::GifMakerObject* object = moyuan::detail::ObjectOf(recorder.State().maker);
  if (object == nullptr || object->FrameCount() == 0) return {};
  Bytes scratch;
  detail::FrameView frame;
  std::string error;
  if (!object->LoadFrame(0, scratch, frame, error, false) || frame.rgb_table.size() < 3) return {};
  return {frame.rgb_table[0], frame.rgb_table[1], frame.rgb_table[2]};
}

void RecordOneFrame(Recorder& recorder, FakePlatform& platform) {
  platform.pixel = [](std::int32_t, std::int32_t) { return Rgb{200, 100, 50}; };
  platform.pointer = {500, 400};  // the pointer far off the captured area
  platform.boxes[EditBox::kLeftEdge] = "0";
  platform.boxes[EditBox::kTopEdge] = "0";
  platform.boxes[EditBox::kRightEdge] = "40";
  platform.boxes[EditBox::kBottomEdge] = "30";
  StartAfresh(recorder, platform);
  recorder.CaptureFrame();
}

TEST_F(ColorChoice, IsRememberedAndUsedByTheNextRecordings) {
  // Nothing remembered: the popularity palette (4-bit colours).
  recorder_.OnMainWindowCreated();
  EXPECT_FALSE(recorder_.FineColors());
  RecordOneFrame(recorder_, platform_);
  EXPECT_EQ(FirstEntry(recorder_), (Rgb{192, 96, 48}));

  recorder_.OnFineColorsChosen(true);
  EXPECT_EQ(platform_.Calls("RememberChoice"), std::vector<std::string>{"RememberChoice FineColors on"});
  RecordOneFrame(recorder_, platform_);
  EXPECT_EQ(FirstEntry(recorder_), (Rgb{200, 100, 50}));  // exact

  // The next run takes the choice up, and can turn it off again.
  Recorder next(platform_, platform_);
  next.OnMainWindowCreated();
  EXPECT_TRUE(next.FineColors());
  RecordOneFrame(next, platform_);
  EXPECT_EQ(FirstEntry(next), (Rgb{200, 100, 50}));
  next.OnFineColorsChosen(false);
  EXPECT_FALSE(platform_.remembered.at(Choice::kFineColors));
  Recorder third(platform_, platform_);
  third.OnMainWindowCreated();
  EXPECT_FALSE(third.FineColors());
}

TEST_F(ColorChoice, AScriptedRecordingChoosesItsReductionAndRemembersNothing) {
  platform_.remembered[Choice::kFineColors] = true;
  struct Case {
    bool dither, fine;
    Rgb first;
  };
  const Case cases[] = {{false, false, {192, 96, 48}}, {true, false, {64, 64, 64}}, {false, true, {200, 100, 50}}};
  for (const Case& c : cases) {
    ScriptedRecording script;
    script.rect = CaptureRect{0, 0, 40, 30};
    script.dither = c.dither;
    script.fine_colors = c.fine;
    platform_.pixel = [](std::int32_t, std::int32_t) { return Rgb{200, 100, 50}; };
    platform_.pointer = {500, 400};
    Recorder recorder(platform_, platform_);  // a run of its own: a recording under way ignores a start
    BeginScriptedRecording(recorder, platform_, script);
    recorder.CaptureFrame();
    EXPECT_EQ(recorder.State().frame_settings.Dither, c.dither);
    EXPECT_EQ(recorder.FineColors(), c.fine);
    EXPECT_EQ(FirstEntry(recorder), c.first);
  }
  EXPECT_TRUE(platform_.Calls("RememberChoice").empty());
}

// "优化文件大小": off by default, remembered apart from fine colours, and the
// recordings after the choice are optimised (their maker holds images, not
// frames); a scripted recording says itself and remembers nothing.
TEST_F(ColorChoice, OptimizedSavingIsRememberedAndUsedByTheNextRecordings) {
  recorder_.OnMainWindowCreated();
  EXPECT_FALSE(recorder_.OptimizedSaving());
  RecordOneFrame(recorder_, platform_);
  EXPECT_FALSE(recorder_.State().maker.IsOptimized());

  recorder_.OnOptimizedSavingChosen(true);
  EXPECT_EQ(platform_.Calls("RememberChoice"), std::vector<std::string>{"RememberChoice OptimizedSaving on"});
  EXPECT_EQ(platform_.remembered.count(Choice::kFineColors), 0u);
  RecordOneFrame(recorder_, platform_);
  EXPECT_TRUE(recorder_.State().maker.IsOptimized());
  EXPECT_EQ(recorder_.State().maker.FrameCount(), 1u);

  Recorder next(platform_, platform_);
  next.OnMainWindowCreated();
  EXPECT_TRUE(next.OptimizedSaving());
  EXPECT_FALSE(next.FineColors());
  next.OnOptimizedSavingChosen(false);
  Recorder third(platform_, platform_);
  third.OnMainWindowCreated();
  EXPECT_FALSE(third.OptimizedSaving());

  platform_.remembered[Choice::kOptimizedSaving] = true;
  const std::size_t remembered = platform_.Calls("RememberChoice").size();
  for (bool optimize : {false, true}) {
    ScriptedRecording script;
    script.rect = CaptureRect{0, 0, 40, 30};
    script.optimize = optimize;
    Recorder recorder(platform_, platform_);  // a run of its own
    BeginScriptedRecording(recorder, platform_, script);
    recorder.CaptureFrame();
    EXPECT_EQ(recorder.State().maker.IsOptimized(), optimize);
  }
  EXPECT_EQ(platform_.Calls("RememberChoice").size(), remembered);
}

}  // namespace
}  // namespace moyuan::app::testing
