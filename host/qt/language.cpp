/*
 * Chooses the language from the locale variables and installs it. Speak loads a translator for the
 * application, sets Qt's default locale, and hands app::SpeakLanguage a function that routes the
 * recorder's texts through QCoreApplication::translate.
 */
#include "host/qt/language.h"

#include <clocale>
#include <cstdlib>

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace moyuan::host {
namespace {

std::string Translate(const char* context, const char* source) {
  return QCoreApplication::translate(context, source).toStdString();
}

}  // namespace

app::Language LanguageOfLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    // The first non-empty variable decides alone: LANG=zh_CN.UTF-8 gives Chinese, but LC_ALL=C
    // ahead of it gives English.
    return value[0] == 'z' && value[1] == 'h' ? app::Language::kChinese : app::Language::kEnglish;
  }
  return app::Language::kEnglish;
}

bool Speak(QCoreApplication& application, app::Language language) {
  auto* translator = new QTranslator(&application);
  bool loaded = false;
  if (language == app::Language::kEnglish) {
    // Qt's own texts are English as written: no translation of Qt's.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The system's descriptions of errors (strerror) in English too.
    std::setlocale(LC_MESSAGES, "C");
    loaded = translator->load(QStringLiteral(":/i18n/moyuan_en.qm"));
  } else {
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    loaded = translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  }
  // The translator is owned by the application. One that failed to load is deleted rather than
  // installed, and the texts are handed over either way.
  if (loaded) {
    QCoreApplication::installTranslator(translator);
  } else {
    delete translator;
  }
  app::SpeakLanguage(language, &Translate);
  return loaded;
}

}  // namespace moyuan::host
