#include "host/wayland/portal_failure.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>

namespace moyuan::host {
namespace {

// What the portal answered (a Response code, or the bus's error when its
// ScreenCast property was read), what that means, and words its message
// must and must not hold (the texts as written, no translator installed).
struct FailureCase {
  const char* name;
  PortalFailure got;
  PortalFailure want;
  std::initializer_list<QString> values;
  const char* must_hold;
  const char* must_not_hold;
};

TEST(PortalFailureTest, EachAnswerOfThePortalHasItsOwnMessage) {
  const FailureCase cases[] = {
      {"user_cancelled", FailureOfResponse(1), PortalFailure::kCancelled, {"Start"}, "屏幕录制被取消了（Start）",
       "失败"},
      {"dialog_not_shown", FailureOfResponse(2), PortalFailure::kSharingFailed, {"Start", "2"},
       "桌面的屏幕共享失败了（Start 的回答是 2）。请检查 xdg-desktop-portal 和桌面的门户后端", "取消"},
      {"unknown_response", FailureOfResponse(7), PortalFailure::kSharingFailed, {"SelectSources", "7"},
       "SelectSources 的回答是 7", "取消"},
      {"no_portal_on_the_bus", FailureOfMissingInterface("org.freedesktop.DBus.Error.ServiceUnknown"),
       PortalFailure::kNoPortal, {"bus says"}, "会话总线上没有桌面门户", "没有提供屏幕录制接口"},
      {"name_without_owner", FailureOfMissingInterface("org.freedesktop.DBus.Error.NameHasNoOwner"),
       PortalFailure::kNoPortal, {"bus says"}, "xdg-desktop-portal", "没有提供屏幕录制接口"},
      {"portal_without_screencast", FailureOfMissingInterface("org.freedesktop.DBus.Error.UnknownInterface"),
       PortalFailure::kNoScreenCast, {"bus says"}, "没有提供屏幕录制接口 org.freedesktop.portal.ScreenCast",
       "会话总线上没有"},
      {"portal_without_the_property", FailureOfMissingInterface("org.freedesktop.DBus.Error.InvalidArgs"),
       PortalFailure::kNoScreenCast, {"bus says"}, "没有提供屏幕录制接口", "会话总线上没有"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
    const std::string text = PortalFailureText(c.got, c.values);
    EXPECT_NE(text.find(c.must_hold), std::string::npos) << text;
    EXPECT_EQ(text.find(c.must_not_hold), std::string::npos) << text;
    // Every place for a value is filled.
    EXPECT_EQ(text.find('%'), std::string::npos) << text;
  }
}

TEST(PortalFailureTest, EveryFailureHasADistinctMessageWithItsValues) {
  const PortalFailure all[] = {
      PortalFailure::kNoSessionBus, PortalFailure::kNoPortal,         PortalFailure::kNoScreenCast,
      PortalFailure::kCallRefused,  PortalFailure::kNoAnswer,         PortalFailure::kCancelled,
      PortalFailure::kSharingFailed, PortalFailure::kNoSession,       PortalFailure::kNoStream,
      PortalFailure::kNoPipeWireRemote, PortalFailure::kUnusableRemote, PortalFailure::kStreamDidNotStart,
      PortalFailure::kNoPicture};
  std::set<std::string> seen;
  for (const PortalFailure failure : all) {
    const std::string text = PortalFailureText(failure, {"A%2", "B", "C"});  // more than any takes
    EXPECT_FALSE(text.empty()) << static_cast<int>(failure);
    EXPECT_TRUE(seen.insert(text).second) << text;
    // Filled in one pass: a value holding "%2" stays as it is.
    if (text.find('A') != std::string::npos) {
      EXPECT_NE(text.find("A%2"), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace moyuan::host
