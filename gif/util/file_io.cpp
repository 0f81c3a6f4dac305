/*
 * Wraps POSIX file calls for whole-file reads and replacing saves, and turns each errno it reports
 * into the system's text through DescribeError. A save goes through AtomicFileWriter: Open creates
 * a uniquely named temporary beside the resolved target and records it in a process-wide list,
 * Write and CopyFrom append to it, and Commit closes it and renames it over the target; a failure
 * calls Abort, which deletes it. The list and its mutex let RemoveTemporaryFilesAndEnd delete
 * unfinished temporaries before the process ends.
 */
#include "gif/util/file_io.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <mutex>
#include <vector>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

namespace moyuan::fileio {
namespace {

constexpr std::size_t kMaxErrorBytes = 255;

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 sequence.
std::string CutText(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // The loop steps back over UTF-8 continuation bytes (10xxxxxx) until text[end] starts a
  // character: with limit 255 and a 3-byte character at 254..256, end becomes 254 and 254 bytes
  // remain.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

// Reads errno at once, so it must be called before any other call can change it.
std::string LastErrorText() { return DescribeError(errno); }

// Loops over partial writes and retries on EINTR; a write that takes no bytes is reported as
// ENOSPC so the loop can't spin.
bool WriteFully(int fd, const std::uint8_t* data, std::size_t size, std::string& error) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = LastErrorText();
      return false;
    }
    if (n == 0) {
      error = DescribeError(ENOSPC);
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The file that a save really replaces: a symbolic link is followed, so the
// link stays and the file it names gets the new contents.
std::string ResolveTarget(const std::string& path) {
  struct stat st {};
  // When realpath fails, as for a link to nothing, the path itself is kept, and the rename would
  // then replace the link.
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real != nullptr) {
      std::string resolved(real);
      std::free(real);
      return resolved;
    }
  }
  return path;
}

}  // namespace

// errno 0 has no failure to describe. The XSI strerror_r returns a status and fills the buffer;
// the GNU one returns a pointer that need not be the buffer, so `text` is used, not `buffer`.
std::string DescribeError(int err) {
  if (err == 0) return detail::kUnknownError;
  char buffer[512];
  const char* text = nullptr;
#if (_POSIX_C_SOURCE >= 200112L) && !_GNU_SOURCE
  if (::strerror_r(err, buffer, sizeof buffer) == 0) text = buffer;
#else
  text = ::strerror_r(err, buffer, sizeof buffer);
#endif
  if (text == nullptr || *text == '\0') return detail::kUnknownError;
  return CutText(text, kMaxErrorBytes);
}

InputFile::~InputFile() { Close(); }

void InputFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool InputFile::Open(const std::string& path, std::string& error) {
  Close();
  // c_str would end the path at an embedded zero byte and open another file, so such a path is
  // refused.
  if (path.find('\0') != std::string::npos) {
    error = DescribeError(EINVAL);
    return false;
  }
  do {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) {
    error = LastErrorText();
    return false;
  }
  struct stat st {};
  // Opening a folder read-only succeeds, so folders are refused here; when fstat fails the file
  // stays open.
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    Close();
    error = DescribeError(EISDIR);
    return false;
  }
  return true;
}

bool InputFile::Size(std::uint64_t& size, std::string& error) {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
    error = fd_ < 0 ? DescribeError(EBADF) : LastErrorText();
    return false;
  }
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool InputFile::ReadAll(std::uint64_t size, Bytes& out, std::string& error) {
  // The cap stops a size from a 64-bit st_size from overflowing size_t or asking for an impossible
  // allocation.
  if (size > static_cast<std::uint64_t>(SIZE_MAX) / 2) {
    error = DescribeError(EFBIG);
    return false;
  }
  try {
    out.assign(static_cast<std::size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    error = DescribeError(ENOMEM);
    return false;
  }
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::read(fd_, out.data() + done, out.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = LastErrorText();
      return false;
    }
    // The result is resized to what was read, so a shrinking file gives fewer bytes, and bytes
    // added after Size are not read.
    if (n == 0) break;  // the file shrank while we read it
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return true;
}

bool ReadWholeFile(const std::string& path, Bytes& out, std::string& error) {
  InputFile file;
  std::uint64_t size = 0;
  // Each step runs only after the previous one succeeded, and `error` holds the first failure.
  return file.Open(path, error) && file.Size(size, error) && file.ReadAll(size, out, error);
}

namespace {

// The temporary files of the writers that have neither committed nor
// aborted. The lock is held while a file is created, renamed or removed,
// so that one is never half made when the process ends.
std::mutex temporaries_mutex;
std::vector<std::string> temporaries;

// Removes every entry equal to `temp`.
void Forget(const std::string& temp) {
  temporaries.erase(std::remove(temporaries.begin(), temporaries.end(), temp), temporaries.end());
}

}  // namespace

void RemoveTemporaryFilesAndEnd(int signal) {
  // The lock is never released: a writer waiting to create or rename a file stays blocked until
  // the process ends.
  temporaries_mutex.lock();  // held until the end: no writer gets further
  for (const std::string& temp : temporaries) ::unlink(temp.c_str());
  // The handler goes back to the default and the signal is unblocked, since the sigwait thread
  // keeps it blocked, so raise ends the process by that signal; _exit covers a raise that returns.
  std::signal(signal, SIG_DFL);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal);
  pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

AtomicFileWriter::~AtomicFileWriter() { Abort(); }

// Safe to repeat: once fd_ is -1 and temp_ is empty a further call does nothing, which is why
// Commit clears temp_ before the destructor runs.
void AtomicFileWriter::Abort() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) {
    std::lock_guard lock(temporaries_mutex);
    ::unlink(temp_.c_str());
    Forget(temp_);
  }
  temp_.clear();
}

bool AtomicFileWriter::Open(const std::string& path, std::string& error) {
  Abort();
  if (path.empty()) {
    error = DescribeError(ENOENT);
    return false;
  }
  if (path.find('\0') != std::string::npos) {
    error = DescribeError(EINVAL);
    return false;
  }
  // Resolving first puts the temporary beside the real file, so the rename stays within one
  // folder.
  target_ = ResolveTarget(path);
  struct stat st {};
  mode_t mode = 0666;  // narrowed by the umask, as for any new file
  bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) {
      error = DescribeError(EISDIR);
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      error = DescribeError(EINVAL);
      return false;
    }
    // An existing file's permission bits, setuid, setgid and sticky included, carry over; a new
    // file gets 0666 narrowed by the umask.
    mode = st.st_mode & 07777;
  }
  std::random_device entropy;
  std::mt19937_64 random(entropy());
  const std::string base = target_ + ".";
  for (int attempt = 0; attempt < 64; ++attempt) {
    char suffix[24];
    // The name is the target, a dot, 12 hex digits and ".tmp", such as "a.gif.00003fa2c91e.tmp".
    std::snprintf(suffix, sizeof suffix, "%012llx.tmp",
                  static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
    std::string candidate = base + suffix;
    // The lock covers creating and listing the file, so the signal thread never finds a made
    // temporary missing from the list.
    std::lock_guard lock(temporaries_mutex);
    // O_EXCL never reuses an existing name; EEXIST or EINTR try a new name, up to 64 times, and
    // any other error ends the attempt.
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : mode);
    if (fd >= 0) {
      fd_ = fd;
      temp_ = candidate;
      temporaries.push_back(temp_);
      // Over an existing file the temporary starts at 0600 and only then takes the old mode; a
      // failing fchmod is ignored.
      if (exists) (void)::fchmod(fd_, mode);
      return true;
    }
    if (errno != EEXIST && errno != EINTR) {
      error = LastErrorText();
      return false;
    }
  }
  error = DescribeError(EEXIST);
  return false;
}

bool AtomicFileWriter::Write(const void* data, std::size_t size, std::string& error) {
  if (fd_ < 0) {
    error = DescribeError(EBADF);
    return false;
  }
  // A failed write aborts, so the temporary is gone and later calls fail with EBADF.
  if (!WriteFully(fd_, static_cast<const std::uint8_t*>(data), size, error)) {
    Abort();
    return false;
  }
  return true;
}

bool AtomicFileWriter::CopyFrom(int fd, std::uint64_t offset, std::size_t size, std::string& error) {
  if (fd_ < 0) {
    error = DescribeError(EBADF);
    return false;
  }
  auto from = static_cast<off_t>(offset);
  while (size > 0) {
    // copy_file_range advances `from`, so a fallback below resumes where the system copy stopped.
    const ssize_t n = ::copy_file_range(fd, &from, fd_, nullptr, size, 0);
    if (n > 0) {
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // These errors mean the system can't copy between these files; a result of 0, a source ending
    // early, also falls through to reading.
    if (n < 0 && errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
      error = LastErrorText();
      Abort();
      return false;
    }
    // No copy between these files (or the source ended): read and write.
    std::uint8_t buffer[1 << 16];
    while (size > 0) {
      const ssize_t got = ::pread(fd, buffer, std::min(size, sizeof buffer), from);
      if (got < 0 && errno == EINTR) continue;
      // A source that ends before `size` bytes is reported as EIO.
      if (got <= 0) {
        error = got < 0 ? LastErrorText() : DescribeError(EIO);
        Abort();
        return false;
      }
      // Write aborts on failure, so no second Abort is needed here.
      if (!Write(buffer, static_cast<std::size_t>(got), error)) return false;
      from += got;
      size -= static_cast<std::size_t>(got);
    }
  }
  return true;
}

bool AtomicFileWriter::Commit(std::string& error) {
  if (fd_ < 0) {
    error = DescribeError(EBADF);
    return false;
  }
  int fd = fd_;
  // fd_ goes to -1 before close, so Abort can't close the descriptor twice; a failing close can
  // report earlier write errors, which fail the save.
  fd_ = -1;
  if (::close(fd) != 0) {
    error = LastErrorText();
    Abort();
    return false;
  }
  int failure = 0;
  {
    std::lock_guard lock(temporaries_mutex);
    // The temporary is in the target's folder, so rename replaces the target in one step; errno is
    // saved before the lock is released.
    if (::rename(temp_.c_str(), target_.c_str()) == 0) {
      Forget(temp_);
      temp_.clear();
      return true;
    }
    failure = errno;
  }
  error = DescribeError(failure);
  Abort();
  return false;
}

bool WriteWholeFile(const std::string& path, ByteView bytes, std::string& error) {
  AtomicFileWriter writer;
  // On any failure the writer's destructor aborts and deletes the temporary.
  return writer.Open(path, error) && writer.Write(bytes, error) && writer.Commit(error);
}

std::string MakeTemporaryFolder(const std::string& prefix, std::string& error) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string parent = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  // mkdtemp replaces the six X's and creates the folder with mode 0700; "gif" under /tmp becomes
  // "/tmp/gifXXXXXX" before the call.
  std::string folder = parent + "/" + prefix + "XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) {
    error = parent + ": " + DescribeError(errno);
    return {};
  }
  return folder;
}

bool WriteToDescriptor(int fd, ByteView bytes, std::string& error) {
  return WriteFully(fd, bytes.data(), bytes.size(), error);
}

bool CopyFileToDescriptor(const std::string& path, int fd, std::string& error) {
  if (path.find('\0') != std::string::npos) {
    error = DescribeError(EINVAL);
    return false;
  }
  const int from = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) {
    error = LastErrorText();
    return false;
  }
  std::uint8_t buffer[1 << 16];
  bool copied = true;
  for (;;) {
    // Reads are retried on EINTR; the source is closed on every path after it opened.
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = LastErrorText();
      copied = false;
      break;
    }
    if (got == 0) break;
    if (!WriteFully(fd, buffer, static_cast<std::size_t>(got), error)) {
      copied = false;
      break;
    }
  }
  ::close(from);
  return copied;
}

int OpenOwnRegularFile(const std::string& path, std::string& error, struct stat* info) {
  // O_NONBLOCK: opening a FIFO would otherwise wait for a writer for ever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // ELOOP: the name is a symbolic link (O_NOFOLLOW).
    error = errno == ELOOP ? std::string(detail::kSpoolNotOwnFile) : LastErrorText();
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = LastErrorText();
    ::close(fd);
    return -1;
  }
  // Compared with the effective user, and on the opened descriptor, so the file checked is the
  // file that will be read.
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    error = detail::kSpoolNotOwnFile;
    ::close(fd);
    return -1;
  }
  // Reads of the regular file block as they always do.
  const int flags = ::fcntl(fd, F_GETFL);
  // O_NONBLOCK is cleared again once the file is known to be regular.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = LastErrorText();
    ::close(fd);
    return -1;
  }
  if (info != nullptr) *info = st;
  return fd;
}

}  // namespace moyuan::fileio
