/*
 * Implements the helpers the commands share: error lines on standard error, reading all of
 * standard input, loading the input GIF through GifReader, and sending results to standard output
 * or a file. Every writer flushes std::cout first, so that text already printed comes out before
 * what follows. LoadInput creates the reader before loading and tells a clean load apart from a
 * damaged one whose bytes stayed. WriteRebuilt runs a writer callback either into memory, sent to
 * standard output only once complete, or into an atomic file writer that replaces the output only
 * on Commit.
 */
#include "cli/common.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>

#include "cli/args.h"
#include "gif/util/file_io.h"

namespace moyuan::cli {

void PrintError(const std::string& subject, const std::string& message) {
  // Flushing standard output first keeps its buffered text ahead of the error when both reach the
  // same terminal.
  std::cout.flush();
  std::string line = "moyuan-gif: ";
  if (!subject.empty()) line += subject + ": ";
  line += message + "\n";
  // The line is built as one string and written with one fwrite, then flushed so it appears at
  // once.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::string LibraryMessage(const std::string& message) {
  return detail::InEnglish(message);
}

bool ReadStandardInput(Bytes& out, std::string& error) {
  out.clear();
  // A 64 KiB stack buffer; the loop appends each chunk until read returns 0 at end of input.
  std::uint8_t buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0) {
      // A read interrupted by a signal is retried rather than reported.
      if (errno == EINTR) continue;
      error = fileio::DescribeError(errno);
      return false;
    }
    if (n == 0) return true;
    out.insert(out.end(), buffer, buffer + n);
  }
}

std::string DisplayName(const std::string& input) { return input == "-" ? kStdinName : input; }

LoadResult LoadInput(GifReader& reader, const std::string& input, std::string& error) {
  if (!reader.Create()) {
    error = LibraryMessage(reader.GetError());
    return LoadResult::kFailed;
  }
  bool loaded;
  if (input == "-") {
    Bytes data;
    if (!ReadStandardInput(data, error)) return LoadResult::kFailed;
    loaded = reader.LoadGif(std::nullopt, ByteView(data));
  } else {
    loaded = reader.LoadGif(input);
  }
  if (loaded) return LoadResult::kLoaded;
  error = LibraryMessage(reader.GetError());
  // A damaged file keeps its bytes: the animation settings can still be read.
  return reader.IsLoaded() ? LoadResult::kDamaged : LoadResult::kFailed;
}

bool FinishStandardOutput() {
  std::cout.flush();
  // A failure can show in the C++ stream state or in C stdio, so both are checked; EIO is reported
  // when errno holds nothing.
  if (!std::cout.good() || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    PrintError("standard output", fileio::DescribeError(errno ? errno : EIO));
    return false;
  }
  return true;
}

bool StandardOutputTakesBinary() {
  // isatty returns 0 for a file or a pipe, which may take binary data.
  if (::isatty(STDOUT_FILENO) == 0) return true;
  PrintError(kStdoutName, "is a terminal; send the GIF to a file or a pipe");
  return false;
}

bool WriteStandardOutput(ByteView bytes) {
  std::cout.flush();
  std::string error;
  if (fileio::WriteToDescriptor(STDOUT_FILENO, bytes, error)) return true;
  PrintError(kStdoutName, error);
  return false;
}

bool CopyToStandardOutput(const std::string& path) {
  std::cout.flush();
  // With SIGPIPE ignored, a closed pipe makes the write fail with EPIPE instead of ending the
  // process; this lasts for the rest of the process.
  std::signal(SIGPIPE, SIG_IGN);  // EPIPE instead, so that the caller cleans up
  std::string error;
  if (fileio::CopyFileToDescriptor(path, STDOUT_FILENO, error)) return true;
  PrintError(kStdoutName, error);
  return false;
}

SaveProgress TerminalProgress() {
  if (::isatty(STDERR_FILENO) == 0) return {};
  // Shared so that every copy of the callback sees one counter; storing percent + 1 lets 0 mean
  // nothing drawn yet.
  auto shown = std::make_shared<std::size_t>(0);  // the percentage shown last, plus 1
  return [shown](std::size_t done, std::size_t total) {
    if (total < kProgressFrames) return;
    const std::size_t percent = done * 100 / total + 1;
    // Redraws only when the percentage moves, and always on the last frame: with total 600, done 5
    // gives 0 + 1 = 1 and done 6 gives 1 + 1 = 2, so the line is redrawn at done 6.
    if (percent == *shown && done != total) return;
    *shown = percent;
    std::string line = "\rmoyuan-gif: frame " + std::to_string(done) + " of " + std::to_string(total);
    // On the last frame, a carriage return and the erase-to-end-of-line sequence clear the
    // progress line.
    line += done == total ? "\r\033[K" : "";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  };
}

int WriteRebuilt(const std::string& input, const std::string& output,
                 const std::function<bool(detail::ByteOutput& out, std::string& error)>& write) {
  std::string error;
  // Standard output receives bytes only once the GIF is whole, so a writer that fails leaves it
  // empty.
  if (IsStandardOutput(output)) {
    detail::MemoryOutput out;
    if (!write(out, error)) {
      PrintError(DisplayName(input), LibraryMessage(error));
      return kExitFailure;
    }
    return WriteStandardOutput(ByteView(out.bytes)) ? kExitOk : kExitFailure;
  }
  fileio::AtomicFileWriter file;
  detail::FileOutput out(file);
  if (!file.Open(output, error)) {
    PrintError(output, LibraryMessage(error));
    return kExitFailure;
  }
  if (!write(out, error)) {
    // out.error set means the file refused bytes, blamed on the output; otherwise the failure is
    // the library's, blamed on the input.
    if (!out.error.empty()) {
      PrintError(output, out.error);
    } else {
      PrintError(DisplayName(input), LibraryMessage(error));
    }
    return kExitFailure;  // the writer drops its temporary file
  }
  if (!file.Commit(error)) {
    PrintError(output, LibraryMessage(error));
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace moyuan::cli
