// The recorder's words as the user reads them (titles, messages,
// questions). Each is written in Chinese and passed through Tr, which gives
// it in the language the host chose (host/qt/language.cpp). lupdate reads
// Tr(context, text) as Qt's translate (-tr-function-alias translate+=Tr),
// so every such text is in host/translations/moyuan_en.ts. Until a host
// installs a translator (the tests), Tr gives the Chinese.
//
// A text translated elsewhere (by the host) is marked for lupdate with
// MOYUAN_TEXT_NOOP(context, text), read as Qt's QT_TRANSLATE_NOOP.
#define MOYUAN_TEXT_NOOP(context, text) text

// Texts that end up inside GIF files are never passed through Tr.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace moyuan::app {

enum class Language { kChinese, kEnglish };

// Translates `source` of `context`; the source itself when there is no
// translation.
using Translator = std::string (*)(const char* context, const char* source);

// From now on Tr speaks `language` through `translator`. Called once, at
// start, before any other thread runs.
void SpeakLanguage(Language language, Translator translator);

// `source` in the language spoken. lupdate reads only a call with two
// string literals, so a text with values is Fill(Tr(context, text), {...}).
std::string Tr(const char* context, const char* source);

// `text` with %1, %2, ... %9 replaced by `args` (inserted as they are, in
// one pass: a value that holds "%2" stays so).
std::string Fill(const std::string& text, std::initializer_list<std::string> args);

// A failure the library described (GetError: Chinese), in the language
// spoken; a description of the system's is given as it is.
std::string LibraryError(std::string_view text);

}  // namespace moyuan::app
