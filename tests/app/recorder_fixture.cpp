/*
 * Helpers behind the recorder tests. RecorderTest owns a FakePlatform and a Recorder that takes
 * that platform as both of its arguments. It fills the four edge boxes, fires running timers, and
 * checks a captured BMP pixel by pixel against the embedded pointer picture laid over an expected
 * background. The free helpers read saved GIFs through GifReader for frame counts and delays.
 * StartAfresh stops any recording and queues a discard answer before starting the next one.
 */
#include "tests/app/recorder_fixture.h"

#include "app/pointer_picture.h"
#include "moyuan/gif_reader.h"

namespace moyuan::app::testing {

void RecorderTest::SetEdges(const std::string& left, const std::string& top, const std::string& right,
                            const std::string& bottom) {
  platform_.boxes[EditBox::kLeftEdge] = left;
  platform_.boxes[EditBox::kTopEdge] = top;
  platform_.boxes[EditBox::kRightEdge] = right;
  platform_.boxes[EditBox::kBottomEdge] = bottom;
}

void RecorderTest::SetRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  // Turns the numbers into the text a user would type; for example, SetRect(0, 0, 40, 30) fills in
  // "0", "0", "40" and "30".
  SetEdges(std::to_string(left), std::to_string(top), std::to_string(right), std::to_string(bottom));
}

void RecorderTest::TickRunningTimers() {
  // Each of the four timers is handled at most once per call, in this fixed order, and a stopped
  // one (period 0) is skipped.
  for (const Timer timer : {Timer::kCapture, Timer::kFirstCorner, Timer::kSecondCorner, Timer::kCountdown}) {
    if (platform_.Period(timer) != 0) recorder_.OnTimer(timer);
  }
}

const Bytes& RecorderTest::Frame() {
  // Returned when the frame is absent, so the caller still gets a valid, empty reference after the
  // failure is recorded.
  static const Bytes kNone;
  const auto& bytes = recorder_.State().frame_bytes;
  EXPECT_TRUE(bytes.has_value()) << "frame_bytes is absent";
  return bytes ? *bytes : kNone;
}

void RecorderTest::ExpectFrame(const Bytes& frame, std::int32_t width, std::int32_t height, const PixelFn& under,
                               Point tip) const {
  const BmpInfo info = ReadBmpInfo(frame);
  ASSERT_EQ(info.bits_per_pixel, 24);
  ASSERT_EQ(info.width, width);
  ASSERT_EQ(info.height, height);  // positive: bottom-up
  const auto arrow = LoadedPointer();
  // The hotspot as the cursor file's directory entry holds it, read here
  // apart from the loader under test.
  const ByteView file = PointerPictureBytes();
  // The hotspot x is read little-endian from bytes 10 and 11 of the file; for example, bytes 2 and
  // 0 give 2. A file of 13 bytes or fewer gives 0.
  const std::int64_t hotspot_x = file.size() > 13 ? file[10] | file[11] << 8 : 0;
  const std::int64_t hotspot_y = file.size() > 13 ? file[12] | file[13] << 8 : 0;
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      Rgb want = under(x, y);
      // Places the hotspot on frame pixel tip, so the frame pixel at tip maps to the picture pixel
      // (hotspot_x, hotspot_y); 64-bit math keeps the subtraction from overflowing.
      const std::int64_t px = std::int64_t{x} - tip.x + hotspot_x, py = std::int64_t{y} - tip.y + hotspot_y;
      if (arrow && px >= 0 && py >= 0 && px < arrow->width && py < arrow->height) {
        const std::size_t i = static_cast<std::size_t>(py * arrow->width + px);
        // An empty mask counts every pixel as opaque.
        if (arrow->transparent.empty() || arrow->transparent[i] == 0) {
          want = {arrow->bgr[i * 3 + 2], arrow->bgr[i * 3 + 1], arrow->bgr[i * 3]};
        }
      }
      const Rgb got = BmpPixel(frame, x, y);
      // ASSERT stops at the first wrong pixel, so a bad frame gives one message instead of one per
      // pixel.
      ASSERT_EQ(got, want) << "frame pixel " << x << "," << y << " is " << int{got.r} << "," << int{got.g} << ","
                           << int{got.b} << ", expected " << int{want.r} << "," << int{want.g} << "," << int{want.b};
    }
  }
}

std::optional<CanvasPicture> LoadedPointer() { return LoadCanvasPicture(PointerPictureBytes()); }

int FramesIn(const std::string& gif) {
  GifReader reader;
  if (!reader.Create() || !reader.LoadGif(gif)) return -1;
  return reader.GetGifInfo().FrameCount;
}

std::vector<int> DelaysIn(const std::string& gif) {
  GifReader reader;
  std::vector<int> delays;
  if (!reader.Create() || !reader.LoadGif(gif)) return delays;
  // Frame indexes run from 1 to FrameCount inclusive, and an unreadable frame adds -1 so later
  // positions stay aligned.
  for (std::int32_t i = 1; i <= reader.GetGifInfo().FrameCount; ++i) {
    const std::optional<FrameInfo> frame = reader.GetFrameInfo(i);
    delays.push_back(frame ? frame->DelayTime : -1);
  }
  return delays;
}

bool StartAfresh(Recorder& recorder, FakePlatform& platform) {
  // The stop comes first, so the unsaved check below sees the recording that was just stopped.
  if (recorder.Recording()) recorder.StopAndSave();
  // Pushed to the front, so the discard answers the question StartRecording asks before any
  // answers the test queued earlier.
  if (recorder.HasUnsavedRecording()) platform.save_or_discard_answers.push_front(SaveChoice::kDiscard);
  return recorder.StartRecording();
}

}  // namespace moyuan::app::testing
