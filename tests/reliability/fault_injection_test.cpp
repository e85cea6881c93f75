// Every file-writing operation run with each of its file calls failing in turn, and killed at
// each of them, under the fault shim; afterwards the user's files must be whole: the old
// document or the new one, the old settings file or the new one, a dictionary that the next
// start opens with every entry.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>

#include "app/constants.h"
#include "app/settings_store.h"
#include "ui/main/startup.h"
#include "dictionary/dictionary.h"
#include "lookup/lookup.h"
#include "reliability/fault_cases.h"
#include "reliability/reliability_support.h"

extern char** environ;

namespace kirimo::reliability {
namespace {

constexpr std::array<const char*, 6> kKinds = {"open", "write", "pwrite", "rename", "close", "fsync"};

struct ChildRun {
  bool exited = false;
  int code = -1;    // exit code when it exited
  int signal = 0;   // the signal that ended it otherwise
  std::string out;  // its stdout
  std::map<std::string, long> calls;  // calls of each kind the shim saw
  bool injected = false;
};

struct Fault {
  std::string kind;  // empty: count only
  long nth = 0;
  bool kill = false;
};

// Runs the driver on `dir` with the shim preloaded.
ChildRun RunDriver(const std::string& op, const std::string& dir, const Fault& fault) {
  const std::string report = dir + ".report";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0 && std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) env.emplace_back(*e);
  }
  env.push_back(std::string("LD_PRELOAD=") + KIRIMO_FAULT_SHIM);
  // A sanitizer runtime wants to come first; the shim only wraps libc calls, so it may not.
  const char* asan = std::getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0");
  env.push_back("KIRIMO_FAULT_DIR=" + dir);
  env.push_back("KIRIMO_FAULT_REPORT=" + report);
  if (!fault.kind.empty()) {
    env.push_back("KIRIMO_FAULT_OP=" + fault.kind);
    env.push_back("KIRIMO_FAULT_NTH=" + std::to_string(fault.nth));
    env.push_back(std::string("KIRIMO_FAULT_ACTION=") + (fault.kill ? "kill" : "fail"));
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string driver = KIRIMO_FAULT_DRIVER;
  std::array<char*, 4> argv = {driver.data(), const_cast<char*>(op.c_str()), const_cast<char*>(dir.c_str()), nullptr};

  int pipefd[2];
  if (::pipe(pipefd) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipefd[1], STDOUT_FILENO);
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    ::execve(driver.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(pipefd[1]);
  ChildRun run;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(pipefd[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, static_cast<std::size_t>(n));
  ::close(pipefd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exited = WIFEXITED(status);
  if (run.exited) run.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);

  std::istringstream counts(ReadBytes(report));
  std::string kind;
  long value = 0;
  while (counts >> kind >> value) {
    if (kind == "injected") {
      run.injected = value != 0;
    } else {
      run.calls[kind] = value;
    }
  }
  std::error_code ec;
  std::filesystem::remove(report, ec);
  return run;
}

// One operation: how its directory is laid out before each run, and what must hold after.
struct Operation {
  std::string name;
  bool killable = true;
  std::function<void(const TempDir&)> prepare;
  // Checks the directory after a run; `baseline` is the run without faults.
  std::function<void(const TempDir&, const ChildRun&, const ChildRun& baseline, const Fault&)> check;
};

struct Tally {
  int faults = 0;
  int whole = 0;
};

// Runs `op` once without faults to count its calls, then with each call of each kind failing
// and, when a kill makes sense, killed there.
Tally Exercise(const Operation& op) {
  Tally tally;
  ChildRun baseline;
  {
    TempDir dir;
    op.prepare(dir);
    baseline = RunDriver(op.name, dir.str(), {});
    EXPECT_TRUE(baseline.exited && baseline.code == 0) << op.name << " without faults: " << baseline.out;
    op.check(dir, baseline, baseline, {});
  }
  long total = 0;
  std::cout << op.name << " makes";
  for (const char* kind : kKinds) {
    total += baseline.calls[kind];
    std::cout << " " << kind << " " << baseline.calls[kind];
  }
  std::cout << "\n";
  EXPECT_GT(total, 0) << op.name << ": the shim saw no call";

  for (bool kill : {false, true}) {
    if (kill && !op.killable) continue;
    for (const char* kind : kKinds) {
      for (long nth = 1; nth <= baseline.calls[kind]; ++nth) {
        const Fault fault{kind, nth, kill};
        SCOPED_TRACE(op.name + ": " + (kill ? "killed at " : "failing ") + kind + " call " + std::to_string(nth));
        TempDir dir;
        op.prepare(dir);
        const ChildRun run = RunDriver(op.name, dir.str(), fault);
        if (!run.injected) continue;  // an earlier failure took another path
        ++tally.faults;
        if (kill) {
          EXPECT_EQ(run.signal, SIGKILL) << run.out;
        } else {
          // A failure is answered, never a crash.
          EXPECT_TRUE(run.exited && (run.code == 0 || run.code == 3)) << "signal " << run.signal << "\n" << run.out;
        }
        const int failuresBefore = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        op.check(dir, run, baseline, fault);
        if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() == failuresBefore) ++tally.whole;
      }
    }
  }
  std::cout << op.name << ": " << tally.faults << " faults injected, files whole after " << tally.whole << "\n";
  ::testing::Test::RecordProperty(op.name + "_faults", tally.faults);
  ::testing::Test::RecordProperty(op.name + "_whole", tally.whole);
  return tally;
}

// The stored dictionary of the sample, made once.
const std::string& StoredSample() {
  static const std::string bytes = [] {
    TempDir dir;
    testing::FakeUserPort port;
    const std::u16string error = WriteStoredDictionary(SampleEntries(), dir.dir(), false, port);
    EXPECT_TRUE(error.empty()) << ToUtf8(error);
    return ReadBytes(dir.path() / "YUBINDIC.DAT");
  }();
  return bytes;
}

// A start as the next run of the program makes it: the dictionary must open, with its
// indexes, and give every entry.
std::vector<AddressEntry> NextStart(const TempDir& dir, std::vector<std::u16string>* shown = nullptr) {
  const ProgramPaths paths = PortablePaths(dir.dir());
  Settings settings;
  testing::FakeUserPort port;
  Dictionary dictionary;
  std::vector<AddressEntry> entries;
  const StartUpVerdict verdict = StartUp(settings, paths, port, dictionary, 400, 573);
  EXPECT_EQ(verdict, StartUpVerdict::ShowMainWindow);
  if (verdict == StartUpVerdict::ShowMainWindow) {
    try {
      const AddressIndex index = LoadAddressIndex(dictionary);
      for (std::size_t i = 0; i < index.size(); ++i) entries.push_back(index[i].entry);
      const LookupAnswer found = LookupAddress(index, kLookedUp);
      EXPECT_TRUE(found.Single());
      if (found.Found()) EXPECT_EQ(found.entries[0].code7, 1000005);
    } catch (const DictionaryError& e) {
      ADD_FAILURE() << ToUtf8(e.Message());
    }
  }
  if (verdict != StartUpVerdict::EndNow) ShutDown(settings, paths, dictionary);
  if (shown) *shown = port.messages;
  return entries;
}

// A settings file is whole when it reads completely and is exactly what writing that reads
// gives: no line lost, none cut.
bool SettingsWhole(const std::filesystem::path& file) {
  Settings read;
  if (!ReadSettingsFile(file, read)) return false;
  return FormatSettingsFile(read) == ReadBytes(file);
}

TEST(FaultInjection, SavingADocumentLeavesTheOldOrTheNewFile) {
  const Operation op{
      "save-document", true,
      [](const TempDir& dir) { WriteBytes(dir.path() / kDocumentName, OldDocument()); },
      [](const TempDir& dir, const ChildRun& run, const ChildRun&, const Fault& fault) {
        const std::string bytes = ReadBytes(dir.path() / kDocumentName);
        EXPECT_TRUE(bytes == OldDocument() || bytes == NewDocument()) << bytes.size() << " bytes: a mixture";
        if (fault.kill) return;
        // Success is reported exactly when the new file is in place.
        EXPECT_EQ(run.code == 0, bytes == NewDocument());
        // A failed save cleans up after itself.
        EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{kDocumentName});
      }};
  const Tally t = Exercise(op);
  EXPECT_GT(t.faults, 4);
}

// A document with a second hard link: its name holds the old text or the new one at every
// instant, never a mixture, and the other name always keeps the old text.
TEST(FaultInjection, SavingAHardLinkedDocumentLeavesTheOldOrTheNewFile) {
  const Operation op{
      "save-linked-document", true,
      [](const TempDir& dir) {
        WriteBytes(dir.path() / kDocumentName, OldDocument());
        std::filesystem::create_hard_link(dir.path() / kDocumentName, dir.path() / kLinkName);
      },
      [](const TempDir& dir, const ChildRun& run, const ChildRun&, const Fault& fault) {
        const std::string bytes = ReadBytes(dir.path() / kDocumentName);
        EXPECT_TRUE(bytes == OldDocument() || bytes == NewDocument()) << bytes.size() << " bytes: a mixture";
        EXPECT_TRUE(ReadBytes(dir.path() / kLinkName) == OldDocument()) << "the other name lost its text";
        if (fault.kill) return;
        EXPECT_EQ(run.code == 0, bytes == NewDocument());
        if (run.code == 0) {
          EXPECT_NE(run.out.find("hard link"), std::string::npos) << run.out;
        }
        std::vector<std::string> expected = {kLinkName, kDocumentName};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Listing(dir.path()), expected);
      }};
  const Tally t = Exercise(op);
  EXPECT_GT(t.faults, 4);
}

TEST(FaultInjection, WritingTheSettingsLeavesTheOldOrTheNewFile) {
  const Operation op{
      "write-settings", true,
      [](const TempDir& dir) { WriteBytes(dir.path() / "KIRIMO.INI", FormatSettingsFile(OldSettings(dir.str()))); },
      [](const TempDir& dir, const ChildRun& run, const ChildRun&, const Fault& fault) {
        const std::string bytes = ReadBytes(dir.path() / "KIRIMO.INI");
        const std::string oldBytes = FormatSettingsFile(OldSettings(dir.str()));
        const std::string newBytes = FormatSettingsFile(NewSettings(dir.str()));
        EXPECT_TRUE(bytes == oldBytes || bytes == newBytes) << bytes;
        if (fault.kill) return;
        EXPECT_EQ(run.code == 0, bytes == newBytes);
        EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"KIRIMO.INI"});
      }};
  const Tally t = Exercise(op);
  EXPECT_GT(t.faults, 4);
}

// Restoring the stored dictionary, building its indexes, the first lookup, storing it away and
// writing the settings, as one first session does them.
TEST(FaultInjection, ASessionLeavesADictionaryTheNextStartOpens) {
  const std::vector<AddressEntry> expected = [] {
    TempDir dir;
    WriteBytes(dir.path() / "YUBINDIC.DAT", StoredSample());
    return NextStart(dir);
  }();
  ASSERT_EQ(expected.size(), SampleEntries().size());

  const Operation op{
      "session", true,
      [](const TempDir& dir) {
        WriteBytes(dir.path() / "YUBINDIC.DAT", StoredSample());
        WriteBytes(dir.path() / "KIRIMO.INI", FormatSettingsFile(OldSettings(dir.str())));
      },
      [&expected](const TempDir& dir, const ChildRun& run, const ChildRun&, const Fault& fault) {
        const std::filesystem::path ini = dir.path() / "KIRIMO.INI";
        EXPECT_TRUE(SettingsWhole(ini)) << ReadBytes(ini);
        // A settings file that could not be read gives the defaults (and says so); otherwise
        // the file is the old one or the new one.
        if (run.out.find("データを初期化します") == std::string::npos) {
          const std::string bytes = ReadBytes(ini);
          EXPECT_TRUE(bytes == FormatSettingsFile(NewSettings(dir.str())) ||
                      bytes == FormatSettingsFile(OldSettings(dir.str())));
        }
        std::vector<std::u16string> shown;
        EXPECT_EQ(NextStart(dir, &shown), expected) << run.out;
        // The next session stores the dictionary away as usual.
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "YUBINDIC.DAT"));
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "YUBINDIC.MDB"));
      }};
  const Tally t = Exercise(op);
  EXPECT_GT(t.faults, 20);
}

// The builder writes a new stored dictionary with its indexes over the one in place.
TEST(FaultInjection, BuildingADictionaryLeavesTheOldOrAWholeNewOne) {
  const std::vector<AddressEntry> all = SampleEntries();
  const std::string oldStored = [&] {
    TempDir dir;
    testing::FakeUserPort port;
    const std::vector<AddressEntry> few(all.begin(), all.begin() + 5);
    EXPECT_TRUE(WriteStoredDictionary(few, dir.dir(), true, port).empty());
    return ReadBytes(dir.path() / "YUBINDIC.DAT");
  }();
  const std::vector<AddressEntry> expected = [] {
    TempDir dir;
    WriteBytes(dir.path() / "YUBINDIC.DAT", StoredSample());
    return NextStart(dir);
  }();
  int leftAfterKill = 0;
  const Operation op{
      "build-dictionary", true,
      [&](const TempDir& dir) { WriteBytes(dir.path() / "YUBINDIC.DAT", oldStored); },
      [&](const TempDir& dir, const ChildRun& run, const ChildRun&, const Fault& fault) {
        const std::string bytes = ReadBytes(dir.path() / "YUBINDIC.DAT");
        const bool old = bytes == oldStored;
        std::vector<std::string> names = Listing(dir.path());
        if (fault.kill) {
          // A killed build leaves its hidden working directory; the dictionary is untouched.
          if (names.size() > 1) ++leftAfterKill;
        } else {
          EXPECT_EQ(run.code == 0, !old);
          // A failed build removes its working directory (unless removing it is what fails).
          if (run.code != 0) {
            EXPECT_EQ(names, std::vector<std::string>{"YUBINDIC.DAT"});
          }
        }
        if (!old) {
          std::vector<std::u16string> shown;
          EXPECT_EQ(NextStart(dir, &shown), expected);
          // Built with its indexes: no question at the next start.
          for (const auto& m : shown) EXPECT_FALSE(m.starts_with(u"郵便番号辞書のインデックス")) << ToUtf8(m);
        }
      }};
  const Tally t = Exercise(op);
  EXPECT_GT(t.faults, 10);
  std::cout << "build-dictionary: working directory left after " << leftAfterKill << " kills\n";
}

TEST(FaultInjection, AFailingLogDoesNotStopTheConversion) {
  const Operation op{
      "convert-log", false, [](const TempDir&) {},
      [](const TempDir&, const ChildRun& run, const ChildRun& baseline, const Fault&) {
        // The same document, whatever happened to the log.
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.out, baseline.out);
        EXPECT_NE(run.out.find("completed: 1 converted: 400"), std::string::npos);
      }};
  const Tally t = Exercise(op);
  EXPECT_GT(t.faults, 1);
}

}  // namespace
}  // namespace kirimo::reliability
