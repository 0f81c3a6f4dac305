#include "host/session/window_mode.h"

#include <cstdio>
#include <memory>
#include <string>

#include <QApplication>
#include <QTimer>

#include "app/recorder.h"
#include "host/qt/fonts.h"
#include "host/qt/language.h"
#include "host/qt/text_dump.h"
#include "host/session/dbus_service.h"
#include "host/session/recording_tray.h"
#include "host/wayland/portal_shortcuts.h"
#include "host/qt/qt_platform.h"
#include "host/session/backend_factory.h"
#include "host/session/session_services.h"
#include "host/x11/x11_connection.h"

namespace moyuan::host {

int RunRecorderWindow(int argc, char** argv, std::optional<Backend> backend) {
  // The backend checks its displays first, which also spares the user Qt's
  // abort when there is no display at all.
  std::string error;
  const std::unique_ptr<CaptureBackend> backend_of_run = MakeBackend(ChooseBackend(backend), RunMode::kWindow, error);
  if (!backend_of_run) {
    std::fprintf(stderr, "moyuan: %s\n", error.c_str());
    return 1;
  }
  X11Connection* const x11 = backend_of_run->X11();

  QApplication app(argc, argv);
  QApplication::setApplicationName("moyuan");
  InstallFontSubstitutes();
  // The window, its dialogs and Qt's own texts in the locale's language.
  Speak(app, LanguageOfLocale());
  DumpShownTextsIfAsked(app);

  // One window per session: a second start brings the first one forward.
  RecorderBusService bus;
  bool bus_published = false;
  if (const std::optional<int> status = ClaimSession(bus, bus_published)) return *status;

  const std::unique_ptr<app::ScreenSource> screen = backend_of_run->MakeScreenSource();
  QtPlatform platform(x11, *screen);
  platform.UsePickOverlay(backend_of_run->PicksOnOverlay());
  backend_of_run->OnStillScreen([&platform] {
    platform.Main().repaint();
    // Sends the drawing to the compositor.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
  });
  // The recorder's state lives as long as this object: made before the
  // first handler runs, released (never saved) when the loop has ended.
  app::Recorder recorder(platform, platform.Screen());
  platform.Bind(recorder);
  recorder.PrepareFramesOnAThread();
  recorder.OnMainWindowCreated();
  ConnectBusActions(bus, recorder, platform.Main(), x11);
  const std::unique_ptr<PortalShortcuts> portal_shortcuts = BindPortalShortcuts(recorder);
  // The tray's red dot shows every recording, stops it, pauses and resumes it.
  RecordingTray tray(platform.Main(), [&recorder] { recorder.StopAndSave(); }, [&recorder] { recorder.TogglePause(); });
  platform.OnPaused([&tray](bool paused) { tray.ShowPaused(paused); });
  platform.OnCountdown([&tray](std::int32_t seconds) { tray.ShowCountdown(seconds); });
  // A recording can always be stopped: where F2 does not reach us, say so
  // and offer another way.
  std::unique_ptr<StopFallback> stop_fallback;
  // Without X there are no key grabs at all, so none is held by another program.
  const bool key_held = x11 != nullptr && recorder.State().hot_key_stop == 0;
  if (key_held || (IsWaylandSession() && !portal_shortcuts)) {
    stop_fallback = std::make_unique<StopFallback>(
        platform.Main(), key_held ? StopFallback::Reason::kKeyHeld : StopFallback::Reason::kNoShortcutService,
        bus_published);
  }
  platform.Main().show();
  if (stop_fallback) stop_fallback->ShowNotice();
  // Recordings a recorder that died left behind are offered once the window is up.
  QTimer::singleShot(0, &app, [&recorder] { recorder.OfferLeftoverRecordings(); });
  return app.exec();
}

}  // namespace moyuan::host
