#include "backup/backup.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include "backup/regional_settings.h"
#include "platform/clock.h"
#include "platform/failure_codes.h"
#include "platform/files.h"
#include "text/file_name.h"
#include "text/pending_failure.h"
#include "unit/scratch_folder.h"

namespace konvtal {

namespace {

// 5 March 2004, 09:07:03.
const os::LocalDateTime kClock = {2004, 3, 5, 9, 7, 3};

TEST(BackupStamp, WorkedExamplesAndMends) {
  RegionalSettings danish = DefaultRegionalSettings();
  danish.dateSeparator = "-";
  danish.shortDatePattern = "dd-MM-yyyy";
  danish.twentyFourHourClock = true;
  danish.hourLeadingZero = true;
  ComposeTimePatterns(danish);
  EXPECT_EQ(BackupStamp(danish, kClock, ""), "05-03-2004090703");

  // The defaults' slashes would lead into folders.
  RegionalSettings settings = DefaultRegionalSettings();
  EXPECT_EQ(BackupStamp(settings, kClock, ""), "3-5-0490703 am");

  settings.amDesignator = "a.m.";
  settings.dateSeparator = "\\";
  EXPECT_EQ(BackupStamp(settings, kClock, ""), "3-5-0490703 am");

  // Every ":" and "." goes, whichever setting gave it.
  settings.shortDatePattern = "d.m.yyyy':'";
  settings.timeSeparator = ".";
  EXPECT_EQ(BackupStamp(settings, kClock, ""), "53200490703 am");

  // Bytes the system refuses in a name become "-"; blanks and letters stay.
  settings.amDesignator = "<a|m>";
  settings.shortDatePattern = "d/m \"*?\"";
  EXPECT_EQ(BackupStamp(settings, kClock, "<>\"|?*"), "5-3 --90703 -a-m-");
  settings.amDesignator = Text("a\0m", 3);
  EXPECT_EQ(BackupStamp(settings, kClock, ""), "5-3 *?90703 a-m");
}

class BackupOutputFileTest : public ScratchFolderTest {
 protected:
  // Every file in the folder with its contents.
  std::map<std::string, std::string> Files() {
    std::map<std::string, std::string> files;
    DIR* folder = opendir(dir_.c_str());
    while (dirent* entry = readdir(folder)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      files[name] = Get(name);
    }
    closedir(folder);
    return files;
  }

  BackupOutcome Backup(const std::string& name,
                       const RegionalSettings& settings) {
    return BackupOutputFile(Path(name), settings, kClock, backupName_);
  }

  Text backupName_;
};

TEST_F(BackupOutputFileTest, NoEarlierFileIsTheOrdinaryCourse) {
  EXPECT_EQ(Backup("ud.cmd", DefaultRegionalSettings()),
            BackupOutcome::kNoEarlierFile);
  EXPECT_EQ(backupName_, "");
  EXPECT_TRUE(Files().empty());
  EXPECT_EQ(TakeFailureCode(), kSucceeded);
}

// Runs within one second give one stamp: the later backups are numbered,
// and no earlier file is lost.
TEST_F(BackupOutputFileTest, KeepsEveryEarlierFile) {
  RegionalSettings settings = DefaultRegionalSettings();
  const char* contents[] = {"first", "second", "third", "fourth"};
  for (const char* content : contents) {
    Put("ud.cmd", content);
    ASSERT_EQ(Backup("ud.cmd", settings), BackupOutcome::kBackedUp);
    EXPECT_EQ(Get(backupName_.substr(dir_.size() + 1)), content);
  }
  EXPECT_EQ(TakeFailureCode(), kSucceeded);
  std::map<std::string, std::string> files = Files();
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files.count("ud.cmd"), 0u);
  std::map<std::string, std::string> byContent;
  for (const auto& file : files) {
    EXPECT_EQ(file.first.rfind("ud.cmd_", 0), 0u) << file.first;
    EXPECT_EQ(file.first.find_first_of("/\\:.", 3), Text::npos)
        << file.first;
    byContent[file.second] = file.first;
  }
  for (const char* content : contents)
    EXPECT_EQ(byContent.count(content), 1u) << content;
  // The first backup of a second carries the bare stamp, then _2, _3.
  const std::string& first = byContent["first"];
  EXPECT_EQ(byContent["second"], first + "_2");
  EXPECT_EQ(byContent["fourth"], first + "_4");
}

TEST_F(BackupOutputFileTest, TakesTheFirstFreeNumber) {
  RegionalSettings settings = DefaultRegionalSettings();
  Text stamp = BackupStamp(settings, kClock, os::ForbiddenNameBytes());
  Put("ud.cmd_" + stamp, "backup");
  Put("ud.cmd_" + stamp + "_2", "backup 2");
  Put("ud.cmd_" + stamp + "_4", "backup 4");
  Put("ud.cmd", "earlier");
  ASSERT_EQ(Backup("ud.cmd", settings), BackupOutcome::kBackedUp);
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{
                         {"ud.cmd_" + stamp, "backup"},
                         {"ud.cmd_" + stamp + "_2", "backup 2"},
                         {"ud.cmd_" + stamp + "_3", "earlier"},
                         {"ud.cmd_" + stamp + "_4", "backup 4"}}));
}

TEST_F(BackupOutputFileTest, AFileThatCannotBeRenamedIsReported) {
  // The file's name is as long as a name may be, so its backup name is
  // longer than any name the program passes on.
  std::string name(kMaxNameLength - Path("").size(), 'u');
  Put(name, "earlier");
  EXPECT_EQ(Backup(name, DefaultRegionalSettings()),
            BackupOutcome::kNotRenamed);
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{name, "earlier"}}));
  EXPECT_EQ(TakeFailureCode(), kSucceeded);
}

// Only a plain file is an earlier output: a folder or a FIFO keeps its name.
TEST_F(BackupOutputFileTest, LeavesWhatIsNotAFile) {
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0777), 0);
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0666), 0);
  EXPECT_EQ(Backup("folder", DefaultRegionalSettings()),
            BackupOutcome::kNotAFile);
  EXPECT_EQ(Backup("fifo", DefaultRegionalSettings()),
            BackupOutcome::kNotAFile);
  EXPECT_EQ(backupName_, "");
  struct stat info;
  EXPECT_EQ(lstat(Path("folder").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(lstat(Path("fifo").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A file another run writes is not moved from under it.
TEST_F(BackupOutputFileTest, LeavesAFileThatIsWritten) {
  Put("ud.cmd", "being written");
  os::FileHandle writer;
  ASSERT_EQ(os::CreateForWriting(Path("ud.cmd"), os::CreateMode::kKeep,
                                 writer),
            0);
  EXPECT_EQ(Backup("ud.cmd", DefaultRegionalSettings()),
            BackupOutcome::kNotRenamed);
  EXPECT_EQ(TakeFailureCode(), kSucceeded);
  os::Close(writer);
  EXPECT_EQ(Files(),
            (std::map<std::string, std::string>{{"ud.cmd", "being written"}}));
}

}  // namespace

}  // namespace konvtal
