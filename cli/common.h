// Pieces shared by the moyuan-gif commands: error messages, standard input,
// and loading the GIF a command works on.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gif/format/byte_output.h"
#include "moyuan/gif_maker.h"
#include "moyuan/gif_reader.h"

namespace moyuan::cli {

// The name under which standard input ("-") appears in messages.
inline constexpr const char* kStdinName = "<stdin>";
// And standard output, "-" as an output.
inline constexpr const char* kStdoutName = "<stdout>";

// True for the output "-": standard output.
inline bool IsStandardOutput(const std::string& output) { return output == "-"; }

// "moyuan-gif: SUBJECT: MESSAGE" on standard error (without the subject
// when it is empty).
void PrintError(const std::string& subject, const std::string& message);

// A library message in English (the library's texts are Chinese): the English
// text of its error code, "unknown error" when a failure came without one, and
// the system's description of a failure as it came.
std::string LibraryMessage(const std::string& message);

// Reads all of standard input, binary.
bool ReadStandardInput(Bytes& out, std::string& error);

// How far LoadInput got.
enum class LoadResult {
  kLoaded,   // the file loaded cleanly
  kDamaged,  // its bytes are loaded but the block walk met damage (0 frames)
  kFailed,   // nothing loaded
};

// Creates `reader` and loads the GIF named `input` ("-" = standard input);
// `error` receives the reason for kDamaged and kFailed.
LoadResult LoadInput(GifReader& reader, const std::string& input, std::string& error);

// How `input` is named in messages.
std::string DisplayName(const std::string& input);

// Flushes standard output; false (with a message printed) when writing failed.
bool FinishStandardOutput();

// Whether a GIF may go to standard output: not when it is a terminal, which
// binary data would garble (false, with a message printed).
bool StandardOutputTakesBinary();

// Writes all of `bytes` to standard output; false (with a message printed)
// when writing failed.
bool WriteStandardOutput(ByteView bytes);

// Writes the file at `path` to standard output; false (with a message
// printed) when reading or writing failed. A reader that went away is a
// failure too, not the end of the process.
bool CopyToStandardOutput(const std::string& path);

// Progress of a long run ("frame 120 of 600") on standard error, one line
// rewritten in place, when standard error is a terminal and the animation
// has `kProgressFrames` frames or more; else nothing.
inline constexpr std::size_t kProgressFrames = 100;
SaveProgress TerminalProgress();

// Writes the GIF that `write` makes to `output` (through a temporary file
// that replaces it only once whole) or, for "-", to standard output once
// whole. `write` answers false with a library message in `error`, which is
// reported for `input` unless the output refused bytes. The exit status.
int WriteRebuilt(const std::string& input, const std::string& output,
                 const std::function<bool(detail::ByteOutput& out, std::string& error)>& write);

}  // namespace moyuan::cli
