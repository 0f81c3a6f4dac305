#include "host/window_mode.h"

#include <cstdio>
#include <memory>
#include <string>

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include "app/recorder.h"
#include "host/fonts.h"
#include "host/dbus_service.h"
#include "host/portal_screencast.h"
#include "host/portal_shortcuts.h"
#include "host/qt_platform.h"
#include "host/session_services.h"
#include "host/x11_connection.h"

namespace moyuan::host {
namespace {

// Qt's own texts (the file dialog's buttons and columns) in the user's
// language, when the translations are installed.
void InstallQtTranslations(QApplication& app) {
  auto* translator = new QTranslator(&app);
  if (translator->load(QLocale(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(translator);
  } else {
    delete translator;
  }
}

}  // namespace

int RunRecorderWindow(int argc, char** argv, std::optional<Backend> backend) {
  // Hot keys and capture need X; checking first also spares the user Qt's
  // abort when there is no display at all. On Wayland the portal captures,
  // and X (XWayland), where there is one, serves only the hot keys.
  const bool wayland = ChooseBackend(backend) == Backend::kWayland;
  std::string error;
  std::unique_ptr<X11Connection> x11;
  if (!wayland || !qEnvironmentVariableIsEmpty("DISPLAY")) x11 = X11Connection::Open(error);
  if (!x11 && !wayland) {
    std::fprintf(stderr, "moyuan: %s\n", error.c_str());
    return 1;
  }
  if (wayland && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !x11) {
    std::fprintf(stderr, "moyuan: no display to show the window on (WAYLAND_DISPLAY and DISPLAY are unset)\n");
    return 1;
  }
  if (!wayland && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");

  QApplication app(argc, argv);
  QApplication::setApplicationName("moyuan");
  InstallFontSubstitutes();
  InstallQtTranslations(app);

  // One window per session: a second start brings the first one forward.
  RecorderBusService bus;
  bool bus_published = false;
  if (const std::optional<int> status = ClaimSession(bus, bus_published)) return *status;

  std::unique_ptr<ScreenSource> screen;
  PortalScreenSource* portal = nullptr;
  if (wayland) {
    auto source = std::make_unique<PortalScreenSource>();
    portal = source.get();
    screen = std::move(source);
  } else {
    screen = std::make_unique<X11ScreenSource>(*x11);
  }
  QtPlatform platform(x11.get(), *screen);
  platform.UsePickOverlay(wayland);
  if (portal != nullptr) {
    portal->OnStillScreen([&platform] {
      platform.Main().repaint();
      // Sends the drawing to the compositor.
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
    });
  }
  // The recorder's state lives as long as this object: made before the
  // first handler runs, released (never saved) when the loop has ended.
  app::Recorder recorder(platform);
  platform.Bind(recorder);
  recorder.PrepareFramesOnAThread();
  recorder.OnMainWindowCreated();
  ConnectBusActions(bus, recorder, platform.Main(), x11.get());
  const std::unique_ptr<PortalShortcuts> portal_shortcuts = BindPortalShortcuts(recorder);
  // A recording can always be stopped: where F2 does not reach us, say so
  // and offer another way.
  std::unique_ptr<StopFallback> stop_fallback;
  // Without X there are no key grabs at all, so none is held by another program.
  const bool key_held = x11 != nullptr && recorder.State().HotKeyStop == 0;
  if (key_held || (IsWaylandSession() && !portal_shortcuts)) {
    stop_fallback = std::make_unique<StopFallback>(
        platform.Main(), [&recorder] { recorder.StopAndSave(); },
        key_held ? StopFallback::Reason::kKeyHeld : StopFallback::Reason::kNoShortcutService, bus_published);
  }
  platform.Main().show();
  if (stop_fallback) stop_fallback->ShowNotice();
  // Recordings a recorder that died left behind are offered once the window is up.
  QTimer::singleShot(0, &app, [&recorder] { recorder.OfferLeftoverRecordings(); });
  return app.exec();
}

}  // namespace moyuan::host
