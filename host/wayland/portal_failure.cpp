#include "host/wayland/portal_failure.h"

#include <algorithm>
#include <cstddef>

#include <QCoreApplication>

namespace moyuan::host {
namespace {

constexpr const char* kContext = "moyuan::host::PortalScreenCast";

struct FailureText {
  PortalFailure failure;
  const char* text;
};

// The portal names two packages in what to check: the portal itself and
// the desktop's backend that shows the dialog and makes the stream.
constexpr FailureText kTexts[] = {
    {PortalFailure::kNoSessionBus, QT_TRANSLATE_NOOP("moyuan::host::PortalScreenCast", "连接不上会话总线（D-Bus）：%1")},
    {PortalFailure::kNoPortal,
     QT_TRANSLATE_NOOP("moyuan::host::PortalScreenCast",
                       "会话总线上没有桌面门户，无法使用屏幕录制门户 org.freedesktop.portal.ScreenCast。"
                       "请确认 xdg-desktop-portal 和桌面的门户后端已安装并在运行（%1）")},
    {PortalFailure::kNoScreenCast,
     QT_TRANSLATE_NOOP("moyuan::host::PortalScreenCast",
                       "桌面门户没有提供屏幕录制接口 org.freedesktop.portal.ScreenCast。"
                       "请安装支持屏幕录制的桌面门户后端，并重新启动 xdg-desktop-portal（%1）")},
    {PortalFailure::kCallRefused, QT_TRANSLATE_NOOP("moyuan::host::PortalScreenCast", "屏幕录制门户拒绝了 %1（%2: %3）")},
    {PortalFailure::kNoAnswer, QT_TRANSLATE_NOOP("moyuan::host::PortalScreenCast", "屏幕录制门户没有回答 %1")},
    {PortalFailure::kCancelled, QT_TRANSLATE_NOOP("moyuan::host::PortalScreenCast", "屏幕录制被取消了（%1）")},
    {PortalFailure::kSharingFailed,
     QT_TRANSLATE_NOOP("moyuan::host::PortalScreenCast",
                       "桌面的屏幕共享失败了（%1 的回答是 %2）。"
                       "请检查 xdg-desktop-portal 和桌面的门户后端是否已安装并在运行")},
    {PortalFailure::kNoSession, QT_TRANSLATE_NOOP("moyuan::host::PortalScreenCast", "屏幕录制门户没有给出会话")},
    {PortalFailure::kNoStream, QT_TRANSLATE_NOOP("moyuan::host::PortalScreenCast", "屏幕录制门户没有给出屏幕流")},
    {PortalFailure::kNoPipeWireRemote,
     QT_TRANSLATE_NOOP("moyuan::host::PortalScreenCast", "屏幕录制门户没有给出 PipeWire 连接（%1）")},
    {PortalFailure::kUnusableRemote, QT_TRANSLATE_NOOP("moyuan::host::PortalScreenCast", "PipeWire 连接无法使用")},
    {PortalFailure::kStreamDidNotStart,
     QT_TRANSLATE_NOOP("moyuan::host::PortalScreenCast", "PipeWire 屏幕流没有开始（%1）")},
    {PortalFailure::kNoPicture,
     QT_TRANSLATE_NOOP("moyuan::host::PortalScreenCast",
                       "屏幕流在 %1 秒内没有送来画面（桌面只给了空的缓冲区，或者一个也没有给），什么也没有录制")},
};

}  // namespace

PortalFailure FailureOfResponse(std::uint32_t response) {
  return response == 1 ? PortalFailure::kCancelled : PortalFailure::kSharingFailed;
}

PortalFailure FailureOfMissingInterface(const QString& error_name) {
  // The bus answers for a name no one owns (and none it may start); the
  // owner answers for an interface or property it does not have.
  if (error_name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
      error_name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
      error_name == QLatin1String("org.freedesktop.DBus.Error.Disconnected")) {
    return PortalFailure::kNoPortal;
  }
  return PortalFailure::kNoScreenCast;
}

std::string PortalFailureText(PortalFailure failure, std::initializer_list<QString> values) {
  for (const FailureText& entry : kTexts) {
    if (entry.failure != failure) continue;
    const QString text = QCoreApplication::translate(kContext, entry.text);
    // As many values as the text has places for (a kind may take fewer
    // than its callers have), put in one pass: a value that holds "%2"
    // stays so.
    std::size_t places = 0;
    while (places < 3 && text.contains(QLatin1Char('%') + QString::number(places + 1))) ++places;
    const QString* v = values.begin();
    switch (std::min(places, values.size())) {
      case 0: return text.toStdString();
      case 1: return text.arg(v[0]).toStdString();
      case 2: return text.arg(v[0], v[1]).toStdString();
      default: return text.arg(v[0], v[1], v[2]).toStdString();
    }
  }
  return {};
}

}  // namespace moyuan::host
