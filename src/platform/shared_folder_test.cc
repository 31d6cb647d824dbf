// The POSIX back end follows names one part at a time: these are the ways a
// name can lead, which must end where the system's own lookup ends.  The
// rule of shared folders itself is checked end to end, as another user.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/failure_codes.h"
#include "platform/files.h"
#include "unit/scratch_folder.h"

namespace konvtal {

namespace {

class FollowedNameTest : public ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    ASSERT_EQ(mkdir(Path("a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("a/b").c_str(), 0755), 0);
    Put("a/b/file", "in b");
    Link("a/up", "..");                  // back to the scratch folder
    Link("a/b/rel", "../b/file");        // relative, through ".."
    Link("abs", Path("a/b/file"));       // absolute
    Link("chain", "abs");                // a link to a link
    Link("to-b", "a/b");                 // a folder in the middle of a name
    Link("to-b-slash", "a/b/");
    Link("dangling", "a/b/new");
    Link("loop1", "loop2");
    Link("loop2", "loop1");
  }
  void Link(const std::string& name, const std::string& target) {
    ASSERT_EQ(symlink(target.c_str(), Path(name).c_str()), 0);
  }
  // Writes `bytes` to `name` as the output is written: 0 or the code.
  static int Write(const std::string& name, const std::string& bytes,
            os::CreateMode mode = os::CreateMode::kEmpty) {
    os::FileHandle handle = os::kNoFile;
    int code = os::CreateForWriting(name, mode, handle);
    if (code != 0) return code;
    EXPECT_EQ(os::Write(handle, bytes.data(), bytes.size()), 0);
    return os::Close(handle);
  }
};

TEST_F(FollowedNameTest, LinksLeadWhereTheSystemLeads) {
  struct Case {
    const char* name;
    os::PathKind kind;
  };
  const Case cases[] = {
      {"a/b/rel", os::PathKind::kFile},
      {"abs", os::PathKind::kFile},
      {"chain", os::PathKind::kFile},
      {"to-b/file", os::PathKind::kFile},
      {"to-b-slash/file", os::PathKind::kFile},
      {"to-b-slash", os::PathKind::kFolder},
      {"a/up/a/b/../b/./file", os::PathKind::kFile},
      {"to-b/", os::PathKind::kFolder},
      {"a/up", os::PathKind::kFolder},
      {"a/b/file/", os::PathKind::kNothing},
      {"to-b/none", os::PathKind::kNothing},
      {"none/file", os::PathKind::kNothing},
      // A link that leads nowhere is moved aside like a file.
      {"dangling", os::PathKind::kFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(os::KindOfName(Path(c.name)), c.kind);
  }
  EXPECT_EQ(os::KindOfName(Path("a")), os::PathKind::kFolder);
  // Relative to the current folder.
  char* before = getcwd(nullptr, 0);
  ASSERT_NE(before, nullptr);
  ASSERT_EQ(chdir(Path("a").c_str()), 0);
  EXPECT_EQ(os::KindOfName("up/a/b/rel"), os::PathKind::kFile);
  EXPECT_EQ(os::KindOfName("b/"), os::PathKind::kFolder);
  EXPECT_EQ(chdir(before), 0);
  free(before);
}

TEST_F(FollowedNameTest, WritesThroughLinksAsTheSystemDoes) {
  EXPECT_EQ(Write(Path("chain"), "by chain"), 0);
  EXPECT_EQ(Get("a/b/file"), "by chain");
  EXPECT_EQ(Write(Path("to-b/../b/rel"), "by rel"), 0);
  EXPECT_EQ(Get("a/b/file"), "by rel");
  // A link that leads nowhere is written through, as open(2) does, unless
  // the file must be new: then the link itself is the file in the way.
  EXPECT_EQ(Write(Path("dangling"), "new", os::CreateMode::kNew),
            kAlreadyExists);
  EXPECT_NE(access(Path("a/b/new").c_str(), F_OK), 0);
  EXPECT_EQ(Write(Path("dangling"), "new"), 0);
  EXPECT_EQ(Get("a/b/new"), "new");

  // ELOOP, as Windows gives too many links to follow
  EXPECT_EQ(Write(Path("loop1"), "x"), 1921);
  EXPECT_EQ(Write(Path("to-b/"), "x"), kAccessDenied);  // a folder
  EXPECT_EQ(Write(Path("a/b/file/x"), "x"), kPathNotFound);
  EXPECT_EQ(Write(Path("none/x"), "x"), kPathNotFound);
}

TEST_F(FollowedNameTest, RenamesInTheFolderTheNameLeadsTo) {
  EXPECT_EQ(os::RenameNoReplace(Path("to-b/file"), Path("a/up/a/b/moved")), 0);
  EXPECT_EQ(Get("a/b/moved"), "in b");
  // The link itself is renamed, not what it leads to.
  EXPECT_EQ(os::RenameNoReplace(Path("chain"), Path("to-b/chain")), 0);
  struct stat info;
  ASSERT_EQ(lstat(Path("a/b/chain").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(os::RenameNoReplace(Path("none"), Path("x")), kFileNotFound);
  EXPECT_EQ(os::RenameNoReplace(Path("abs"), Path("none/x")), kPathNotFound);
  EXPECT_EQ(os::RenameNoReplace(Path("abs"), Path("to-b/moved")),
            kAlreadyExists);
}

}  // namespace

}  // namespace konvtal
