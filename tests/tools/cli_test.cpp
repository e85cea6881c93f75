/*
 * Tests the build-dictionary command of RunCli from start to finish. Cli runs a command line with
 * in-memory streams and returns the exit code and both outputs. Files lists a folder's names for
 * exact comparisons, and Zip packs one entry into a new archive. The tests cover argument errors
 * and a build from the sample CSV that is read back through PrepareDictionary, OpenDictionary and
 * EnsureIndexes. They also cover the --index option and bad inputs that must leave the output
 * folder empty.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <sstream>

#include "cli.h"
#include "dictionary/dictionary.h"
#include "dictionary_fixture.h"
#include "fake_ports.h"

namespace kirimo {
namespace {

using test::ScratchDir;

struct CliRun {
  int code;
  std::string out, err;
};

// Both streams are captured as strings so that tests can search the report and the error text that
// RunCli writes.
CliRun Cli(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = RunCli(args, out, err);
  return {code, out.str(), err.str()};
}

// Only file names are kept, sorted so that comparing with an expected vector does not depend on
// the order of directory iteration.
std::vector<std::string> Files(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A failing ASSERT in a void helper returns only from this helper, so the calling test goes on and
// fails later.
void Zip(const std::filesystem::path& zipPath, const std::string& entry, const std::string& bytes) {
  int err = 0;
  zip_t* z = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  // With freep 0, libzip does not own the buffer, so the bytes must stay alive until zip_close
  // below.
  zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
  ASSERT_GE(zip_file_add(z, entry.c_str(), src, ZIP_FL_OVERWRITE), 0);
  ASSERT_EQ(zip_close(z), 0);
}

TEST(CliTest, UsageAndHelp) {
  EXPECT_EQ(Cli({}).code, kExitUsage);
  CliRun help = Cli({"--help"});
  EXPECT_EQ(help.code, kExitOk);
  EXPECT_NE(help.out.find("build-dictionary"), std::string::npos);
  EXPECT_EQ(Cli({"build-dictionary", "--help"}).code, kExitOk);
  EXPECT_EQ(Cli({"frobnicate"}).code, kExitUsage);
  // A missing input, an unknown option, an --out with no value and a third positional argument all
  // give kExitUsage.
  EXPECT_EQ(Cli({"build-dictionary"}).code, kExitUsage);
  EXPECT_EQ(Cli({"build-dictionary", "a.csv", "--bogus"}).code, kExitUsage);
  EXPECT_EQ(Cli({"build-dictionary", "a.csv", "--out"}).code, kExitUsage);
  EXPECT_EQ(Cli({"build-dictionary", "a.csv", "b.csv", "c.csv"}).code, kExitUsage);
}

TEST(CliTest, SampleBuildsWhatAFirstStartExpects) {
  ScratchDir out;
  CliRun r = Cli({"build-dictionary", KIRIMO_SAMPLE_CSV, "--out", out.path().string()});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_NE(r.out.find("rows read:           24"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("rows joined:         1"), std::string::npos);
  EXPECT_EQ(Files(out.path()), std::vector<std::string>{"YUBINDIC.DAT"});
  EXPECT_FALSE(ReadsAsDatabase(out / u"YUBINDIC.DAT"));  // head scrambled

  Settings settings;
  settings.dictionaryDir = out.dir();
  testing::FakeUserPort port;
  // InPlace means the built YUBINDIC.DAT is used where it lies, with no copy or conversion.
  ASSERT_EQ(PrepareDictionary(settings, port, port), PrepareResult::InPlace);
  Dictionary dict;
  ASSERT_EQ(dict.OpenDictionary(settings.dictionaryDir, false), u"");
  // A build without --index leaves no index, so EnsureIndexes has to make the indexes here.
  EXPECT_EQ(dict.IndexCount(), 0);
  ASSERT_TRUE(EnsureIndexes(dict, port, port));
  auto all = dict.ReadAllInAddressOrder();
  // One key in two prefectures; the "ケ" place as the lookup finds it; a chome entry.
  int fuchu = 0;
  bool asahigaoka = false, chome = false;
  for (const auto& e : all) {
    if (e.address == u"府中市") ++fuchu;
    if (e.address == u"札幌市中央区旭ヶ丘") asahigaoka = e.matchKey == u"札幌市中央区旭か丘";
    if (e.address == u"千代田区永田町２丁目") chome = e.code7 == 1000014;
  }
  EXPECT_EQ(fuchu, 2);
  EXPECT_TRUE(asahigaoka);
  EXPECT_TRUE(chome);
}

TEST(CliTest, IndexOptionBuildsTheIndexesAtOnce) {
  ScratchDir out;
  ASSERT_EQ(Cli({"build-dictionary", KIRIMO_SAMPLE_CSV, "--out", out.path().string(), "--index"}).code, kExitOk);
  // With the lookup's prepared index made from it.
  EXPECT_EQ(Files(out.path()), (std::vector<std::string>{"YUBINDIC.DAT", "YUBINDIC.IDX"}));
  Settings settings;
  settings.dictionaryDir = out.dir();
  testing::FakeUserPort port;
  ASSERT_EQ(PrepareDictionary(settings, port, port), PrepareResult::InPlace);
  Dictionary dict;
  ASSERT_EQ(dict.OpenDictionary(settings.dictionaryDir, false), u"");
  EXPECT_TRUE(EnsureIndexes(dict, port, port));
  EXPECT_TRUE(port.messages.empty());  // no prompt: already built
}

TEST(CliTest, BadInputWritesNothing) {
  ScratchDir in, out;
  const std::string sample = test::ReadBytes(KIRIMO_SAMPLE_CSV);
  // A malformed row on line 3.
  std::string broken = sample;
  std::size_t third = broken.find('\n', broken.find('\n') + 1) + 1;
  broken.insert(third, "13101,\"100  \"\r\n");
  test::WriteBytes(in / u"KEN_ALL.CSV", broken);
  // A zip cut short.
  Zip(in / u"ken_all.zip", "KEN_ALL.CSV", sample);
  std::string zipped = test::ReadBytes(in / u"ken_all.zip");
  // Half of the archive's bytes keeps its start but loses its end, so the archive cannot be read
  // as a zip.
  test::WriteBytes(in / u"cut.zip", zipped.substr(0, zipped.size() / 2));

  CliRun row = Cli({"build-dictionary", (in / u"KEN_ALL.CSV").string(), "--out", out.path().string()});
  EXPECT_EQ(row.code, kExitBadInput);
  EXPECT_NE(row.err.find("KEN_ALL.CSV:3:"), std::string::npos) << row.err;

  CliRun cut = Cli({"build-dictionary", (in / u"cut.zip").string(), "--out", out.path().string()});
  EXPECT_EQ(cut.code, kExitBadInput);
  EXPECT_NE(cut.err.find("cut.zip"), std::string::npos) << cut.err;

  EXPECT_EQ(Cli({"build-dictionary", (in / u"none.zip").string(), "--out", out.path().string()}).code,
            kExitBadInput);
  // Three failed runs, one of them on a file that does not exist, leave nothing behind in the
  // output folder.
  EXPECT_TRUE(Files(out.path()).empty());

  // The whole zip is fine.
  CliRun ok = Cli({"build-dictionary", (in / u"ken_all.zip").string(), "--out", out.path().string()});
  EXPECT_EQ(ok.code, kExitOk) << ok.err;
  EXPECT_EQ(Files(out.path()), std::vector<std::string>{"YUBINDIC.DAT"});
}

}  // namespace
}  // namespace kirimo
