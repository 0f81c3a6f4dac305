// MainWindow's creation, HelpWindow's placement and the hot-key dispatch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/recorder_fixture.h"

namespace moyuan::app::testing {
namespace {

using Log = std::vector<std::string>;

using WindowsAndHotKeys = RecorderTest;

TEST_F(WindowsAndHotKeys, CreationLoadsAndPlacesHelpWindowThenRegistersF1F2F3F9) {
  platform_.hot_key_ids = {{HotKey::kF2, 0}};  // F2 is held by another program
  recorder_.OnMainWindowCreated();
  EXPECT_EQ(platform_.log, (Log{"LoadHelpWindow", "MainWindowRect", "MoveHelpWindow 100,405",
                               "RegisterHotKey 112 -> 7", "RegisterHotKey 113 -> 0", "RegisterHotKey 114 -> 8",
                               "RegisterHotKey 120 -> 9", "SetTimerPeriod hot_key_retry_timer 3000"}));
  EXPECT_EQ(recorder_.State().hot_key_start, 7);
  EXPECT_EQ(recorder_.State().hot_key_stop, 0);
  EXPECT_EQ(recorder_.State().hot_key_freeze, 8);
  EXPECT_EQ(recorder_.State().hot_key_pause, 9);
  EXPECT_FALSE(platform_.help_visible);
}

TEST_F(WindowsAndHotKeys, HelpWindowHangsUnderMainWindow) {
  struct Case {
    WindowRect main;
    Point help;
  };
  const Case cases[] = {
      {{100, 200, 256, 205}, {100, 405}},
      {{0, 0, 256, 205}, {0, 205}},
      {{-300, -50, 256, 205}, {-300, 155}},
      {{5, 2147483647 - 10, 256, 205}, {5, -2147483647 - 1 + 194}},  // wraps, no overflow
  };
  for (const auto& c : cases) {
    platform_.log.clear();
    platform_.main_window = c.main;
    recorder_.PlaceHelpWindow();
    EXPECT_EQ(platform_.log, (Log{"MainWindowRect", "MoveHelpWindow " + std::to_string(c.help.x) + "," +
                                                       std::to_string(c.help.y)}));
  }
}

TEST_F(WindowsAndHotKeys, HelpButtonsShowAndHideWithoutMoving) {
  recorder_.ShowHelp();
  EXPECT_TRUE(platform_.help_visible);
  recorder_.HideHelp();
  EXPECT_FALSE(platform_.help_visible);
  EXPECT_EQ(platform_.log, (Log{"SetHelpWindowVisible 1", "SetHelpWindowVisible 0"}));
}

TEST_F(WindowsAndHotKeys, HotKeysDispatchToStartStopAndFreeze) {
  recorder_.OnMainWindowCreated();  // F1 7, F2 8, F3 9, F9 10
  struct Case {
    std::int32_t id;
    const char* first_call;  // "" when the key does nothing
  };
  const Case cases[] = {
      {7, "BoxText delay_box"},       // StartRecording
      {8, "SetMainWindowVisible 1"},  // StopAndSave
      {9, "SetTimerPeriod second_corner_timer 0"},   // freezes the second corner
      {10, ""},                       // pauses, but nothing records: only a note
      {42, ""},
      {0, ""},
      {-7, ""},
  };
  for (const auto& c : cases) {
    platform_.log.clear();
    recorder_.OnHotKey(c.id);
    if (*c.first_call == '\0') {
      EXPECT_TRUE(platform_.log.empty()) << "id " << c.id;
    } else {
      ASSERT_FALSE(platform_.log.empty()) << "id " << c.id;
      EXPECT_EQ(platform_.log.front(), c.first_call) << "id " << c.id;
    }
  }
  platform_.log.clear();
  recorder_.OnHotKey(8);
  EXPECT_EQ(platform_.Calls("AskSavePath").size(), 1u);
  platform_.log.clear();
  recorder_.OnHotKey(9);
  EXPECT_EQ(platform_.log, Log{"SetTimerPeriod second_corner_timer 0"});
}

// A key that could not be registered keeps identifier 0 and never acts,
// even if an event with identifier 0 arrives; the other keys still work.
TEST_F(WindowsAndHotKeys, UnregisteredKeysDoNothing) {
  platform_.hot_key_ids = {{HotKey::kF1, 0}, {HotKey::kF3, 0}};
  recorder_.OnMainWindowCreated();
  platform_.log.clear();
  recorder_.OnHotKey(0);
  EXPECT_TRUE(platform_.log.empty());
  recorder_.OnHotKey(recorder_.State().hot_key_stop);
  EXPECT_EQ(platform_.Calls("AskSavePath").size(), 1u);
}

// The comparisons run F1, F2, F3 and the first match wins.
TEST_F(WindowsAndHotKeys, FirstMatchingKeyWins) {
  platform_.hot_key_ids = {{HotKey::kF1, 5}, {HotKey::kF2, 5}, {HotKey::kF3, 5}};
  recorder_.OnMainWindowCreated();
  platform_.log.clear();
  recorder_.OnHotKey(5);
  EXPECT_EQ(platform_.Period(Timer::kCapture), 100);
  EXPECT_TRUE(platform_.Calls("AskSavePath").empty());
  EXPECT_TRUE(platform_.Calls("SetTimerPeriod second_corner_timer").empty());

  platform_.hot_key_ids = {{HotKey::kF1, 1}, {HotKey::kF2, 6}, {HotKey::kF3, 6}};
  Recorder second(platform_, platform_);
  second.OnMainWindowCreated();
  platform_.log.clear();
  second.OnHotKey(6);
  EXPECT_EQ(platform_.Calls("AskSavePath").size(), 1u);
  EXPECT_TRUE(platform_.Calls("SetTimerPeriod second_corner_timer").empty());
}

// Keys another program held at start are asked for again on each tick of
// hot_key_retry_timer, without a word, until all are ours; then the timer
// stops and each key works.
TEST_F(WindowsAndHotKeys, HeldKeysAreAskedForAgainUntilAllAreOurs) {
  platform_.hot_key_ids = {{HotKey::kF1, 0}, {HotKey::kF2, 0}};
  recorder_.OnMainWindowCreated();
  EXPECT_EQ(platform_.Period(Timer::kHotKeyRetry), 3000);

  platform_.log.clear();
  recorder_.OnTimer(Timer::kHotKeyRetry);  // still held elsewhere
  EXPECT_EQ(platform_.log, (Log{"RegisterHotKey 112 -> 0", "RegisterHotKey 113 -> 0"}));
  EXPECT_EQ(platform_.Period(Timer::kHotKeyRetry), 3000);

  platform_.hot_key_ids = {{HotKey::kF1, 0}, {HotKey::kF2, 21}};  // F2 let go
  platform_.log.clear();
  recorder_.OnTimer(Timer::kHotKeyRetry);
  EXPECT_EQ(platform_.log, (Log{"RegisterHotKey 112 -> 0", "RegisterHotKey 113 -> 21"}));
  EXPECT_EQ(recorder_.State().hot_key_stop, 21);
  EXPECT_EQ(platform_.Period(Timer::kHotKeyRetry), 3000);

  platform_.hot_key_ids = {{HotKey::kF1, 22}};  // F1 too: only F1 is asked for
  platform_.log.clear();
  recorder_.OnTimer(Timer::kHotKeyRetry);
  EXPECT_EQ(platform_.log, (Log{"RegisterHotKey 112 -> 22", "SetTimerPeriod hot_key_retry_timer 0"}));
  EXPECT_TRUE(platform_.messages.empty());
  EXPECT_TRUE(platform_.questions.empty());

  recorder_.OnHotKey(22);
  EXPECT_EQ(platform_.Period(Timer::kCapture), 100);
  recorder_.OnHotKey(21);
  EXPECT_EQ(platform_.Period(Timer::kCapture), 0);
  EXPECT_EQ(platform_.Calls("AskSavePath").size(), 1u);
}

TEST_F(WindowsAndHotKeys, NoRetryWhenEveryKeyIsOurs) {
  recorder_.OnMainWindowCreated();
  EXPECT_EQ(platform_.Period(Timer::kHotKeyRetry), 0);
  EXPECT_TRUE(platform_.Calls("SetTimerPeriod hot_key_retry_timer").empty());
}

}  // namespace
}  // namespace moyuan::app::testing
