// What kirimo-cli and the start-up do with files an unlucky or a hostile user puts in their
// way: outputs of every kind, logs at strange names, dictionaries shared or broken, and inputs
// that never end or claim more than they hold.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/constants.h"
#include "app/settings_store.h"
#include "cli.h"
#include "dictionary/dictionary.h"
#include "ui/main/startup.h"
#include "dictionary_fixture.h"
#include "dictionary/source_file.h"
#include "text/file_output.h"
#include "text/text.h"
#include "fake_ports.h"

namespace kirimo {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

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

// A settings file that asks for a log.
std::string LogSettings(const ScratchDir& dir) {
  const ProgramPaths paths = PortablePaths(dir.dir());
  Settings settings = DefaultSettings(paths, 0, 0);
  settings.writeLog = true;
  const fs::path file = dir.path() / "log.ini";
  WriteBytes(file, FormatSettingsFile(settings));
  return file.string();
}

const std::string kDocument = ToCp932(u"山田,千代田区丸の内１\r\n");

class HostileFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dictionary_ = new ScratchDir;
    const CliRun made = Cli({"build-dictionary", KIRIMO_SAMPLE_CSV, "--out", dictionary_->path().string(), "--index"});
    ASSERT_EQ(made.code, kExitOk) << made.err;
  }
  static void TearDownTestSuite() {
    delete dictionary_;
    dictionary_ = nullptr;
  }
  static std::string Dic() { return dictionary_->path().string(); }

  std::string Input(const std::string& name, const std::string& bytes = kDocument) {
    WriteBytes(work_.path() / name, bytes);
    return (work_.path() / name).string();
  }
  CliRun Convert(const std::string& input, const std::string& output, bool log = false) {
    std::vector<std::string> args = {"convert", input, "-o", output, "--dictionary", Dic()};
    if (log) {
      args.push_back("--settings");
      args.push_back(LogSettings(work_));
      args.push_back("--dictionary");
      args.push_back(Dic());
    }
    return Cli(args);
  }

  static ScratchDir* dictionary_;
  ScratchDir work_;
};
ScratchDir* HostileFiles::dictionary_ = nullptr;

// ---- outputs ----------------------------------------------------------------------------

TEST_F(HostileFiles, OutputsOfOtherKindsAreWrittenToAndNeverReplaced) {
  const std::string input = Input("in.csv");
  const CliRun reference = Cli({"convert", input, "--dictionary", Dic()});
  ASSERT_EQ(reference.code, kExitOk) << reference.err;
  const std::string converted = reference.out;

  // A FIFO: its reader gets the document, and it stays a FIFO.
  const fs::path fifo = work_.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string read;
  std::thread reader([&] { read = ReadBytes(fifo); });
  const CliRun toFifo = Convert(input, fifo.string());
  reader.join();
  EXPECT_EQ(toFifo.code, kExitOk) << toFifo.err;
  EXPECT_EQ(read, converted);
  EXPECT_TRUE(fs::is_fifo(fifo));

  // A device node in a temporary folder (the null device): written to, still a device.
  const fs::path null = work_.path() / "null";
  if (::mknod(null.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
    const CliRun toDevice = Convert(input, null.string());
    EXPECT_EQ(toDevice.code, kExitOk) << toDevice.err;
    EXPECT_TRUE(fs::is_character_file(null));
  } else {
    std::cout << "device node case skipped: making a device node needs root\n";
  }

  // A dangling link: the file it names is made, the link stays a link.
  const fs::path link = work_.path() / "link.csv";
  fs::create_symlink(work_.path() / "made.csv", link);
  EXPECT_EQ(Convert(input, link.string()).code, kExitOk);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadBytes(work_.path() / "made.csv"), converted);

  // A file with a second hard link: the name written gets the new text as a file of its own,
  // the other name keeps the old text (never a mixture of the two).
  const fs::path first = work_.path() / "first.csv";
  WriteBytes(first, "old");
  fs::create_hard_link(first, work_.path() / "second.csv");
  EXPECT_EQ(Convert(input, first.string()).code, kExitOk);
  EXPECT_EQ(ReadBytes(first), converted);
  EXPECT_EQ(ReadBytes(work_.path() / "second.csv"), "old");
  EXPECT_EQ(fs::hard_link_count(first), 1u);

  // A directory in the way is refused and stays.
  fs::create_directory(work_.path() / "dir.csv");
  EXPECT_EQ(Convert(input, (work_.path() / "dir.csv").string()).code, kExitBadInput);
  EXPECT_TRUE(fs::is_directory(work_.path() / "dir.csv"));

  // Nothing but what was asked for is left in the folder.
  for (const auto& e : fs::directory_iterator(work_.path()))
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

TEST_F(HostileFiles, ARewrittenFileKeepsItsOwnerAndMode) {
  const std::string input = Input("in.csv");
  const fs::path theirs = work_.path() / "theirs.csv";
  WriteBytes(theirs, "their list");
  ASSERT_EQ(::chmod(theirs.c_str(), 0640), 0);
  const bool root = ::geteuid() == 0;
  // As root: another user's file, as in "convert mine.csv -o mine.csv" run with sudo.
  if (root) {
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(Convert(input, theirs.string()).code, kExitOk);
  struct stat st {};
  ASSERT_EQ(::stat(theirs.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  } else {
    std::cout << "other owner case skipped: giving a file to another user needs root\n";
  }
}

TEST_F(HostileFiles, AFailedWriteLeavesTheOldFileWholeAndNoTemporaryFile) {
  const fs::path target = work_.path() / "list.csv";
  WriteBytes(target, std::string(3000, 'o'));
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string reason;
  const bool ok = WriteFileSafely(target, std::string(5000, 'n'), reason);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(ReadBytes(target), std::string(3000, 'o'));
  EXPECT_EQ(std::distance(fs::directory_iterator(work_.path()), fs::directory_iterator()), 1);
}

// ---- fidelity --------------------------------------------------------------------------

TEST_F(HostileFiles, LinesAreWrittenBackByteForByteExceptWhatTheConversionInserts) {
  // Mixed line ends, a line break inside a quoted cell of a CR LF file, and code page 932's
  // duplicate codes (NEC and IBM forms of one character), on lines with and without a code.
  const std::string address = ToCp932(u"千代田区丸の内１");
  const std::string lines[] = {
      "\xED\x40," + ToCp932(u"山田") + "\r\n",
      "\"a\nb\",\x87\x90\n",
      "\xFA\x54,\xEE\xF9\r",
      "\x87\x9A,",
      "\r\n\xFA\x5C\xED\x40\r\n",
  };
  std::string input;
  for (const std::string& line : lines) input += line;
  input.insert(input.find("\x87\x9A,") + 3, address);
  const std::string path = Input("mixed.csv", input);
  const CliRun run = Cli({"convert", path, "--dictionary", Dic()});
  ASSERT_EQ(run.code, kExitOk) << run.err;
  std::string expected = input;
  expected.insert(expected.find(address), "\x81\xA7" "100-0005 ");
  EXPECT_EQ(run.out, expected);
  EXPECT_NE(run.err.find("1 codes inserted"), std::string::npos) << run.err;
}

TEST_F(HostileFiles, ALargeDocumentWrittenInPiecesIsTheSameAsWrittenWhole) {
  // A file is written as the lines come, standard output only at the end: both must give the
  // same bytes, whatever line, line end or half of a character falls where a piece ends.
  const std::string address = ToCp932(u"千代田区丸の内１");
  const std::string block = "\xED\x40,\"a\nb\"\r\x87\x9A," + address + "\r\n\xFA\x5C\x82\n\r\r\n";
  std::string input;
  while (input.size() < (std::size_t{3} << 20)) input += block;
  input += "\x82";
  const std::string path = Input("large.csv", input);
  const std::string output = (work_.path() / "large.out.csv").string();
  const CliRun toFile = Convert(path, output);
  ASSERT_EQ(toFile.code, kExitOk) << toFile.err;
  const CliRun toStdout = Cli({"convert", path, "--dictionary", Dic()});
  ASSERT_EQ(toStdout.code, kExitOk) << toStdout.err;
  const std::string written = ReadBytes(output);
  EXPECT_EQ(written, toStdout.out);
  std::string expected;
  for (std::size_t at = 0; at + block.size() <= input.size(); at += block.size()) {
    std::string converted = block;
    converted.insert(converted.find(address), "\x81\xA7" "100-0005 ");
    expected += converted;
  }
  expected += "\x82";
  EXPECT_TRUE(written == expected) << "the written document differs from the input with its codes";
}

// ---- the log ----------------------------------------------------------------------------

TEST_F(HostileFiles, TheLogNeverLandsOnAnotherFile) {
  // Named without only its last extension: list.2024.csv leaves list.LOG alone.
  const std::string input = Input("list.2024.csv");
  WriteBytes(work_.path() / "list.LOG", "unrelated");
  const CliRun dotted = Convert(input, (work_.path() / "out.csv").string(), true);
  EXPECT_EQ(dotted.code, kExitOk) << dotted.err;
  EXPECT_EQ(ReadBytes(work_.path() / "list.LOG"), "unrelated");
  EXPECT_TRUE(fs::exists(work_.path() / "list.2024.LOG"));

  // A link at the log's name is not followed; the run goes on, says so, and fails for the log.
  const std::string other = Input("victim.csv");
  WriteBytes(work_.path() / "elsewhere", "keep");
  fs::create_symlink(work_.path() / "elsewhere", work_.path() / "victim.LOG");
  const CliRun linked = Convert(other, (work_.path() / "out2.csv").string(), true);
  EXPECT_EQ(linked.code, kExitBadInput) << linked.err;
  EXPECT_TRUE(fs::exists(work_.path() / "out2.csv"));
  EXPECT_NE(linked.err.find("victim.LOG"), std::string::npos) << linked.err;
  EXPECT_EQ(ReadBytes(work_.path() / "elsewhere"), "keep");
  EXPECT_TRUE(fs::is_symlink(work_.path() / "victim.LOG"));

  // A document that is not a plain file gets no log beside it.
  const fs::path fifo = work_.path() / "feed";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { WriteBytes(fifo, kDocument); });
  const CliRun piped = Convert(fifo.string(), (work_.path() / "out3.csv").string(), true);
  writer.join();
  EXPECT_EQ(piped.code, kExitOk) << piped.err;
  EXPECT_FALSE(fs::exists(work_.path() / "feed.LOG"));
}

TEST_F(HostileFiles, ALogCutShortByAFullDiskIsReportedOnce) {
  std::string many;
  for (int i = 0; i < 300; ++i) many += kDocument;
  const std::string input = Input("big.csv", many);
  const std::string settings = LogSettings(work_);
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 2000;  // the log grows past this; the converted text goes to standard output
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const CliRun run = Cli({"convert", input, "--settings", settings, "--dictionary", Dic()});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(run.code, kExitBadInput);
  EXPECT_NE(run.err.find("incomplete"), std::string::npos) << run.err;
  std::size_t reports = 0;
  for (std::size_t p = run.err.find("変換ログを最後まで書き込めませんでした"); p != std::string::npos;
       p = run.err.find("変換ログを最後まで書き込めませんでした", p + 1))
    ++reports;
  EXPECT_EQ(reports, 1u) << run.err;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 300);  // the conversion went on
}

// ---- dictionaries -----------------------------------------------------------------------

TEST_F(HostileFiles, AnUnusableWorkingFileNeverCostsTheStoredDictionary) {
  const std::string stored = ReadBytes(dictionary_->path() / "YUBINDIC.DAT");
  for (const std::string& junk : {std::string(), std::string(4096, 'j')}) {
    ScratchDir app;
    WriteBytes(app.path() / "YUBINDIC.DAT", stored);
    WriteBytes(app.path() / "YUBINDIC.MDB", junk);
    const ProgramPaths paths = PortablePaths(app.dir());
    Settings settings;
    testing::FakeUserPort port;
    Dictionary dictionary;
    EXPECT_EQ(StartUp(settings, paths, port, dictionary, 400, 573), StartUpVerdict::ShowMainWindow);
    ShutDown(settings, paths, dictionary);
    EXPECT_EQ(ReadBytes(app.path() / "YUBINDIC.DAT"), stored);
    EXPECT_FALSE(fs::exists(app.path() / "YUBINDIC.MDB"));
  }
}

TEST_F(HostileFiles, OneDictionaryFolderServesOneProgramAtATime) {
  ScratchDir shared;
  fs::copy_file(dictionary_->path() / "YUBINDIC.DAT", shared.path() / "YUBINDIC.DAT");
  const std::string stored = ReadBytes(shared.path() / "YUBINDIC.DAT");
  // Two application directories whose settings name the same dictionary folder.
  ScratchDir appA, appB;
  auto start = [&](const ScratchDir& app, ProgramPaths& paths, Settings& settings, testing::FakeUserPort& port, Dictionary& d) {
    paths = PortablePaths(app.dir());
    settings = DefaultSettings(paths, 6000, 8600);
    settings.dictionaryDir = shared.dir();
    EXPECT_TRUE(WriteSettings(settings, paths));
    return StartUp(settings, paths, port, d, 400, 573);
  };
  ProgramPaths pathsA, pathsB;
  Settings settingsA, settingsB;
  testing::FakeUserPort portA, portB;
  Dictionary a, b;
  ASSERT_EQ(start(appA, pathsA, settingsA, portA, a), StartUpVerdict::ShowMainWindow);
  EXPECT_NE(start(appB, pathsB, settingsB, portB, b), StartUpVerdict::ShowMainWindow);
  ASSERT_FALSE(portB.messages.empty());
  EXPECT_NE(ToUtf8(portB.messages.back()).find("使用中"), std::string::npos) << ToUtf8(portB.messages.back());
  ShutDown(settingsB, pathsB, b);  // the refused one touches nothing of the folder

  // The builder refuses too, naming the holder, and exits with a failure.
  const CliRun build = Cli({"build-dictionary", KIRIMO_SAMPLE_CSV, "--out", shared.path().string()});
  EXPECT_EQ(build.code, kExitBadInput);
  EXPECT_NE(build.err.find("プロセス " + std::to_string(::getpid())), std::string::npos) << build.err;

  ShutDown(settingsA, pathsA, a);
  EXPECT_EQ(ReadBytes(shared.path() / "YUBINDIC.DAT"), stored);
  EXPECT_FALSE(fs::exists(shared.path() / "YUBINDIC.MDB"));
  // Free again: the builder goes ahead.
  EXPECT_EQ(Cli({"build-dictionary", KIRIMO_SAMPLE_CSV, "--out", shared.path().string()}).code, kExitOk);
}

TEST_F(HostileFiles, ASettingsFileThatCannotBeWrittenIsReportedAtExit) {
  ScratchDir app;
  const ProgramPaths paths = PortablePaths(app.dir());
  WriteBytes(app.path() / "KIRIMO.INI", "old contents\r\n");
  Settings settings = DefaultSettings(paths, 6000, 8600);
  Dictionary dictionary;  // never opened: nothing to store away
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 100;  // a full disk, even for root
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::u16string message = ShutDown(settings, paths, dictionary);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_NE(message.find(u"設定を保存できませんでした"), std::u16string::npos);
  EXPECT_NE(message.find(app.dir() + u"KIRIMO.INI"), std::u16string::npos);
  EXPECT_EQ(ReadBytes(app.path() / "KIRIMO.INI"), "old contents\r\n");
  EXPECT_EQ(ShutDown(settings, paths, dictionary), u"");  // nothing to say once it works
}

// ---- inputs without end or with false sizes ---------------------------------------------

TEST_F(HostileFiles, EndlessInputsAreRefusedAtOnce) {
  if (!fs::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero here";
  const CliRun convert = Cli({"convert", "/dev/zero", "--dictionary", Dic()});
  EXPECT_EQ(convert.code, kExitBadInput);
  EXPECT_NE(convert.err.find("binary"), std::string::npos) << convert.err;
  const CliRun lookup = Cli({"lookup", "/dev/zero", "--dictionary", Dic()});
  EXPECT_EQ(lookup.code, kExitBadInput);
  const SourceBytes source = ReadSourceFile("/dev/zero");
  EXPECT_NE(source.error.find("binary"), std::string::npos) << source.error;
  EXPECT_TRUE(source.bytes.empty());
  const SourceBytes folder = ReadSourceFile(work_.path().string());
  EXPECT_NE(folder.error.find("directory"), std::string::npos) << folder.error;
}

TEST_F(HostileFiles, ANameThatIsNotUtf8IsStillTheFilesName) {
  const std::string name = (work_.path() / "list\xff\xfe.csv").string();
  WriteBytes(name, kDocument);
  const std::string out = (work_.path() / "out\xff.csv").string();
  const CliRun run = Cli({"convert", name, "-o", out, "--dictionary", Dic()});
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_TRUE(fs::exists(out));
}

// A zip with one stored member made by libzip, then with its declared size (in the local and
// the central header alike) set to `declared`.
std::string ZipWithDeclaredSize(const ScratchDir& dir, const std::string& content, std::uint32_t declared) {
  const fs::path path = dir.path() / "crafted.zip";
  fs::remove(path);
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr);
  zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
  const zip_int64_t index = zip_file_add(archive, "KEN_ALL.CSV", source, ZIP_FL_OVERWRITE);
  zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
  EXPECT_EQ(zip_close(archive), 0);
  std::string bytes = ReadBytes(path);
  auto patch = [&](std::size_t at) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((declared >> (8 * i)) & 0xFF);
  };
  patch(22);  // local header: uncompressed size
  const std::size_t central = bytes.find(std::string("PK\1\2", 4));
  EXPECT_NE(central, std::string::npos);
  patch(central + 24);  // central header: uncompressed size
  WriteBytes(path, bytes);
  return path.string();
}

TEST_F(HostileFiles, ZipSizesAreCheckedWhileInflating) {
  const std::string csv = ReadBytes(KIRIMO_SAMPLE_CSV);
  struct Case {
    const char* what;
    std::uint32_t declared;
    const char* says;
  };
  const Case cases[] = {
      {"a claim of about 4 GB", 0xFFFFFFF0u, "limit of 1 GB"},
      {"a claim smaller than the content", static_cast<std::uint32_t>(csv.size() / 2), "declared size"},
      {"a claim larger than the content", static_cast<std::uint32_t>(csv.size() * 2), "declared"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SourceBytes read = ReadSourceFile(ZipWithDeclaredSize(work_, csv, c.declared));
    EXPECT_NE(read.error.find(c.says), std::string::npos) << read.error;
    EXPECT_TRUE(read.bytes.empty());
  }
  const SourceBytes honest = ReadSourceFile(ZipWithDeclaredSize(work_, csv, static_cast<std::uint32_t>(csv.size())));
  EXPECT_TRUE(honest.error.empty()) << honest.error;
  EXPECT_EQ(honest.bytes, csv);
}

// The member of a real deflated zip, written again by hand with its sizes in a zip64 extra
// field (the 32-bit fields 0xFFFFFFFF, as the format asks), the uncompressed one claiming
// `declared`: local and central headers agree, so only the claim is false.
std::string Zip64WithDeclaredSize(const ScratchDir& dir, const std::string& content, std::uint64_t declared) {
  const std::string plain = ReadBytes(ZipWithDeclaredSize(dir, content, static_cast<std::uint32_t>(content.size())));
  auto get = [&](std::size_t at, int width) {
    std::uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(plain[at + i]);
    return v;
  };
  const std::uint64_t method = get(8, 2), time = get(10, 2), date = get(12, 2), crc = get(14, 4);
  const std::uint64_t compressed = get(18, 4);
  const std::string name = plain.substr(30, get(26, 2));
  const std::string data = plain.substr(30 + name.size() + get(28, 2), compressed);

  std::string zip;
  auto put = [&](std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) zip += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto sizes = [&] {  // the zip64 extra field: uncompressed, then compressed size
    put(0x0001, 2);
    put(16, 2);
    put(declared, 8);
    put(compressed, 8);
  };
  put(0x04034b50, 4);
  put(45, 2);  // version needed: zip64
  put(0, 2);
  put(method, 2);
  put(time, 2);
  put(date, 2);
  put(crc, 4);
  put(0xFFFFFFFF, 4);
  put(0xFFFFFFFF, 4);
  put(name.size(), 2);
  put(20, 2);
  zip += name;
  sizes();
  zip += data;
  const std::size_t central = zip.size();
  put(0x02014b50, 4);
  put(45, 2);
  put(45, 2);
  put(0, 2);
  put(method, 2);
  put(time, 2);
  put(date, 2);
  put(crc, 4);
  put(0xFFFFFFFF, 4);
  put(0xFFFFFFFF, 4);
  put(name.size(), 2);
  put(20, 2);
  put(0, 2);  // comment
  put(0, 2);  // disk
  put(0, 2);  // internal attributes
  put(0, 4);  // external attributes
  put(0, 4);  // local header at 0
  zip += name;
  sizes();
  const std::size_t centralSize = zip.size() - central;
  put(0x06054b50, 4);
  put(0, 2);
  put(0, 2);
  put(1, 2);
  put(1, 2);
  put(centralSize, 4);
  put(central, 4);
  put(0, 2);
  const fs::path path = dir.path() / "zip64.zip";
  WriteBytes(path, zip);
  return path.string();
}

// Bytes of address space in use now.
std::uint64_t AddressSpace() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

TEST_F(HostileFiles, AZip64ClaimOfExabytesIsRefusedBeforeAnythingIsAllocated) {
  const std::string csv = ReadBytes(KIRIMO_SAMPLE_CSV);
  const std::string honest = Zip64WithDeclaredSize(work_, csv, csv.size());
  // The hand-made archive is a sound zip64 one: told the truth, it reads as the CSV.
  const SourceBytes read = ReadSourceFile(honest);
  ASSERT_TRUE(read.error.empty()) << read.error;
  EXPECT_EQ(read.bytes, csv);

  const std::string claim = Zip64WithDeclaredSize(work_, csv, std::uint64_t{1} << 62);
  // Room for the work of reading a header, not for any buffer sized by the claim.
#if defined(__SANITIZE_ADDRESS__)
  const bool bounded = false;  // the sanitizer's shadow memory needs the address space
#else
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = AddressSpace() + (std::uint64_t{256} << 20);
  const bool bounded = saved.rlim_cur == RLIM_INFINITY || saved.rlim_cur > tight.rlim_cur;
  if (bounded) {
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &tight), 0);
  }
#endif
  SourceBytes refused;
  CliRun build{};
  ScratchDir out;
  try {
    refused = ReadSourceFile(claim);
    build = Cli({"build-dictionary", claim, "--out", out.path().string()});
  } catch (const std::bad_alloc&) {
    ADD_FAILURE() << "memory was asked for by the claimed size";
  }
#if !defined(__SANITIZE_ADDRESS__)
  if (bounded) ::setrlimit(RLIMIT_AS, &saved);
#endif
  (void)bounded;
  EXPECT_NE(refused.error.find("4611686018427387904 bytes uncompressed, more than the limit of 1 GB"), std::string::npos)
      << refused.error;
  EXPECT_TRUE(refused.bytes.empty());
  EXPECT_EQ(build.code, kExitBadInput);
  EXPECT_NE(build.err.find("limit of 1 GB"), std::string::npos) << build.err;
  EXPECT_FALSE(fs::exists(out.path() / "YUBINDIC.DAT"));
}

}  // namespace
}  // namespace kirimo
