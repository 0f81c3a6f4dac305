/*
 * Keeps the process-wide language and translator that SpeakLanguage sets once and that Tr and
 * LibraryError read afterwards. Fill replaces numbered placeholders in a single left-to-right
 * pass.
 */
#include "app/texts.h"

#include <cstddef>
#include <vector>

#include "gif/util/error_text.h"

namespace moyuan::app {
namespace {

Language spoken = Language::kChinese;
// Null until SpeakLanguage is called; while it is null, Tr returns the source text unchanged.
Translator translate = nullptr;

}  // namespace

void SpeakLanguage(Language language, Translator translator) {
  spoken = language;
  translate = translator;
}

std::string Tr(const char* context, const char* source) {
  return translate != nullptr ? translate(context, source) : std::string(source);
}

std::string Fill(const std::string& text, std::initializer_list<std::string> args) {
  const std::vector<std::string> values(args);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      const auto n = static_cast<std::size_t>(text[i + 1] - '1');
      // A placeholder past the values given is copied as written. For example, Fill("a%2b", {"x"})
      // gives n = 1, which is not below 1, so the result is "a%2b".
      if (n < values.size()) {
        out += values[n];
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string LibraryError(std::string_view text) {
  return spoken == Language::kEnglish ? detail::InEnglish(text) : detail::OrUnknown(text);
}

}  // namespace moyuan::app
