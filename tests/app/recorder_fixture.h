// A Recorder wired to a FakePlatform, with helpers to set the boxes and to
// check a frame pixel by pixel.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/canvas.h"
#include "app/recorder.h"
#include "tests/app/fake_platform.h"
#include "tests/app/test_pictures.h"

namespace moyuan::app::testing {

class RecorderTest : public ::testing::Test {
 protected:
  FakePlatform platform_;
  Recorder recorder_{platform_, platform_};

  // Left, top, right, bottom as typed into left_edge_box, top_edge_box, right_edge_box, bottom_edge_box.
  void SetEdges(const std::string& left, const std::string& top, const std::string& right,
                const std::string& bottom);
  void SetRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  // Runs the handler of every timer whose period is not 0, as one round of ticks.
  void TickRunningTimers();
  const Bytes& Frame();  // frame_bytes (an absent value fails the test)

  // Checks every pixel of `frame`: the pointer picture where it is opaque,
  // with its tip (the hotspot) on frame pixel `tip`; `under` everywhere else.
  void ExpectFrame(const Bytes& frame, std::int32_t width, std::int32_t height, const PixelFn& under,
                   Point tip) const;
};

// Starts a new recording as the user does after another: the one under way
// is stopped (its save dialog cancelled) and, unsaved, discarded when F1
// asks. Like StartRecording when nothing records and nothing is unsaved.
bool StartAfresh(Recorder& recorder, FakePlatform& platform);

// Frames of a saved GIF as the library reads them; -1 when it cannot.
int FramesIn(const std::string& gif);
// Each frame's delay in a saved GIF, hundredths of a second (-1 for one
// that cannot be read); none when the file cannot be read.
std::vector<int> DelaysIn(const std::string& gif);

// The embedded pointer picture, loaded.
std::optional<CanvasPicture> LoadedPointer();

}  // namespace moyuan::app::testing
