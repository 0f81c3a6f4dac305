/*
 * Suggests the save dialog's file name and remembers the folder a recording was saved in.
 * SuggestSaveName takes the folder the platform remembers and hands it to SaveNameFor, which
 * stamps the local minute into the translated stem and then looks in that folder for a name not
 * yet used. RememberSaveFolder stores the folder of the chosen path, so it becomes the next
 * suggestion's folder.
 */
#include "app/save_name.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "app/texts.h"

namespace moyuan::app {
namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat rather than stat, so a dangling symbolic link still counts as a taken name.
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string SaveNameFor(std::int64_t when, const std::string& folder) {
  const auto seconds = static_cast<std::time_t>(when);
  std::tm local{};
  char stamp[32] = "0000-00-00-0000";
  // If localtime_r fails, the zero placeholder stays as the stamp.
  if (::localtime_r(&seconds, &local) != nullptr) std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M", &local);
  const std::string stem = Fill(Tr("app", "墨鸢-%1"), {stamp});
  std::string name = stem + ".gif";
  if (folder.empty()) return name;
  const std::string in = folder.back() == '/' ? folder : folder + '/';
  // Two recordings saved in the same minute: the second is not offered the
  // first one's file to overwrite.
  for (int number = 2; Exists(in + name) && number < 1000; ++number) name = stem + "-" + std::to_string(number) + ".gif";
  // When names up to -999 are all taken, the loop ends at number 1000 and the -999 name is
  // returned even though it exists.
  return name;
}

void SuggestSaveName(Platform& platform, std::int64_t started, SaveDialogSettings& dialog) {
  dialog.folder = platform.RememberedFolder();
  dialog.file_name = SaveNameFor(started > 0 ? started : platform.WallClock(), dialog.folder);
}

void RememberSaveFolder(Platform& platform, const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return;
  // A file directly under the root, such as "/a.gif", keeps "/" as its folder rather than an empty
  // string.
  platform.RememberFolder(slash == 0 ? std::string("/") : path.substr(0, slash));
}

}  // namespace moyuan::app
