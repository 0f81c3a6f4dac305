// moyuan --record -o -: the GIF is saved whole into a private folder of its
// own, then copied to standard output, so that only a complete file goes
// out and a reader that went away loses nothing.
#pragma once

#include <string>

namespace moyuan::host {

class StagedOutput {
 public:
  StagedOutput() = default;
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;
  // Removes the file and the folder, unless Send failed.
  ~StagedOutput();

  // Makes the folder, readable by its owner only, under $TMPDIR (or /tmp).
  // False with the reason in `error`.
  bool Make(std::string& error);
  // Where the GIF is to be saved.
  std::string File() const { return folder_ + "/recording.gif"; }
  // Copies the saved GIF to standard output. False with the reason in
  // `error`; the file then stays where File() says.
  bool Send(std::string& error);

 private:
  std::string folder_;
  bool keep_ = false;
};

}  // namespace moyuan::host
