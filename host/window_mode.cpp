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
#include "host/qt_platform.h"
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

int RunRecorderWindow(int argc, char** argv) {
  // Hot keys and capture need X; checking first also spares the user Qt's
  // abort when there is no display at all.
  std::string error;
  std::unique_ptr<X11Connection> x11 = X11Connection::Open(error);
  if (!x11) {
    std::fprintf(stderr, "moyuan: %s\n", error.c_str());
    return 1;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");

  QApplication app(argc, argv);
  QApplication::setApplicationName("moyuan");
  InstallFontSubstitutes();
  InstallQtTranslations(app);

  QtPlatform platform(*x11);
  // The recorder's state lives as long as this object: made before the
  // first handler runs, released (never saved) when the loop has ended.
  app::Recorder recorder(platform);
  platform.Bind(recorder);
  recorder.PrepareFramesOnAThread();
  recorder.OnMainWindowCreated();
  platform.Main().show();
  // Recordings a recorder that died left behind are offered once the window is up.
  QTimer::singleShot(0, &app, [&recorder] { recorder.OfferLeftoverRecordings(); });
  return app.exec();
}

}  // namespace moyuan::host
