// Screen capture on a Wayland desktop: the desktop portal's ScreenCast
// interface (org.freedesktop.portal.ScreenCast, over the session bus) grants
// a PipeWire stream of one monitor, and PortalScreenSource serves the
// recorder's captures from that stream's newest frame.
//
// The permission is asked for with persist_mode 2; the restore token the
// portal returns is kept in the user's settings (QSettings, "moyuan"), so
// the desktop asks only the first time. The stream is opened when a
// recording starts and closed when it stops.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QDBusConnection>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariantMap>

#include "app/screen_source.h"
#include "host/wayland/pipewire_stream.h"

namespace moyuan::host {

// Cursor modes of the ScreenCast interface.
enum class CursorMode : std::uint32_t { kHidden = 1, kEmbedded = 2, kMetadata = 4 };

// The most useful of the modes a portal offers (its AvailableCursorModes):
// metadata (we draw our pointer picture), else embedded (the desktop draws
// its own), else hidden.
CursorMode ChooseCursorMode(std::uint32_t available);

class PortalScreenCast : public QObject {
  Q_OBJECT

 public:
  struct Grant {
    int fd = -1;            // PipeWire remote; the caller owns it
    std::uint32_t node = 0;  // the monitor's stream
    CursorMode cursor = CursorMode::kHidden;
    std::uint32_t available_cursors = 0;  // the portal's AvailableCursorModes
    QString restore_token;  // empty when the portal gave none
  };

  explicit PortalScreenCast(QDBusConnection bus);
  ~PortalScreenCast() override;

  // CreateSession, SelectSources (one monitor, persist_mode 2, the restore
  // token when there is one), Start, OpenPipeWireRemote. Runs the event loop
  // (no user input) while it waits for the portal's answers. False with the
  // reason for the user when the portal is missing, refuses or does not
  // answer. The pointer as `cursor` asks, else as ChooseCursorMode chooses.
  bool Start(const QString& restore_token, std::optional<CursorMode> cursor, Grant& grant, std::string& reason);
  // Ends the portal session (the desktop stops capturing).
  void CloseSession();
  // Makes a Start that is waiting for the portal give up (from a handler
  // that runs while it waits); it then fails with an empty reason.
  void Cancel() { cancelled_ = true; }

 private slots:
  void OnResponse(uint response, const QVariantMap& results);

 private:
  std::optional<QVariantMap> Request(const QString& method, const QList<QVariant>& arguments,
                                     QVariantMap options, int timeout_ms, std::string& reason);
  QString NewToken();

  QDBusConnection bus_;
  QString session_;  // the session's object path; empty when none
  bool answered_ = false;
  bool cancelled_ = false;
  uint response_ = 0;
  QVariantMap results_;
};

class PortalScreenSource final : public app::ScreenSource {
 public:
  PortalScreenSource();
  ~PortalScreenSource() override;

  bool Open(std::string& reason) override;
  void Close() override;
  app::Size ScreenSize() override;
  Bytes Capture(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override;
  void WaitForPictureAfter(std::chrono::steady_clock::time_point since) override;
  app::Point PointerPosition() override;
  bool FramesNeedPointerPicture() override;

  bool IsOpen() const { return stream_ != nullptr; }
  // Called when the first frame is slow to come: a compositor that copies
  // only what changed sends nothing for a still screen, and a window of ours
  // drawn again counts as a change.
  void OnStillScreen(std::function<void()> redraw) { redraw_ = std::move(redraw); }
  CursorMode Cursor() const { return cursor_; }
  // Whether the cursor metadata brought the desktop's own pointer picture
  // (drawn into the captures instead of ours).
  bool DesktopPointerPicture() const { return stream_ != nullptr && stream_->CursorPictureKnown(); }

  // How long a new stream has to show its first picture.
  static constexpr std::chrono::milliseconds kFirstPictureTime{2000};

 private:
  // The portal's grant and the stream on it, once it has shown a picture;
  // null with the reason on failure. With metadata asked for and none
  // agreed on the stream, the session is started again once with the
  // pointer embedded (where the portal offers that), and later recordings
  // ask for it from the start.
  std::unique_ptr<PipeWireStream> OpenStream(QSettings& settings, std::string& reason);
  std::unique_ptr<PipeWireStream> OpenStreamWith(QSettings& settings, std::optional<CursorMode> cursor,
                                                 std::uint32_t& available, std::string& reason);

  std::unique_ptr<PortalScreenCast> portal_;
  std::unique_ptr<PipeWireStream> stream_;
  CursorMode cursor_ = CursorMode::kHidden;
  bool metadata_refused_ = false;  // a stream came without cursor metadata
  std::function<void()> redraw_;
  app::Size last_size_;
  app::Point last_pointer_;
  // Open waits for the portal with events running: a stop or another start
  // may come in meanwhile.
  bool opening_ = false;
  bool close_while_opening_ = false;
};

}  // namespace moyuan::host
