/*
 * Keeps a mutex-guarded list of folders and deletes them from a thread that waits in sigwait for
 * SIGINT, SIGTERM or SIGHUP. The clean-up holds the same mutex that RemoveOnInterrupt and
 * KeepOnInterrupt take to change the list.
 */
#include "cli/interrupt.h"

#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "gif/util/file_io.h"

namespace moyuan::cli {
namespace {

std::mutex folders_mutex;
std::vector<std::string> folders;

sigset_t InterruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

[[noreturn]] void CleanUpAndEnd(int signal) {
  {
    std::lock_guard lock(folders_mutex);
    for (const std::string& folder : folders) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  }
  fileio::RemoveTemporaryFilesAndEnd(signal);
}

}  // namespace

void CatchInterrupts() {
  const sigset_t set = InterruptSignals();
  // If the mask cannot be set, no thread starts and the signals keep their default action.
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
  std::thread([set] {
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    CleanUpAndEnd(signal);
  }).detach();
}

void RemoveOnInterrupt(const std::string& folder) {
  std::lock_guard lock(folders_mutex);
  folders.push_back(folder);
}

void KeepOnInterrupt(const std::string& folder) {
  std::lock_guard lock(folders_mutex);
  folders.erase(std::remove(folders.begin(), folders.end(), folder), folders.end());
}

}  // namespace moyuan::cli
