// For tests of what the program keeps among the system's temporary files:
// TMPDIR set for the length of a scope, and a tiny tmpfs that fills up.
#ifndef KONVTAL_TESTS_UNIT_TEMPORARY_FOLDER_H_
#define KONVTAL_TESTS_UNIT_TEMPORARY_FOLDER_H_

#include <dirent.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace konvtal {

// Sets TMPDIR to `folder` until the end of the scope; "" leaves it unset.
class TemporaryFolderIs {
 public:
  explicit TemporaryFolderIs(const std::string& folder) {
    const char* was = getenv("TMPDIR");
    hadOne_ = was != nullptr;
    if (hadOne_) was_ = was;
    if (folder.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", folder.c_str(), 1);
  }
  ~TemporaryFolderIs() {
    if (hadOne_)
      setenv("TMPDIR", was_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  TemporaryFolderIs(const TemporaryFolderIs&) = delete;
  TemporaryFolderIs& operator=(const TemporaryFolderIs&) = delete;

 private:
  bool hadOne_ = false;
  std::string was_;
};

// A tmpfs of `size` (as mount's size=, "8k") at the new folder `folder`,
// unmounted at the end of the scope; `mounted` false where it cannot be
// made (not root, no mount namespace of its own for it).
class TinyTmpfs {
 public:
  TinyTmpfs(const std::string& folder, const std::string& size)
      : folder_(folder) {
    mounted = mkdir(folder.c_str(), 0700) == 0 &&
              mount("tmpfs", folder.c_str(), "tmpfs", 0,
                    ("size=" + size + ",mode=0700").c_str()) == 0;
  }
  ~TinyTmpfs() {
    // Detached even while a file of it is still open: gone when closed.
    if (mounted) umount2(folder_.c_str(), MNT_DETACH);
  }
  TinyTmpfs(const TinyTmpfs&) = delete;
  TinyTmpfs& operator=(const TinyTmpfs&) = delete;
  bool mounted = false;

 private:
  std::string folder_;
};

// The number of names in `folder` besides "." and "..", -1 when it cannot
// be read.
inline int NamesIn(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return -1;
  int count = 0;
  while (const struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") ++count;
  }
  closedir(dir);
  return count;
}

}  // namespace konvtal

#endif  // KONVTAL_TESTS_UNIT_TEMPORARY_FOLDER_H_
