#include "gif/util/error_text.h"

namespace moyuan::detail {

void SetError(std::string& error, std::string_view text) noexcept {
  if (text.empty()) text = kUnknownError;
  if (text.data() == error.data() && text.size() == error.size()) return;  // already there
  try {
    error.assign(text);
  } catch (...) {
    error.clear();
  }
}

std::string OrUnknown(std::string_view text) { return std::string(text.empty() ? kUnknownError : text); }

}  // namespace moyuan::detail
