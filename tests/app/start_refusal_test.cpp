// What a start refuses before anything changes: a delay box that holds no
// delay, a rectangle that is empty or lies off the screen; and what it does
// with a rectangle that reaches past the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/app/recorder_fixture.h"

namespace moyuan::app::testing {
namespace {

using Log = std::vector<std::string>;

class StartRefusal : public RecorderTest {
 protected:
  // A first recording of 64 x 48 with one frame, stopped and not saved:
  // a refused start leaves it as it is.
  void RecordOneFrame() {
    SetRect(0, 0, 64, 48);
    platform_.boxes[EditBox::kDelay] = "7";
    ASSERT_TRUE(StartAfresh(recorder_, platform_));
    recorder_.CaptureFrame();
    recorder_.StopAndSave();  // cancelled
    spool_ = recorder_.State().maker.SpoolPath();
    frame_ = Frame();
    opens_ = platform_.capture_opens;
    closes_ = platform_.capture_closes;
  }

  // The refused start changed nothing but the marks and said `message`.
  void ExpectNothingChanged(const std::string& message) {
    ASSERT_FALSE(platform_.messages.empty());
    EXPECT_EQ(platform_.messages.back(), (std::pair<std::string, std::string>{"墨鸢动画录制", message}));
    EXPECT_TRUE(platform_.main_visible);
    EXPECT_EQ(platform_.Period(Timer::kCapture), 0);
    EXPECT_FALSE(recorder_.Recording());
    EXPECT_EQ(platform_.capture_opens - opens_, platform_.capture_closes - closes_) << "capture left open";
    EXPECT_EQ(recorder_.State().animation_settings.Width, 64);
    EXPECT_EQ(recorder_.State().frame_settings.DelayTime, 7);
    EXPECT_EQ(recorder_.State().maker.FrameCount(), 1u);
    EXPECT_EQ(recorder_.State().maker.SpoolPath(), spool_);
    EXPECT_EQ(Frame(), frame_);
  }

  std::vector<EditBox> Marked() const {
    std::vector<EditBox> out;
    for (const auto& [box, on] : platform_.marked) {
      if (on) out.push_back(box);
    }
    return out;
  }

  std::string spool_;
  Bytes frame_;
  int opens_ = 0;
  int closes_ = 0;
};

// The label says "每帧延时时间，默认为60": a delay is 0 to 65535 (an empty box
// is 60); anything else is not read in part but refused, with the box
// marked, before the screen is opened.
TEST_F(StartRefusal, ADelayBoxWithoutADelayIsMarkedAndSaid) {
  RecordOneFrame();
  for (const char* text : {"70000", "７００００", "65536", "-1", "  -12abc", "x", "1.5"}) {
    SCOPED_TRACE(text);
    const std::string message =
        "无法录制：每帧延时要填0到65535之间的整数，空着即为60（现在是“" + std::string(text) + "”）。";
    platform_.boxes[EditBox::kDelay] = text;
    platform_.log.clear();
    EXPECT_FALSE(StartAfresh(recorder_, platform_));
    EXPECT_EQ(platform_.log, (Log{"BoxText delay_box", "MarkBox delay_box 1", "ShowMessage 墨鸢动画录制: " + message}));
    EXPECT_EQ(platform_.capture_opens, opens_) << "the screen is not even opened";
    ExpectNothingChanged(message);
    EXPECT_EQ(Marked(), std::vector<EditBox>{EditBox::kDelay});
  }
  // Emptied, the box stands for 60, and the mark goes.
  platform_.boxes[EditBox::kDelay] = "";
  EXPECT_TRUE(StartAfresh(recorder_, platform_));
  EXPECT_EQ(recorder_.State().frame_settings.DelayTime, 60);
  EXPECT_TRUE(Marked().empty());
}

TEST_F(StartRefusal, AnEmptyOrOffScreenRectangleIsRefusedNamingItsEdgesAndTheScreen) {
  const std::vector<EditBox> all = {EditBox::kRightEdge, EditBox::kLeftEdge, EditBox::kTopEdge, EditBox::kBottomEdge};
  const std::vector<EditBox> sides = {EditBox::kRightEdge, EditBox::kLeftEdge};
  const std::vector<EditBox> ends = {EditBox::kTopEdge, EditBox::kBottomEdge};
  const struct {
    const char* what;
    std::vector<std::string> edges;  // left, top, right, bottom
    std::vector<EditBox> marked;     // in the order of EditBox
    const char* message;
  } cases[] = {
      {"left beyond right", {"600", "100", "100", "500"}, sides,
       "无法录制：录制区域（左边600、顶边100、右边100、底边500）是空的，右边要大于左边，底边要大于顶边（屏幕为640×480）。"},
      {"top below bottom", {"100", "500", "600", "100"}, ends,
       "无法录制：录制区域（左边100、顶边500、右边600、底边100）是空的，右边要大于左边，底边要大于顶边（屏幕为640×480）。"},
      {"no width", {"100", "100", "100", "200"}, sides,
       "无法录制：录制区域（左边100、顶边100、右边100、底边200）是空的，右边要大于左边，底边要大于顶边（屏幕为640×480）。"},
      {"four spaces", {" ", " ", " ", " "}, all,
       "无法录制：录制区域（左边0、顶边0、右边0、底边0）是空的，右边要大于左边，底边要大于顶边（屏幕为640×480）。"},
      {"beyond the screen", {"2000", "2000", "2300", "2200"}, all,
       "无法录制：录制区域（左边2000、顶边2000、右边2300、底边2200）完全在屏幕（640×480）之外。"},
      {"just right of it", {"640", "0", "700", "10"}, all,
       "无法录制：录制区域（左边640、顶边0、右边700、底边10）完全在屏幕（640×480）之外。"},
      {"above it", {"0", "-100", "10", "0"}, all,
       "无法录制：录制区域（左边0、顶边-100、右边10、底边0）完全在屏幕（640×480）之外。"},
  };
  RecordOneFrame();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetEdges(c.edges[0], c.edges[1], c.edges[2], c.edges[3]);
    EXPECT_FALSE(StartAfresh(recorder_, platform_));
    ExpectNothingChanged(c.message);
    EXPECT_EQ(Marked(), c.marked);
    EXPECT_EQ(platform_.boxes[EditBox::kLeftEdge], c.edges[0]) << "the boxes keep what was typed";
    SetRect(0, 0, 64, 48);
    EXPECT_TRUE(StartAfresh(recorder_, platform_));  // takes the marks off
    EXPECT_TRUE(Marked().empty());
    platform_.log.clear();
    recorder_.CaptureFrame();
    recorder_.StopAndSave();  // cancelled
    spool_ = recorder_.State().maker.SpoolPath();
    frame_ = Frame();
    opens_ = platform_.capture_opens;
    closes_ = platform_.capture_closes;
  }
  EXPECT_TRUE(platform_.faults.empty());
}

// Cut to the screen, said before the window hides, and written back into
// the boxes, which then hold what is recorded.
TEST_F(StartRefusal, ARectanglePartlyOffTheScreenIsCutToItAndSaid) {
  const struct {
    CaptureRect rect;
    CaptureRect cut;
  } cases[] = {
      {{-50, 0, 200, 100}, {0, 0, 200, 100}},
      {{600, 400, 700, 500}, {600, 400, 640, 480}},
      {{-10, -10, 1000, 1000}, {0, 0, 640, 480}},
      {{630, -5, 641, 1}, {630, 0, 640, 1}},
  };
  const auto edges = [](const CaptureRect& r) {
    return "左边" + std::to_string(r.left) + "、顶边" + std::to_string(r.top) + "、右边" + std::to_string(r.right) +
           "、底边" + std::to_string(r.bottom);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(edges(c.rect));
    SetRect(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom);
    platform_.log.clear();
    platform_.messages.clear();
    EXPECT_TRUE(StartAfresh(recorder_, platform_));
    const std::string message =
        "录制区域（" + edges(c.rect) + "）超出了屏幕（640×480），只录制屏幕内的部分（" + edges(c.cut) + "）。";
    EXPECT_EQ(platform_.messages, (std::vector<std::pair<std::string, std::string>>{{"墨鸢动画录制", message}}));
    const auto at = [&](const std::string& line) {
      return std::find(platform_.log.begin(), platform_.log.end(), line) - platform_.log.begin();
    };
    EXPECT_LT(at("ShowMessage 墨鸢动画录制: " + message), at("SetMainWindowVisible 0"));
    EXPECT_EQ(platform_.boxes[EditBox::kLeftEdge], std::to_string(c.cut.left));
    EXPECT_EQ(platform_.boxes[EditBox::kTopEdge], std::to_string(c.cut.top));
    EXPECT_EQ(platform_.boxes[EditBox::kRightEdge], std::to_string(c.cut.right));
    EXPECT_EQ(platform_.boxes[EditBox::kBottomEdge], std::to_string(c.cut.bottom));
    EXPECT_EQ(recorder_.State().animation_settings.Width, c.cut.right - c.cut.left);
    EXPECT_EQ(recorder_.State().animation_settings.Depth, c.cut.bottom - c.cut.top);
    platform_.log.clear();
    recorder_.CaptureFrame();
    EXPECT_EQ(platform_.Calls("Capture"),
              Log{"Capture " + std::to_string(c.cut.left) + "," + std::to_string(c.cut.top) + " " +
                  std::to_string(c.cut.right - c.cut.left) + "x" + std::to_string(c.cut.bottom - c.cut.top)});
    // A start with the boxes as they are now says nothing more.
    platform_.messages.clear();
    EXPECT_TRUE(StartAfresh(recorder_, platform_));
    EXPECT_TRUE(platform_.messages.empty());
  }
  EXPECT_TRUE(platform_.faults.empty());
}

}  // namespace
}  // namespace moyuan::app::testing
