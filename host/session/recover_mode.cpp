/*
 * Runs the recovery mode, which either lists leftover spool files in the default spool folder,
 * removes the empty ones, or rebuilds a GIF from one spool. Without an explicit spool path, it
 * takes the first recording the search returns. After a successful rebuild, the spool is deleted
 * only when it was picked automatically or sits in the spool folder itself. Progress goes through
 * PrintSaveProgress.
 */
#include "host/session/recover_mode.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "app/recording_spool.h"
#include "gif/util/error_text.h"
#include "host/qt/language.h"
#include "host/session/headless_platform.h"
#include "moyuan/gif_maker.h"

namespace moyuan::host {
namespace {

void PrintNotes(const app::LeftoverSearch& search) {
  for (const std::string& note : search.notes) {
    std::fprintf(stderr, "moyuan: passed over %s\n", detail::InEnglish(note).c_str());
  }
}

// Whether `path` lies in `folder` itself (the same folder on the disk,
// however either is spelled).
bool InFolder(const std::string& path, const std::string& folder) {
  // A bare file name has an empty parent; for example, "rec.spool" is checked against ".".
  const std::string parent = std::filesystem::path(path).parent_path().string();
  struct stat a {};
  struct stat b {};
  // Device and inode are compared, so different spellings or links to one folder match. If either
  // stat fails, the answer is false.
  return ::stat(parent.empty() ? "." : parent.c_str(), &a) == 0 && ::stat(folder.c_str(), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int List(const std::string& folder) {
  const app::LeftoverSearch search = app::FindLeftovers(folder);
  PrintNotes(search);
  // Only when both lists are empty; the notes about passed-over files are printed regardless.
  if (search.recordings.empty() && search.empty.empty()) {
    std::printf("no recordings left behind in %s\n", folder.c_str());
  }
  for (const app::Leftover& leftover : search.recordings) {
    std::printf("%s  %s\n", app::DescribeLeftover(leftover).c_str(), leftover.path.c_str());
  }
  for (const app::Leftover& leftover : search.empty) {
    std::printf("%s  %s  (nothing to recover; --clean removes it)\n", app::DescribeLeftover(leftover).c_str(),
                leftover.path.c_str());
  }
  return 0;
}

int Clean(const std::string& folder) {
  const app::LeftoverSearch search = app::FindLeftovers(folder);
  PrintNotes(search);
  // One failed removal sets status 1, but the remaining files are still tried.
  int status = 0;
  for (const app::Leftover& leftover : search.empty) {
    std::string error;
    if (app::RemoveLeftover(leftover.path, error)) {
      std::printf("removed: %s\n", leftover.path.c_str());
    } else {
      std::fprintf(stderr, "moyuan: cannot remove %s: %s\n", leftover.path.c_str(), detail::InEnglish(error).c_str());
      status = 1;
    }
  }
  // Only leftovers with nothing to recover are removed; recordings are never touched here.
  if (search.empty.empty()) std::printf("nothing to remove in %s\n", folder.c_str());
  return status;
}

}  // namespace

int RunRecover(int argc, char** argv, const RecoverOptions& options) {
  // What it prints is English, whatever the locale.
  QCoreApplication application(argc, argv);
  Speak(application, app::Language::kEnglish);
  const std::string folder = app::DefaultSpoolFolder();
  // If both are set, listing wins over cleaning.
  if (options.list) return List(folder);
  if (options.clean) return Clean(folder);
  std::string spool = options.spool;
  if (spool.empty()) {
    const app::LeftoverSearch search = app::FindLeftovers(folder);
    PrintNotes(search);
    if (search.recordings.empty()) {
      std::fprintf(stderr, "moyuan: no recording to recover in %s\n", folder.c_str());
      return 1;
    }
    spool = search.recordings.front().path;
  }
  SpoolInfo info;
  std::string error;
  // Progress is written to standard error only when it is a terminal.
  if (!RecoverSpool(spool, options.output, info, error, PrintSaveProgress)) {
    std::fprintf(stderr, "moyuan: cannot recover %s to %s: %s\n", spool.c_str(), options.output.c_str(),
                 detail::InEnglish(error).c_str());
    return 1;
  }
  // A leftover goes once saved; a spool kept anywhere else is the user's.
  if (options.spool.empty() || InFolder(spool, folder)) {
    // A failed removal is reported but keeps the exit status 0, since the GIF was written.
    if (!app::RemoveLeftover(spool, error)) {
      std::fprintf(stderr, "moyuan: saved, but cannot remove %s: %s\n", spool.c_str(), detail::InEnglish(error).c_str());
    }
  }
  std::printf("recovered: %s (%zu frames%s)\n", options.output.c_str(), info.frames,
              info.damaged ? "; the recording's end was damaged and is left out" : "");
  return 0;
}

}  // namespace moyuan::host
