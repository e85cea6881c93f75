// The third round of unlucky and hostile files: in-place writes of linked and read-only files,
// files that change while they are converted, files and links of other users in shared folders,
// settings and sources that are pipes, runs that are killed or starved, and names the system
// allows but that are long or not UTF-8.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/constants.h"
#include "app/settings_store.h"
#include "cli.h"
#include "conversion/conversion_log.h"
#include "dictionary/dictionary.h"
#include "ui/main/startup.h"
#include "dictionary_fixture.h"
#include "document/document_file.h"
#include "fake_ports.h"
#include "dictionary/source_file.h"
#include "text/file_output.h"
#include "text/text.h"

namespace kirimo {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

constexpr uid_t kNobody = 65534;

struct CliRun {
  int code;
  std::string out, err;
};

CliRun Cli(std::vector<std::string> args) {
  std::ostringstream out, err;
  std::istringstream in;
  CliContext context;
  context.in = &in;
  const int code = RunCli(args, out, err, context);
  return {code, out.str(), err.str()};
}

// The real kirimo-cli in a child process, with limits set in the child only. `status` is the
// raw wait status, so that a death by a signal shows.
struct ProcessRun {
  int status = -1;
  std::string err;
  bool Exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};
ProcessRun RunProgram(const std::vector<std::string>& args, int resource = -1, rlim_t limit = 0) {
  char errName[] = "/tmp/kirimo-stderr-XXXXXX";
  const int errFd = ::mkstemp(errName);
  ProcessRun run;
  const pid_t child = ::fork();
  if (child == 0) {
    if (resource >= 0) {
      rlimit r{limit, limit};
      ::setrlimit(resource, &r);
    }
    ::signal(SIGXFSZ, SIG_DFL);  // as a shell gives it
    ::dup2(errFd, STDERR_FILENO);
    const int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, STDOUT_FILENO);
    std::vector<char*> argv;
    std::string program = KIRIMO_CLI_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::waitpid(child, &run.status, 0);
  ::close(errFd);
  run.err = ReadBytes(errName);
  ::unlink(errName);
  return run;
}

// A settings file that asks for a log.
std::string LogSettings(const ScratchDir& dir) {
  const ProgramPaths paths = PortablePaths(dir.dir());
  Settings settings = DefaultSettings(paths, 0, 0);
  settings.writeLog = true;
  const fs::path file = dir.path() / "log.ini";
  WriteBytes(file, FormatSettingsFile(settings));
  return file.string();
}

const std::string kLine = ToCp932(u"山田,千代田区丸の内１\r\n");
const std::string kConvertedLine = ToCp932(u"山田,〒100-0005 千代田区丸の内１\r\n");

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool Root() { return ::geteuid() == 0; }

class SharedFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dictionary_ = new ScratchDir;
    const CliRun made = Cli({"build-dictionary", KIRIMO_SAMPLE_CSV, "--out", dictionary_->path().string(), "--index"});
    ASSERT_EQ(made.code, kExitOk) << made.err;
    ::chmod(dictionary_->path().c_str(), 0755);
  }
  static void TearDownTestSuite() {
    delete dictionary_;
    dictionary_ = nullptr;
  }
  static std::string Dic() { return dictionary_->path().string(); }

  std::string Input(const std::string& name, const std::string& bytes = kLine) {
    WriteBytes(work_.path() / name, bytes);
    return (work_.path() / name).string();
  }
  CliRun Convert(const std::string& input, const std::string& output, bool log = false) {
    std::vector<std::string> args = {"convert", input, "-o", output, "--dictionary", Dic()};
    if (log) {
      args.insert(args.end(), {"--settings", LogSettings(work_), "--dictionary", Dic()});
    }
    return Cli(args);
  }

  static ScratchDir* dictionary_;
  ScratchDir work_;
};
ScratchDir* SharedFiles::dictionary_ = nullptr;

// ---- data loss ------------------------------------------------------------------------------

TEST_F(SharedFiles, AHardLinkedFileConvertedInPlaceGetsTheWholeNewTextUnderItsName) {
  const std::string list = Input("a.csv");
  fs::create_hard_link(list, work_.path() / "backup.csv");
  const CliRun run = Convert(list, list);
  ASSERT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(ReadBytes(list), kConvertedLine);
  // The other name keeps the old text whole and the user hears why.
  EXPECT_EQ(ReadBytes(work_.path() / "backup.csv"), kLine);
  EXPECT_EQ(fs::hard_link_count(list), 1u);
  EXPECT_NE(run.err.find("hard link"), std::string::npos) << run.err;

}

TEST_F(SharedFiles, AUtf8ListWithAStrayByteStaysUtf8AndKeepsThatByte) {
  // One byte of another encoding among UTF-8 lines, as a bad copy and paste leaves it.
  const std::string lines = "名前,住所\r\n山田,千代田区丸の内１\r\n佐藤,大阪市北区\x93\x8C梅田\r\n鈴木,札幌市\r\n";
  ASSERT_EQ(DetectFormat(lines).encoding, DocumentEncoding::Utf8);
  std::vector<LineEndAt> ends;
  const DocumentFormat format = DetectFormat(lines);
  const std::u16string text = DecodeDocument(lines, format, ends);
  EXPECT_NE(text.find(u"大阪市北区"), std::u16string::npos);
  EXPECT_EQ(EncodeDocument(text, format, ends).bytes, lines);  // byte for byte, no BOM added
  // An edit elsewhere leaves the bad bytes and every other line as they were.
  std::u16string edited = text;
  edited.insert(edited.find(u"鈴木"), u"田中,京都市\r\n");
  const EncodedDocument saved = EncodeDocument(edited, format, ends);
  EXPECT_EQ(saved.unmappable, -1);
  EXPECT_EQ(saved.bytes, "名前,住所\r\n山田,千代田区丸の内１\r\n佐藤,大阪市北区\x93\x8C梅田\r\n田中,京都市\r\n鈴木,札幌市\r\n");
  // kirimo-cli now reads the addresses too, and still keeps the stray bytes.
  const std::string path = Input("utf8.csv", lines);
  const CliRun run = Cli({"convert", path, "--dictionary", Dic()});
  ASSERT_EQ(run.code, kExitOk) << run.err;
  EXPECT_NE(run.out.find("山田,〒100-0005 千代田区丸の内１"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("大阪市北区\x93\x8C梅田"), std::string::npos);

  // Code page 932 lists, with their few byte pairs that happen to read as UTF-8, stay code
  // page 932: real lines of Japan Post's file and of office addresses.
  for (const std::u16string& cp932 : {std::u16string(u"北海道,札幌市中央区,旭ケ丘\r\n"),
                                      std::u16string(u"ｻｯﾎﾟﾛｼ,東京都千代田区丸の内一丁目\r\n"),
                                      std::u16string(u"株式会社　日本郵便,〒100-8798\r\n")})
    EXPECT_EQ(DetectFormat(ToCp932(cp932)).encoding, DocumentEncoding::Cp932) << ToUtf8(cp932);
}

TEST_F(SharedFiles, ALineAddedWhileTheListIsConvertedIntoItselfIsNeverLost) {
  std::string many;
  for (int i = 0; i < 40000; ++i) many += kLine;
  const std::string list = Input("many.csv", many);
  const std::string added = "added,line\r\n";
  CliRun run;
  std::thread converter([&] { run = Convert(list, list); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  {
    std::ofstream append(list, std::ios::binary | std::ios::app);
    append << added;
  }
  converter.join();
  const std::string now = ReadBytes(list);
  // Appended before the list was read, it is converted with it; after, the run refuses.
  EXPECT_TRUE(now.ends_with(added)) << "the appended line is gone";
  if (run.code != kExitOk) EXPECT_NE(run.err.find("changed"), std::string::npos) << run.err;

  // The same, without a race: the output refuses a file that is not as it was read.
  const std::string other = Input("other.csv", "old\r\n");
  const FileStamp stamp = StampOfFile(other);
  FileOutput output;
  output.ExpectUnchanged(stamp);
  std::string reason;
  ASSERT_TRUE(output.Open(other, reason)) << reason;
  output.Write("new\r\n");
  {
    std::ofstream append(other, std::ios::binary | std::ios::app);
    append << added;
  }
  EXPECT_FALSE(output.Commit(reason));
  EXPECT_EQ(ReadBytes(other), "old\r\n" + added);
}

// ---- files of other users -------------------------------------------------------------------

TEST_F(SharedFiles, AnotherUsersLinkInAStickySharedFolderIsNotFollowed) {
  if (!Root()) GTEST_SKIP() << "a link owned by another user needs root to make";
  ScratchDir shared;
  ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
  const fs::path secret = work_.path() / "shadow";
  WriteBytes(secret, "root only");
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
  const fs::path link = shared.path() / "out.csv";
  fs::create_symlink(secret, link);
  ASSERT_EQ(::lchown(link.c_str(), kNobody, kNobody), 0);
  const CliRun run = Convert(Input("in.csv"), link.string());
  EXPECT_EQ(run.code, kExitBadInput);
  EXPECT_NE(run.err.find("symbolic link"), std::string::npos) << run.err;
  EXPECT_EQ(ReadBytes(secret), "root only");
  // The caller's own link, or the folder owner's, is still written through.
  ASSERT_EQ(::lchown(link.c_str(), 0, 0), 0);
  EXPECT_EQ(Convert(Input("in.csv"), link.string()).code, kExitOk);
  EXPECT_EQ(ReadBytes(secret), kConvertedLine);
}

// A POSIX access ACL as the kernel stores it: the owner rw, user `shut` nothing, the group r,
// mask r, others r.
std::string AclDenying(uid_t shut) {
  std::string value;
  auto put16 = [&](unsigned v) { value += static_cast<char>(v & 0xFF), value += static_cast<char>(v >> 8); };
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) value += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put32(2);  // version
  const struct {
    unsigned tag, perm;
    std::uint32_t id;
  } entries[] = {{0x01, 6, 0xFFFFFFFF}, {0x02, 0, shut}, {0x04, 4, 0xFFFFFFFF}, {0x10, 4, 0xFFFFFFFF}, {0x20, 4, 0xFFFFFFFF}};
  for (const auto& e : entries) put16(e.tag), put16(e.perm), put32(e.id);
  return value;
}

std::string Attribute(const fs::path& file, const char* name) {
  char buffer[512];
  const ssize_t n = ::getxattr(file.c_str(), name, buffer, sizeof buffer);
  return n < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
}

TEST_F(SharedFiles, AReplacedFileKeepsItsAclAndExtendedAttributes) {
  const std::string list = Input("list.csv");
  const std::string acl = AclDenying(kNobody);
  if (::setxattr(list.c_str(), "user.kirimo.note", "kept", 4, 0) != 0 ||
      ::setxattr(list.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "this file system keeps no ACLs or user attributes: " << std::strerror(errno);
  const CliRun run = Convert(list, list);
  ASSERT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(ReadBytes(list), kConvertedLine);
  EXPECT_EQ(Attribute(list, "user.kirimo.note"), "kept");
  EXPECT_EQ(Attribute(list, "system.posix_acl_access"), acl);
}

TEST_F(SharedFiles, TheLogIsNoMoreOpenThanTheListAndNeverAnotherUsers) {
  const std::string list = Input("private.csv");
  ASSERT_EQ(::chmod(list.c_str(), 0600), 0);
  const mode_t mask = ::umask(0);  // the log's mode must come from the list, not from a umask
  const CliRun run = Convert(list, (work_.path() / "out.csv").string(), true);
  ::umask(mask);
  ASSERT_EQ(run.code, kExitOk) << run.err;
  struct stat st {};
  ASSERT_EQ(::stat((work_.path() / "private.LOG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u) << std::oct << (st.st_mode & 0777);

  if (!Root()) GTEST_SKIP() << "a log of another user needs root to make";
  // Another user's file at the log's name in a shared folder: left alone, and the run fails.
  const fs::path theirs = work_.path() / "theirs.LOG";
  WriteBytes(theirs, "their log");
  ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
  const CliRun refused = Convert(Input("theirs.csv"), (work_.path() / "out2.csv").string(), true);
  EXPECT_EQ(refused.code, kExitBadInput);
  EXPECT_NE(refused.err.find("another user"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadBytes(theirs), "their log");
  ASSERT_EQ(::stat(theirs.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
}

TEST_F(SharedFiles, TheDictionaryFolderLockCanBeHeldOnlyByTheFoldersOwner) {
  ScratchDir folder;
  fs::copy_file(dictionary_->path() / "YUBINDIC.DAT", folder.path() / "YUBINDIC.DAT");
  ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
  // Anyone who can read the folder can lock the folder itself: that no longer keeps its owner out.
  const int reader = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(reader, LOCK_EX | LOCK_NB), 0);
  FolderLock lock;
  std::u16string holder;
  EXPECT_TRUE(lock.Take(folder.dir(), holder)) << ToUtf8(holder);
  ::close(reader);
  struct stat st {};
  ASSERT_EQ(::stat((folder.path() / ".kirimo-folder.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Held by the owner's program: a second one is refused and told who holds it, while a use that
  // only reads the dictionary (kirimo-cli) goes ahead.
  FolderLock second;
  EXPECT_FALSE(second.Take(folder.dir(), holder));
  EXPECT_NE(ToUtf8(holder).find(std::to_string(::getpid())), std::string::npos) << ToUtf8(holder);
  // Let go, the folder is as it was found.
  lock.Release();
  EXPECT_FALSE(fs::exists(folder.path() / ".kirimo-folder.lock"));

  if (!Root()) GTEST_SKIP() << "another user's attempt needs root to make";
  // Another user, who can read the folder, cannot open the lock file at all, let alone hold it.
  ASSERT_TRUE(lock.Take(folder.dir(), holder));
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    const int fd = ::open((folder.path() / ".kirimo-folder.lock").c_str(), O_RDONLY);
    ::_exit(fd < 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  lock.Release();
  // A lock file planted by someone else is replaced by the owner, not obeyed.
  WriteBytes(folder.path() / ".kirimo-folder.lock", "");
  ASSERT_EQ(::chown((folder.path() / ".kirimo-folder.lock").c_str(), kNobody, kNobody), 0);
  const int planted = ::open((folder.path() / ".kirimo-folder.lock").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(planted, LOCK_EX | LOCK_NB), 0);
  EXPECT_TRUE(lock.Take(folder.dir(), holder)) << ToUtf8(holder);
  ::close(planted);
}

// ---- silent wrong -----------------------------------------------------------------------------

TEST_F(SharedFiles, AReadOnlyListIsNotReplaced) {
  const std::string list = Input("readonly.csv");
  ASSERT_EQ(::chmod(list.c_str(), 0444), 0);
  const CliRun run = Convert(list, list);
  EXPECT_EQ(run.code, kExitBadInput);
  EXPECT_NE(run.err.find("read-only"), std::string::npos) << run.err;
  EXPECT_EQ(ReadBytes(list), kLine);
  struct stat st {};
  ASSERT_EQ(::stat(list.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(SharedFiles, ARunThatWritesNothingLeavesTheOldLogAndAMissingLogFails) {
  const std::string list = Input("list.csv");
  WriteBytes(work_.path() / "list.LOG", "the last run's log");
  fs::create_directory(work_.path() / "somedir");
  const CliRun refused = Convert(list, (work_.path() / "somedir").string(), true);
  EXPECT_EQ(refused.code, kExitBadInput);
  EXPECT_EQ(ReadBytes(work_.path() / "list.LOG"), "the last run's log");

  // A log that cannot be made at all (a folder at its name) is a failure, not only a warning.
  const std::string other = Input("other.csv");
  fs::create_directory(work_.path() / "other.LOG");
  const CliRun noLog = Convert(other, (work_.path() / "other.out.csv").string(), true);
  EXPECT_EQ(noLog.code, kExitBadInput);
  EXPECT_NE(noLog.err.find("other.LOG"), std::string::npos) << noLog.err;
  EXPECT_EQ(ReadBytes(work_.path() / "other.out.csv"), kConvertedLine);  // the document is still written
}

// ---- hangs and crashes --------------------------------------------------------------------------

// Runs `work` in a child that is killed after `seconds`: true when it finished in time.
template <typename Work>
bool FinishesWithin(int seconds, Work work) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(static_cast<unsigned>(seconds));
    work();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(SharedFiles, PipesWhereFilesBelongAreRefusedWithoutWaiting) {
  ScratchDir app;
  const ProgramPaths paths = PortablePaths(app.dir());
  ASSERT_EQ(::mkfifo((app.path() / "KIRIMO.INI").c_str(), 0600), 0);
  EXPECT_TRUE(FinishesWithin(5, [&] {
    Settings settings;
    testing::FakeUserPort port;
    ReadSettings(settings, paths, port, port, 6000, 8600);
    std::string reason;
    if (WriteSettings(settings, paths, &reason)) ::_exit(1);  // a pipe is not a settings file
  }));
  EXPECT_TRUE(fs::is_fifo(app.path() / "KIRIMO.INI"));

  // Japan Post's file for 辞書更新 and a document for the window: refused at once.
  const fs::path fifo = work_.path() / "ken_all.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_TRUE(FinishesWithin(5, [&] {
    const SourceBytes source = ReadSourceFile(fifo.string(), true);
    if (source.error.find("not a regular file") == std::string::npos) ::_exit(1);
    std::string reason;
    if (WriteFileReplacing(FromPath(fifo), "x", reason)) ::_exit(1);
  }));
}

TEST_F(SharedFiles, AFileSizeLimitEndsTheRunCleanly) {
  std::string many;
  for (int i = 0; i < 2000; ++i) many += kLine;
  const std::string list = Input("list.csv", many);
  const ProcessRun run = RunProgram({"convert", list, "-o", list, "--dictionary", Dic()}, RLIMIT_FSIZE, 20000);
  EXPECT_TRUE(run.Exited(1)) << "status " << run.status << ": " << run.err;
  EXPECT_NE(run.err.find("cannot be written"), std::string::npos) << run.err;
  EXPECT_EQ(ReadBytes(list), many);
  EXPECT_EQ(Names(work_.path()), std::vector<std::string>{"list.csv"});
}

TEST_F(SharedFiles, RunningOutOfMemoryEndsWithAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit and AddressSanitizer's shadow memory do not mix";
#endif
  // The smallest address space in which a one-line list converts, found by trying...
  const std::string tiny = Input("tiny.csv");
  rlim_t enough = 0;
  for (rlim_t limit = rlim_t{48} << 20; limit <= (rlim_t{1} << 30) && enough == 0; limit += rlim_t{16} << 20) {
    WriteBytes(tiny, kLine);
    if (RunProgram({"convert", tiny, "-o", tiny, "--dictionary", Dic()}, RLIMIT_AS, limit).Exited(0)) enough = limit;
  }
  ASSERT_NE(enough, 0u) << "kirimo-cli did not run in 1 GB";
  fs::remove(tiny);
  fs::remove(work_.path() / "tiny.LOG");
  // ...and a run that needs far more than the 16 MB it is given beyond that: a large list is
  // read in pieces, but one written to standard output is held whole.
  std::string block;
  for (int i = 0; i < 1000; ++i) block += kLine;
  std::string many;
  while (many.size() < (std::size_t{24} << 20)) many += block;
  const std::string list = Input("huge.csv", many);
  const ProcessRun run = RunProgram({"convert", list, "--dictionary", Dic()}, RLIMIT_AS, enough + (rlim_t{16} << 20));
  EXPECT_TRUE(run.Exited(1)) << "status " << run.status << ": " << run.err;
  EXPECT_NE(run.err.find("out of memory"), std::string::npos) << run.err;
  EXPECT_TRUE(ReadBytes(list) == many) << "the list changed";
  EXPECT_EQ(Names(work_.path()), std::vector<std::string>{"huge.csv"});
}

// ---- leftovers and names -------------------------------------------------------------------------

TEST_F(SharedFiles, KilledRunsLeftoversAreRemovedByTheNextRun) {
  const std::string list = Input("a.csv");
  const std::string old = "." + std::string("a.csv") + ".0123456789abcdef.tmp";  // an earlier version's name
  for (const std::string& name : {std::string(".kirimo-0123456789abcdef.tmp"), old, std::string(".kirimo-notours.tmp"),
                                  std::string(".b.csv.0123456789abcdef.tmp")})
    WriteBytes(work_.path() / name, std::string(1000, 'x'));
  // One still in use by a live run: locked, and so left alone.
  WriteBytes(work_.path() / ".kirimo-fedcba9876543210.tmp", "busy");
  const int busy = ::open((work_.path() / ".kirimo-fedcba9876543210.tmp").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(busy, LOCK_EX), 0);
  ASSERT_EQ(Convert(list, list).code, kExitOk);
  ::close(busy);
  EXPECT_EQ(Names(work_.path()), (std::vector<std::string>{".b.csv.0123456789abcdef.tmp", ".kirimo-fedcba9876543210.tmp",
                                                           ".kirimo-notours.tmp", "a.LOG", "a.csv"}));

  // In the dictionary folder, the program that takes its lock removes the temporary files and
  // the half-built dictionaries of killed runs.
  ScratchDir app;
  fs::copy_file(dictionary_->path() / "YUBINDIC.DAT", app.path() / "YUBINDIC.DAT");
  WriteBytes(app.path() / ".YUBINDIC.DAT.0123456789abcdef.tmp", std::string(1000, 'x'));
  WriteBytes(app.path() / ".kirimo-0123456789abcdef.tmp", std::string(1000, 'x'));
  fs::create_directory(app.path() / ".YUBINDIC-update-Ab3dE9");
  WriteBytes(app.path() / ".YUBINDIC-update-Ab3dE9" / "YUBINDIC.MDB", std::string(1000, 'x'));
  fs::create_directory(app.path() / ".YUBINDIC-build-Zz9yY8");
  const ProgramPaths paths = PortablePaths(app.dir());
  Settings settings;
  testing::FakeUserPort port;
  Dictionary dictionary;
  ASSERT_EQ(StartUp(settings, paths, port, dictionary, 400, 573), StartUpVerdict::ShowMainWindow);
  ShutDown(settings, paths, dictionary);
  for (const std::string& name : Names(app.path())) {
    EXPECT_TRUE(name == "YUBINDIC.DAT" || name == "KIRIMO.INI") << name;
  }
}

TEST_F(SharedFiles, AFolderNameCodePage932CannotHoldReadsBackExactly) {
  ScratchDir app;
  const ProgramPaths paths = PortablePaths(app.dir());
  Settings settings = DefaultSettings(paths, 6000, 8600);
  for (const std::u16string& dir : {std::u16string(u"/home/user/café/"), std::u16string(u"/data/住所〜2024/"),
                                    FromPath("/tmp/list\xff\xfe/")}) {
    settings.dictionaryDir = dir;
    ASSERT_TRUE(WriteSettings(settings, paths));
    Settings read;
    testing::FakeUserPort port;
    ReadSettings(read, paths, port, port, 6000, 8600);
    EXPECT_EQ(read.dictionaryDir, dir) << ToUtf8(dir);
    EXPECT_TRUE(port.messages.empty());
  }
  // A name code page 932 holds is still written as before, and such a file still reads.
  settings.dictionaryDir = u"/home/user/辞書/";
  ASSERT_TRUE(WriteSettings(settings, paths));
  const std::string bytes = ReadBytes(app.path() / "KIRIMO.INI");
  EXPECT_NE(bytes.find(ToCp932(u"\"/home/user/辞書/\"")), std::string::npos);
  EXPECT_FALSE(bytes.starts_with("\xEF\xBB\xBF"));
  Settings read;
  testing::FakeUserPort port;
  ReadSettings(read, paths, port, port, 6000, 8600);
  EXPECT_EQ(read.dictionaryDir, u"/home/user/辞書/");
}

TEST_F(SharedFiles, LongNamesAndNamesThatAreNotUtf8AreConvertedInPlace) {
  // 78 kanji and ".csv": 238 bytes, well within the 255 a name may have.
  std::u16string kanji;
  for (int i = 0; i < 78; ++i) kanji += u'名';
  const std::string longName = ToUtf8(kanji) + ".csv";
  ASSERT_EQ(longName.size(), 238u);
  const std::string list = Input(longName);
  const CliRun run = Convert(list, list);
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(ReadBytes(list), kConvertedLine);

  // A name in another encoding is the system's bytes, whatever they read as: the document opens
  // and its log gets the same bytes in its name.
  const std::string odd = (work_.path() / "list\x96\xbc.csv").string();  // 名 in code page 932
  WriteBytes(odd, kLine);
  const std::u16string asText = FromPath(odd);
  EXPECT_EQ(ToPath(asText).string(), odd);
  EXPECT_EQ(ReadDocumentFile(asText).status, ReadStatus::Ok);
  const CliRun logged = Convert(odd, (work_.path() / "out.csv").string(), true);
  EXPECT_EQ(logged.code, kExitOk) << logged.err;
  EXPECT_TRUE(fs::exists(work_.path() / "list\x96\xbc.LOG"));
  EXPECT_NE(ReadBytes(work_.path() / "list\x96\xbc.LOG").find("list\x96\xbc.csv"), std::string::npos);
}

}  // namespace
}  // namespace kirimo
