/*
 * Stages the GIF as a file in a private temporary folder, then copies it to standard output. The
 * destructor deletes the file and the folder unless keep_ was set by a failed Send.
 */
#include "host/session/staged_output.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "gif/util/file_io.h"

namespace moyuan::host {

StagedOutput::~StagedOutput() {
  // An empty folder_ means Make failed or was never called, so there is nothing to remove.
  if (folder_.empty() || keep_) return;
  std::remove(File().c_str());
  ::rmdir(folder_.c_str());
}

bool StagedOutput::Make(std::string& error) {
  folder_ = fileio::MakeTemporaryFolder("moyuan-", error);
  return !folder_.empty();
}

bool StagedOutput::Send(std::string& error) {
  std::fflush(stdout);
  std::signal(SIGPIPE, SIG_IGN);  // EPIPE instead: the file is kept and named
  if (fileio::CopyFileToDescriptor(File(), STDOUT_FILENO, error)) return true;
  keep_ = true;
  return false;
}

}  // namespace moyuan::host
