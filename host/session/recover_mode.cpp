#include "host/session/recover_mode.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/recording_spool.h"
#include "host/session/headless_platform.h"
#include "moyuan/gif_maker.h"

namespace moyuan::host {
namespace {

void PrintNotes(const app::LeftoverSearch& search) {
  for (const std::string& note : search.notes) std::fprintf(stderr, "moyuan: passed over %s\n", note.c_str());
}

int List(const std::string& folder) {
  const app::LeftoverSearch search = app::FindLeftovers(folder);
  PrintNotes(search);
  if (search.recordings.empty() && search.empty.empty()) {
    std::printf("no recordings left behind in %s\n", folder.c_str());
  }
  for (const app::Leftover& leftover : search.recordings) {
    std::printf("%s  %s\n", app::DescribeLeftover(leftover).c_str(), leftover.path.c_str());
  }
  for (const app::Leftover& leftover : search.empty) {
    std::printf("%s  %s  (nothing to recover)\n", app::DescribeLeftover(leftover).c_str(),
                leftover.path.c_str());
  }
  return 0;
}

}  // namespace

int RunRecover(const RecoverOptions& options) {
  const std::string folder = app::DefaultSpoolFolder();
  if (options.list) return List(folder);
  const app::LeftoverSearch search = app::FindLeftovers(folder);
  PrintNotes(search);
  if (search.recordings.empty()) {
    std::fprintf(stderr, "moyuan: no recording to recover in %s\n", folder.c_str());
    return 1;
  }
  const std::string& spool = search.recordings.front().path;
  SpoolInfo info;
  std::string error;
  if (!RecoverSpool(spool, options.output, info, error, PrintSaveProgress)) {
    std::fprintf(stderr, "moyuan: cannot recover %s to %s: %s\n", spool.c_str(), options.output.c_str(),
                 error.c_str());
    return 1;
  }
  if (!app::RemoveLeftover(spool, error)) {
    std::fprintf(stderr, "moyuan: saved, but cannot remove %s: %s\n", spool.c_str(), error.c_str());
  }
  std::printf("recovered: %s (%zu frames%s)\n", options.output.c_str(), info.frames,
              info.damaged ? "; the recording's end was damaged and is left out" : "");
  return 0;
}

}  // namespace moyuan::host
