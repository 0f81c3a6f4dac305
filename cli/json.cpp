/*
 * Appends JSON text to out_ as calls arrive. Every value first calls BeforeValue for its comma and
 * newline, and empty_ records, for each open container, whether nothing has been written to it
 * yet.
 */
#include "cli/json.h"

#include "cli/text.h"

namespace moyuan::cli {

void JsonWriter::Indent() {
  out_ += '\n';
  out_.append(2 * empty_.size(), ' ');
}

void JsonWriter::BeforeValue() {
  // A value right after Key stays on the key's line, with no comma or newline.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!empty_.empty()) {
    if (!empty_.back()) out_ += ',';
    empty_.back() = false;
    Indent();
  }
}

void JsonWriter::Open(char bracket) {
  BeforeValue();
  out_ += bracket;
  empty_.push_back(true);
}

void JsonWriter::Close(char bracket) {
  const bool was_empty = empty_.back();
  empty_.pop_back();
  // An empty container closes at once, as {} or [].
  if (!was_empty) Indent();
  out_ += bracket;
}

void JsonWriter::Key(std::string_view name) {
  BeforeValue();
  out_ += JsonString(name);
  out_ += ": ";
  after_key_ = true;
}

void JsonWriter::Number(std::int64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
}

void JsonWriter::String(std::string_view bytes) {
  BeforeValue();
  out_ += JsonString(bytes);
}

void JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
}

}  // namespace moyuan::cli
