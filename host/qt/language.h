// The language the recorder speaks, chosen once at start: Chinese under a
// Chinese locale, English otherwise. Its texts are written in Chinese; the
// English ones come from host/translations/moyuan_en.ts, built into the
// program as a Qt resource (:/i18n/moyuan_en.qm).
#pragma once

#include <QCoreApplication>

#include "app/texts.h"

namespace moyuan::host {

// Chinese when the first of LC_ALL, LC_MESSAGES and LANG that is set and
// not empty starts with "zh"; English otherwise (also for C and POSIX).
app::Language LanguageOfLocale();

// From now on `application` and the recorder's texts (app::Tr) speak
// `language`: English through our translation, and Qt's own texts (the
// standard buttons, the file dialog) in it too; Chinese through Qt's
// Chinese translation, as far as it is installed. False when a
// translation was not found (the texts then stay as written).
bool Speak(QCoreApplication& application, app::Language language);

}  // namespace moyuan::host
