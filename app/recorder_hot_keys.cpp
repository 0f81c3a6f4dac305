// Hot keys that another program held when the window opened: asked for again
// every few seconds, without a word, until all four are ours.
#include "app/recorder.h"

#include <utility>

namespace moyuan::app {
namespace {

constexpr std::int32_t kHotKeyRetryPeriodMs = 3000;

bool AnyMissing(const RecorderState& state) {
  return state.hot_key_start == 0 || state.hot_key_stop == 0 || state.hot_key_freeze == 0 ||
         state.hot_key_pause == 0;
}

}  // namespace

void Recorder::RetryMissingHotKeysLater() {
  if (AnyMissing(state_)) platform_.SetTimerPeriod(Timer::kHotKeyRetry, kHotKeyRetryPeriodMs);
}

void Recorder::RetryMissingHotKeys() {
  const std::pair<HotKey, std::int32_t*> keys[] = {{HotKey::kF1, &state_.hot_key_start},
                                                   {HotKey::kF2, &state_.hot_key_stop},
                                                   {HotKey::kF3, &state_.hot_key_freeze},
                                                   {HotKey::kF9, &state_.hot_key_pause}};
  for (const auto& [key, id] : keys) {
    if (*id == 0) *id = platform_.RegisterHotKey(key);
  }
  if (!AnyMissing(state_)) platform_.SetTimerPeriod(Timer::kHotKeyRetry, 0);
}

}  // namespace moyuan::app
