// A small streaming JSON writer for `info --json`: two-space indentation,
// members in the order written. Strings go through JsonString (cli/text.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace moyuan::cli {

class JsonWriter {
 public:
  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  void Key(std::string_view name);
  void Number(std::int64_t value);
  void Bool(bool value);
  void String(std::string_view bytes);
  void Null();

  // Convenience: Key then value.
  void Member(std::string_view name, std::int64_t value) { Key(name); Number(value); }
  void Member(std::string_view name, bool value) { Key(name); Bool(value); }
  void Member(std::string_view name, std::string_view bytes) { Key(name); String(bytes); }

  const std::string& Text() const { return out_; }

 private:
  void Open(char bracket);
  void Close(char bracket);
  void BeforeValue();
  void Indent();

  std::string out_;
  std::vector<bool> empty_;  // per open container: nothing written yet
  bool after_key_ = false;
};

}  // namespace moyuan::cli
