/*
 * Finds, checks and removes the spool files that recordings leave in the spool folder, and makes
 * that folder. MakeFolder creates each missing part of the path, then judges the opened folder by
 * its owner and mode. FindLeftovers takes each name that matches the prefix and ".spool", reads it
 * with InspectSpool and sorts it into recordings, empty spools or notes. RemoveLeftover unlinks
 * one only under an exclusive lock, and only while its name still refers to the file it opened.
 * DescribeLeftover formats one for display, and the Platform helpers for syncing a file and
 * writing a stderr note also live here.
 */
#include "app/recording_spool.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/platform.h"
#include "app/texts.h"
#include "gif/util/file_io.h"

namespace moyuan::app {

bool Platform::SyncFile(int fd) {
  // fdatasync is retried when a signal interrupts it (EINTR); any other failure returns false.
  while (::fdatasync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void Platform::Note(const std::string& line) { std::fprintf(stderr, "moyuan: %s\n", line.c_str()); }

std::string DefaultSpoolFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  // Only an absolute XDG_CACHE_HOME is used; a relative one falls through to HOME. When HOME is
  // also unset or empty the result is empty, and MakeFolder then fails with ENOENT.
  if (cache != nullptr && cache[0] == '/') return std::string(cache) + "/moyuan";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.cache/moyuan";
  return {};
}

bool MakeFolder(const std::string& path, std::string& error) {
  if (path.empty()) {
    error = fileio::DescribeError(ENOENT);
    return false;
  }
  // Each prefix that ends just before a '/' is made in turn, and then the whole path. For "/a/b"
  // that is "/a", then "/a/b". Starting at 1 skips the root, and a part that already exists
  // (EEXIST) is accepted.
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      error = fileio::DescribeError(errno);
      return false;
    }
  }
  // The folder itself, whether just made or found: judged by what is open,
  // so a name swapped meanwhile is not what gets changed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // O_NOFOLLOW refuses a link, so lstat tells a link apart from something that is not a folder.
  // errno is saved first because lstat may overwrite it.
  if (fd < 0) {
    const int reason = errno;
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      error = Tr("app", "它是符号链接，不是真正的文件夹");
    } else {
      error = reason == ENOTDIR ? Tr("app", "它不是文件夹") : fileio::DescribeError(reason);
    }
    return false;
  }
  // The owner must be the effective user. Any mode other than 0700 is changed with fchmod, and a
  // failed fchmod refuses the folder only when group or others may write: 0755 that cannot be
  // changed passes, 0777 does not.
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) {
    error = fileio::DescribeError(errno);
  } else if (st.st_uid != ::geteuid()) {
    error = Tr("app", "它属于另一个用户");
    ok = false;
  } else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0 && (st.st_mode & 022) != 0) {
    // Only a folder others may write in is refused when it cannot be made
    // private: they could remove, swap or plant files in it.
    error = Fill(Tr("app", "其他用户可以写入它，且无法改为仅自己可用（%1）"), {fileio::DescribeError(errno)});
    ok = false;
  }
  ::close(fd);
  // The descriptor is closed on every path after a successful open.
  return ok;
}

LeftoverSearch FindLeftovers(const std::string& folder) {
  LeftoverSearch search;
  DIR* dir = ::opendir(folder.c_str());
  // A folder that cannot be opened gives an empty search with no notes.
  if (dir == nullptr) return search;
  const std::string prefix = kRecordingPrefix;
  const std::string suffix = ".spool";
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // A name must be longer than the prefix plus ".spool", start with the prefix and end with
    // ".spool", so "recording-.spool" itself is skipped.
    if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    Leftover leftover;
    leftover.path = folder + "/" + name;
    std::string error;
    // A file that InspectSpool rejects becomes the note "path: reason" and is left out of both
    // lists.
    if (!InspectSpool(leftover.path, leftover.info, error)) {
      search.notes.push_back(leftover.path + ": " + error);
      continue;
    }
    if (leftover.info.in_use) continue;  // a live recording
    // Ended before its first frame was whole: nothing to give back.
    (leftover.info.frames == 0 ? search.empty : search.recordings).push_back(std::move(leftover));
  }
  ::closedir(dir);
  const auto newest_first = [](const Leftover& a, const Leftover& b) {
    // Newest first by creation time; equal times are ordered by path, descending, so the order
    // does not depend on readdir.
    if (a.info.created != b.info.created) return a.info.created > b.info.created;
    return a.path > b.path;
  };
  std::sort(search.recordings.begin(), search.recordings.end(), newest_first);
  std::sort(search.empty.begin(), search.empty.end(), newest_first);
  std::sort(search.notes.begin(), search.notes.end());
  return search;
}

bool RemoveLeftover(const std::string& path, std::string& error) {
  struct stat opened {};
  // `opened` receives the stat of the file that was actually opened, which is compared with the
  // name below.
  const int fd = fileio::OpenOwnRegularFile(path, error, &opened);
  if (fd < 0) return false;
  // The lock keeps a recorder from taking the file meanwhile; the name is
  // removed only while it still names the file that was checked.
  bool ok = false;
  struct stat named {};
  // LOCK_NB makes a lock held by a live recorder fail at once with EWOULDBLOCK instead of waiting.
  // Closing the descriptor releases the lock.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = errno == EWOULDBLOCK ? std::string(detail::kSpoolInUse) : fileio::DescribeError(errno);
  } else if (::lstat(path.c_str(), &named) != 0) {
    error = fileio::DescribeError(errno);
  } else if (named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
    error = detail::kSpoolNotOwnFile;  // replaced since it was opened
  } else if (::unlink(path.c_str()) != 0) {
    error = fileio::DescribeError(errno);
  } else {
    ok = true;
  }
  ::close(fd);
  return ok;
}

std::string DescribeLeftover(const Leftover& leftover) {
  const std::time_t when = static_cast<std::time_t>(leftover.info.created);
  std::tm local{};
  char time_text[32] = "?";
  // If localtime_r fails, the time stays "?".
  if (::localtime_r(&when, &local) != nullptr) std::strftime(time_text, sizeof time_text, "%Y-%m-%d %H:%M:%S", &local);
  const double bytes = static_cast<double>(leftover.info.file_bytes);
  // Sizes below 1048576 bytes are shown in KB: 512000 bytes gives "500.0 KB", and 3250586 gives
  // "3.1 MB".
  const bool megabytes = bytes >= 1024.0 * 1024.0;
  char size[64];
  std::snprintf(size, sizeof size, "%.1f %s", megabytes ? bytes / (1024.0 * 1024.0) : bytes / 1024.0,
                megabytes ? "MB" : "KB");
  std::string text = Fill(Tr("app", "%1, %2 帧, %3"), {time_text, std::to_string(leftover.info.frames), size});
  if (leftover.info.damaged) text += Tr("app", ", 末尾已损坏");
  return text;
}

}  // namespace moyuan::app
