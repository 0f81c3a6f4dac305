// A private scratch folder for a test: made with mode 0700 under the system's
// temporary folder, removed with everything in it when the object goes.
#pragma once

#include <string>
#include <vector>

namespace moyuan::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder itself.
  const std::string& Path() const { return path_; }
  // `name` inside the folder.
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Names of the entries in the folder (hidden ones too), sorted.
  std::vector<std::string> Entries() const;

 private:
  std::string path_;
};

}  // namespace moyuan::testing
