// File access shared by GifMaker and GifReader: whole-file reads with the
// system's description of any failure, and saves that never destroy an
// existing file (write a temporary file beside it, rename on success).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "gif/util/error_text.h"
#include "moyuan/gif_maker.h"

namespace moyuan::fileio {

// The system's description of errno value `err`, cut to 255 bytes.
std::string DescribeError(int err);

// Reading a whole file in three steps, so callers can tell an unopenable
// file from one that fails while being read.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool Open(const std::string& path, std::string& error);
  bool Size(std::uint64_t& size, std::string& error);
  // Reads `size` bytes (as given by Size) into `out`.
  bool ReadAll(std::uint64_t size, Bytes& out, std::string& error);
  void Close();

 private:
  int fd_ = -1;
};

// Opens, sizes and reads a whole file. False with `error` set on failure.
bool ReadWholeFile(const std::string& path, Bytes& out, std::string& error);

// Writes a file as a whole. Bytes go to a temporary file in the target's
// folder; Commit renames it over the target. Until Commit succeeds the target
// is untouched, and an abandoned or failed save leaves no temporary behind.
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter();  // aborts when not committed
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  bool Open(const std::string& path, std::string& error);
  bool Write(const void* data, std::size_t size, std::string& error);
  bool Write(ByteView bytes, std::string& error) { return Write(bytes.data(), bytes.size(), error); }
  // Appends `size` bytes of the open file `fd` from `offset` on, copied by
  // the system where it can.
  bool CopyFrom(int fd, std::uint64_t offset, std::size_t size, std::string& error);
  bool Commit(std::string& error);
  void Abort();

 private:
  int fd_ = -1;
  std::string target_;
  std::string temp_;
};

// Ends the process by `signal`, as its default action would, after removing
// the temporary file of every AtomicFileWriter of this process that has
// neither committed nor aborted; their targets stay as they were. For the
// thread that takes SIGINT and SIGTERM (sigwait), not for a signal handler:
// it waits for a writer that is creating or renaming its file, and no
// writer gets further after that.
[[noreturn]] void RemoveTemporaryFilesAndEnd(int signal);

// Convenience: writes `bytes` to `path` through an AtomicFileWriter.
bool WriteWholeFile(const std::string& path, ByteView bytes, std::string& error);

// Makes a new folder, readable by its owner only, named `prefix` and six
// random characters, under $TMPDIR (or /tmp when that is unset). Its path;
// empty with the system's description (and the folder meant) in `error`
// when it cannot be made.
std::string MakeTemporaryFolder(const std::string& prefix, std::string& error);

// Writes all of `bytes` to the open descriptor `fd`, which may be a pipe or
// a terminal as well as a file (a program's standard output). False with
// the system's description in `error`.
bool WriteToDescriptor(int fd, ByteView bytes, std::string& error);

// Writes the whole file at `path` to the open descriptor `fd`, a piece at a
// time. False with the system's description in `error`; what was written
// before a failure stays written.
bool CopyFileToDescriptor(const std::string& path, int fd, std::string& error);

// Opens `path` for reading only when it is a regular file that this
// process's user owns: a symbolic link at its end is not followed, and a
// FIFO or a device is neither waited for nor read. The descriptor (closed
// on exec, blocking), or -1 with `error` set: kSpoolNotOwnFile for a link,
// a FIFO, a device, a folder or another user's file, else the system's
// description. `info`, when given, receives the file's status.
int OpenOwnRegularFile(const std::string& path, std::string& error, struct stat* info = nullptr);

}  // namespace moyuan::fileio
