#include "host/session/recover_mode.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/recording_spool.h"
#include "host/session/headless_platform.h"
#include "moyuan/gif_maker.h"

namespace moyuan::host {

int RunRecover(const RecoverOptions& options) {
  const std::string folder = app::DefaultSpoolFolder();
  const std::vector<app::Leftover> leftovers = app::FindLeftovers(folder);
  if (options.list) {
    if (leftovers.empty()) std::printf("no recordings left behind in %s\n", folder.c_str());
    for (const app::Leftover& leftover : leftovers) {
      std::printf("%s  %s\n", app::DescribeLeftover(leftover).c_str(), leftover.path.c_str());
    }
    return 0;
  }
  if (leftovers.empty()) {
    std::fprintf(stderr, "moyuan: no recording to recover in %s\n", folder.c_str());
    return 1;
  }
  const app::Leftover& newest = leftovers.front();
  SpoolInfo info;
  std::string error;
  if (!RecoverSpool(newest.path, options.output, info, error, PrintSaveProgress)) {
    std::fprintf(stderr, "moyuan: cannot recover %s to %s: %s\n", newest.path.c_str(), options.output.c_str(),
                 error.c_str());
    return 1;
  }
  std::remove(newest.path.c_str());
  std::printf("recovered: %s (%zu frames%s)\n", options.output.c_str(), info.frames,
              info.damaged ? "; the recording's end was damaged and is left out" : "");
  return 0;
}

}  // namespace moyuan::host
