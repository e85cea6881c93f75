// Where settings and the working dictionary live: portable beside the program, per user when
// installed; and the user's first copy of the installed dictionary.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/program_paths.h"
#include "text/text.h"

namespace kirimo {
namespace {

namespace fs = std::filesystem;

// One row of the decision table: the program directory, the environment, the three flags passed to
// DecideProgramPaths, and the expected mode with its four directories.
struct PathCase {
  const char* what;
  std::u16string programDir;
  PathEnvironment env;
  bool writable, hasResources, installedResources;
  InstallMode mode;
  std::u16string resources, settings, dictionary, documents;
};

TEST(ProgramPathsTest, DecidedFromTheProgramsPlaceAndTheEnvironment) {
  // The fields are the home directory, the config base and the data base. An empty or relative
  // base falls back to .config or .local/share under home, as the XDG rows show.
  const PathEnvironment plain{u"/home/hana", u"", u""};
  // Portable where the directory is writable and holds the resources; then all four directories
  // are it with a trailing slash. Otherwise the layout is Installed: resources come from beside
  // the program if they are there, else from share/kirimo under the program directory's parent,
  // while settings, dictionary and documents go under the home or XDG bases.
  const PathCase cases[] = {
      {"build directory: everything beside the program", u"/src/build/app", plain, true, true, false,
       InstallMode::Portable, u"/src/build/app/", u"/src/build/app/", u"/src/build/app/", u"/src/build/app/"},
      {"installed under /usr", u"/usr/bin/", plain, false, false, true, InstallMode::Installed,
       u"/usr/share/kirimo/", u"/home/hana/.config/kirimo/", u"/home/hana/.local/share/kirimo/", u"/home/hana/"},
      {"installed, started by root who may write to bin: still per user", u"/usr/bin", {u"/root", u"", u""},
       true, false, true, InstallMode::Installed, u"/usr/share/kirimo/", u"/root/.config/kirimo/",
       u"/root/.local/share/kirimo/", u"/root/"},
      {"a read-only copy of the application directory", u"/media/cd/kirimo", plain, false, true, false,
       InstallMode::Installed, u"/media/cd/kirimo/", u"/home/hana/.config/kirimo/",
       u"/home/hana/.local/share/kirimo/", u"/home/hana/"},
      {"XDG directories given", u"/opt/k/bin", {u"/home/hana", u"/cfg", u"/data/"}, false, false, true,
       InstallMode::Installed, u"/opt/k/share/kirimo/", u"/cfg/kirimo/", u"/data/kirimo/", u"/home/hana/"},
      {"relative XDG values are ignored", u"/opt/k/bin", {u"/home/hana", u"cfg", u"./data"}, false, false, true,
       InstallMode::Installed, u"/opt/k/share/kirimo/", u"/home/hana/.config/kirimo/",
       u"/home/hana/.local/share/kirimo/", u"/home/hana/"},
      {"resources both beside and in share: the program's own directory wins", u"/w/app", plain, true, true, true,
       InstallMode::Portable, u"/w/app/", u"/w/app/", u"/w/app/", u"/w/app/"},
  };
  // Paths are compared as UTF-8 so that gtest can print a differing value readably.
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramPaths p = DecideProgramPaths(c.programDir, c.env, c.writable, c.hasResources, c.installedResources);
    EXPECT_EQ(p.mode, c.mode);
    EXPECT_EQ(ToUtf8(p.resourceDir), ToUtf8(c.resources));
    EXPECT_EQ(ToUtf8(p.settingsDir), ToUtf8(c.settings));
    EXPECT_EQ(ToUtf8(p.dictionaryDir), ToUtf8(c.dictionary));
    EXPECT_EQ(ToUtf8(p.documentDir), ToUtf8(c.documents));
  }
}

// Each test builds a throwaway installation under a temporary root named by process id and test
// name: usr/bin as the program directory, usr/share/kirimo with a help file and a dictionary, and
// home as the user's home.
class UserFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kirimo-paths-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "usr/bin");
    fs::create_directories(root_ / "usr/share/kirimo");
    Write(root_ / "usr/share/kirimo/KIRIMO.HLP", "help");
    Write(root_ / "usr/share/kirimo/YUBINDIC.DAT", std::string(4096, 'd'));
    // The installed dictionary is read-only for everyone, so a copy that kept these permissions
    // would fail the owner_write check in the first test.
    fs::permissions(root_ / "usr/share/kirimo/YUBINDIC.DAT", fs::perms::owner_read | fs::perms::group_read |
                                                               fs::perms::others_read);
    // Not writable, no resources beside it, resources installed: the Installed layout under
    // root_/home.
    paths_ = DecideProgramPaths(FromPath(root_ / "usr/bin"), {FromPath(root_ / "home"), u"", u""}, false, false, true);
  }
  void TearDown() override { fs::remove_all(root_); }

  static void Write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path root_;
  ProgramPaths paths_;
};

TEST_F(UserFilesTest, FirstStartMakesPrivateFoldersAndAWritableCopy) {
  // An empty result means success; on failure the result is a message, which must name the folder
  // that failed.
  ASSERT_EQ(ToUtf8(PrepareUserFiles(paths_, paths_.dictionaryDir)), "");
  const fs::path copy = ToPath(paths_.dictionaryDir + u"YUBINDIC.DAT");
  EXPECT_EQ(Read(copy), std::string(4096, 'd'));
  EXPECT_FALSE(fs::exists(ToPath(paths_.dictionaryDir + u"YUBINDIC.DAT.copy")));
  // The copy is rewritten at every shutdown: it must be the user's to write.
  EXPECT_NE(fs::status(copy).permissions() & fs::perms::owner_write, fs::perms::none);
  // Both created folders are owner-only, with no group or other bits.
  for (const auto& dir : {paths_.settingsDir, paths_.dictionaryDir}) {
    EXPECT_EQ(fs::status(ToPath(dir)).permissions() & fs::perms::all, fs::perms::owner_all) << ToUtf8(dir);
  }
  EXPECT_EQ(ToUtf8(DefaultDictionaryDir(paths_)), ToUtf8(paths_.dictionaryDir));
}

TEST_F(UserFilesTest, TheUsersOwnDictionaryIsNeverOverwritten) {
  // A later start finds the working file of the last run, or the stored one: both are theirs.
  for (const char* name : {"YUBINDIC.DAT", "YUBINDIC.MDB"}) {
    SCOPED_TRACE(name);
    fs::remove_all(ToPath(paths_.dictionaryDir));
    fs::create_directories(ToPath(paths_.dictionaryDir));
    Write(ToPath(paths_.dictionaryDir) / name, "mine");
    ASSERT_EQ(ToUtf8(PrepareUserFiles(paths_, paths_.dictionaryDir)), "");
    EXPECT_EQ(Read(ToPath(paths_.dictionaryDir) / name), "mine");
    EXPECT_EQ(fs::exists(ToPath(paths_.dictionaryDir + u"YUBINDIC.DAT")), std::string(name) == "YUBINDIC.DAT");
  }
}

TEST_F(UserFilesTest, ADictionaryKeptElsewhereIsNotCopiedAgain) {
  // The dictionary is said to be kept outside the per-user folder, so PrepareUserFiles copies
  // nothing into dictionaryDir.
  ASSERT_EQ(ToUtf8(PrepareUserFiles(paths_, FromPath(root_ / "elsewhere") + u"/")), "");
  EXPECT_FALSE(fs::exists(ToPath(paths_.dictionaryDir + u"YUBINDIC.DAT")));
  // Before any copy, the lookup of kirimo-cli reads the installed dictionary.
  EXPECT_EQ(ToUtf8(DefaultDictionaryDir(paths_)), ToUtf8(paths_.resourceDir));
}

TEST_F(UserFilesTest, AFolderThatCannotBeMadeIsNamed) {
  // A plain file at the home path makes the config folder under it impossible to create, and the
  // message must contain settingsDir.
  Write(root_ / "home", "a file where the home folder should be");
  const std::u16string failure = PrepareUserFiles(paths_, paths_.dictionaryDir);
  EXPECT_NE(failure.find(paths_.settingsDir), std::u16string::npos) << ToUtf8(failure);
}

TEST_F(UserFilesTest, PortableUseTouchesNothing) {
  // Writable with resources beside it gives the Portable layout, for which PrepareUserFiles
  // creates no folder, not even the program directory itself.
  ProgramPaths portable = DecideProgramPaths(FromPath(root_ / "app"), {FromPath(root_ / "home"), u"", u""}, true,
                                             true, false);
  EXPECT_EQ(ToUtf8(PrepareUserFiles(portable, portable.dictionaryDir)), "");
  EXPECT_FALSE(fs::exists(root_ / "home"));
  EXPECT_FALSE(fs::exists(root_ / "app"));
}

}  // namespace
}  // namespace kirimo
