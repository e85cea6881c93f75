/*
 * Tests the file handling around the dictionary: the header scramble that turns the plain working
 * database into the stored YUBINDIC.DAT form and back, directory normalisation, and the start-up
 * and shutdown steps PrepareDictionary and PackDictionary. FileStatesTest makes a plain database
 * image and its scrambled image once in SetUp. Each test then lays out a mix of files in a scratch
 * directory and checks two things: start-up must leave a plain YUBINDIC.MDB that opens, and
 * packing must leave only YUBINDIC.DAT equal to the scrambled image. A fake user port answers the
 * locate dialog and records messages.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "dictionary/dictionary.h"
#include "dictionary_fixture.h"
#include "fake_ports.h"

namespace kirimo {
namespace {

using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

// Reseeds with 42 on every call, so two calls of the same size give equal bytes; the refusal test
// compares a file with a fresh Noise(2047) on that basis.
std::string Noise(std::size_t size) {
  std::mt19937 gen(42);
  std::string s(size, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

TEST(ScrambleHeaderTest, TwiceIsTheIdentityAndOnlyLow15BitsOfTheHeadChange) {
  ScratchDir scratch;
  const auto file = scratch / u"YUBINDIC.DAT";
  const std::string original = Noise(5000);
  WriteBytes(file, original);

  ASSERT_TRUE(ScrambleHeader(file));
  const std::string once = ReadBytes(file);
  ASSERT_EQ(once.size(), original.size());
  // The first 2048 bytes, 1024 little-endian 16-bit words, must change, and every byte after them
  // must stay.
  EXPECT_NE(once.substr(0, 2048), original.substr(0, 2048));
  EXPECT_EQ(once.substr(2048), original.substr(2048));
  for (std::size_t i = 0; i < 1024; ++i) {
    auto word = [&](const std::string& s) {
      return static_cast<unsigned>(static_cast<unsigned char>(s[2 * i])) |
             static_cast<unsigned>(static_cast<unsigned char>(s[2 * i + 1])) << 8;
    };
    // Bit 15 of every word must match the original; only bits 0 to 14 may differ.
    ASSERT_EQ((word(once) ^ word(original)) & 0x8000u, 0u) << "word " << i;
  }

  // A second scramble must restore the original bytes exactly.
  ASSERT_TRUE(ScrambleHeader(file));
  EXPECT_EQ(ReadBytes(file), original);
}

TEST(ScrambleHeaderTest, StreamIsFixedAndInRange) {
  auto s = ScrambleStream();
  ASSERT_EQ(s.size(), 1024u);
  EXPECT_EQ(s, ScrambleStream());
  // 32766 is below 32768, so no word of the stream sets bit 15.
  for (auto w : s) EXPECT_LE(w, 32766);
  // The first eight words cover the database signature: a scrambled head must never read as one.
  EXPECT_NE(std::vector<std::uint16_t>(s.begin(), s.begin() + 8), std::vector<std::uint16_t>(8, 0));
}

TEST(ScrambleHeaderTest, ShortOrMissingFileIsRefusedAndNotLengthened) {
  ScratchDir scratch;
  const auto file = scratch / u"YUBINDIC.DAT";
  // 2047 bytes is one short of the 2048-byte head; the scramble refuses the file and leaves its
  // length and bytes as they were.
  WriteBytes(file, Noise(2047));
  EXPECT_FALSE(ScrambleHeader(file));
  EXPECT_EQ(ReadBytes(file), Noise(2047));
  EXPECT_FALSE(ScrambleHeader(scratch / u"none.DAT"));
}

TEST(NormalizeDictionaryDirTest, KeepsCaseCutsFileNameAddsSeparator) {
  // Surrounding spaces are trimmed and the dictionary file name is cut whatever its case, while
  // the directory part keeps its case; a path that already names the directory only gains the
  // trailing separator.
  EXPECT_EQ(NormalizeDictionaryDir(u"  /home/user/Dic/yubindic.dat "), u"/home/user/Dic/");
  EXPECT_EQ(NormalizeDictionaryDir(u"/home/user/Dic/YUBINDIC.DAT"), u"/home/user/Dic/");
  EXPECT_EQ(NormalizeDictionaryDir(u"/home/user/Dic"), u"/home/user/Dic/");
  EXPECT_EQ(NormalizeDictionaryDir(u"/home/user/Dic/"), u"/home/user/Dic/");
}

// A small working dictionary and its stored form, and the file states of start-up and shutdown.
class FileStatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::MakeDatabase(scratch / u"plain", test::Encode({test::Entry(1000000, 13, u"千代田区"),
                                                        test::Entry(1000013, 13, u"千代田区霞が関")}));
    // The plain image is built under a temporary name, read into memory and removed, so each test
    // starts with an empty directory.
    plain = ReadBytes(scratch / u"plain");
    std::filesystem::remove(scratch / u"plain");
    // The scramble refuses files shorter than 2048 bytes, so a smaller image could not be given a
    // stored form.
    ASSERT_GE(plain.size(), 2048u);
    stored = plain;
    WriteBytes(scratch / u"s", stored);
    // stored is the plain image with its head scrambled: the bytes a packed YUBINDIC.DAT must
    // hold.
    ASSERT_TRUE(ScrambleHeader(scratch / u"s"));
    stored = ReadBytes(scratch / u"s");
    std::filesystem::remove(scratch / u"s");
    settings.dictionaryDir = scratch.dir();
  }
  std::filesystem::path Mdb() const { return scratch / u"YUBINDIC.MDB"; }
  std::filesystem::path Dat() const { return scratch / u"YUBINDIC.DAT"; }
  bool Has(const std::filesystem::path& p) const { return std::filesystem::exists(p); }

  // Start-up then a check that the dictionary opens and reads.
  void ExpectStartsAndOpens() {
    const bool hadStored = Has(Dat());
    const std::string storedBefore = hadStored ? ReadBytes(Dat()) : std::string();
    // The fake is passed for both port parameters; InPlace means the working file is ready in
    // settings.dictionaryDir.
    ASSERT_EQ(PrepareDictionary(settings, port, port), PrepareResult::InPlace);
    EXPECT_TRUE(Has(Mdb()));
    // The stored file is untouched until a working file has served.
    EXPECT_EQ(Has(Dat()), hadStored);
    if (hadStored) EXPECT_EQ(ReadBytes(Dat()), storedBefore);
    // Whatever files were present, the working file ends up as the plain image.
    EXPECT_EQ(ReadBytes(Mdb()), plain);
    Dictionary d;
    ASSERT_EQ(d.OpenDictionary(settings.dictionaryDir, false), u"");
    // The image was made without indexes, and start-up adds none.
    EXPECT_EQ(d.IndexCount(), 0);
  }

  ScratchDir scratch;
  std::string plain, stored;
  Settings settings;
  testing::FakeUserPort port;
};

TEST_F(FileStatesTest, OnlyStoredFile) {
  WriteBytes(Dat(), stored);
  ExpectStartsAndOpens();
  EXPECT_TRUE(port.messages.empty());
}

TEST_F(FileStatesTest, OnlyWorkingFile) {
  WriteBytes(Mdb(), plain);
  ExpectStartsAndOpens();
}

TEST_F(FileStatesTest, BothFilesTheWorkingOneWinsUnscrambled) {
  WriteBytes(Mdb(), plain);
  WriteBytes(Dat(), stored);
  ExpectStartsAndOpens();
}

TEST_F(FileStatesTest, NeitherFileDialogAccepted) {
  ScratchDir other;
  WriteBytes(other / u"YUBINDIC.DAT", stored);
  // The dialog answer points at another directory that holds only a stored file. The
  // missing-dictionary message comes first, then settings move to that directory and the plain
  // working file appears there.
  port.locateAnswer = other.dir();
  ASSERT_EQ(PrepareDictionary(settings, port, port), PrepareResult::InPlace);
  EXPECT_EQ(port.messages, std::vector<std::u16string>{u"郵便番号辞書が見つかりません"});
  EXPECT_EQ(settings.dictionaryDir, other.dir());
  EXPECT_EQ(ReadBytes(other / u"YUBINDIC.MDB"), plain);
}

TEST_F(FileStatesTest, NeitherFileDialogGivenUp) {
  Settings before = settings;
  EXPECT_EQ(PrepareDictionary(settings, port, port), PrepareResult::GaveUp);
  // Without a locateAnswer the dialog is given up after one ask; settings stay as they were and
  // the scratch directory stays empty.
  EXPECT_EQ(port.locateAskedWith.size(), 1u);
  EXPECT_EQ(settings, before);
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
}

TEST_F(FileStatesTest, NotADictionaryIsRefusedUntouched) {
  // Noise both shorter and longer than the 2048-byte head ends in Failed with one message naming
  // YUBINDIC.DAT; the noise is left byte for byte and no working file is made.
  for (std::size_t size : {std::size_t{100}, std::size_t{4096}}) {
    SCOPED_TRACE(size);
    // Messages collect across rounds, so they are cleared to count this round's only.
    port.messages.clear();
    WriteBytes(Dat(), Noise(size));
    EXPECT_EQ(PrepareDictionary(settings, port, port), PrepareResult::Failed);
    ASSERT_EQ(port.messages.size(), 1u);
    EXPECT_NE(port.messages[0].find(u"YUBINDIC.DAT"), std::u16string::npos);
    EXPECT_EQ(ReadBytes(Dat()), Noise(size));
    EXPECT_FALSE(Has(Mdb()));
  }
}

TEST_F(FileStatesTest, NormalRunLeavesOnlyTheStoredFile) {
  WriteBytes(Dat(), stored);
  ASSERT_EQ(PrepareDictionary(settings, port, port), PrepareResult::InPlace);
  // A lock file beside the working file must also be gone after packing.
  WriteBytes(scratch / u"YUBINDIC.LDB", "lock");
  PackDictionary(settings.dictionaryDir);
  std::vector<std::filesystem::path> left;
  for (const auto& e : std::filesystem::directory_iterator(scratch.path())) left.push_back(e.path().filename());
  // Packing removes the working file and the lock file and leaves YUBINDIC.DAT holding exactly the
  // stored image, which the fixed scramble stream makes repeatable.
  EXPECT_EQ(left, std::vector<std::filesystem::path>{"YUBINDIC.DAT"});
  EXPECT_EQ(ReadBytes(Dat()), stored);
}

TEST_F(FileStatesTest, PackWithoutWorkingFileKeepsTheStoredOne) {
  WriteBytes(Dat(), stored);
  PackDictionary(settings.dictionaryDir);
  // With no working file to pack, the stored file is kept byte for byte.
  EXPECT_EQ(ReadBytes(Dat()), stored);
}

// A kill after any step of start-up or shutdown leaves one of these states; each must start.
TEST_F(FileStatesTest, KilledAfterAnyStepTheNextStartOpens) {
  // Each state names the step after which the process died, and a function that lays out the files
  // that step leaves.
  struct State {
    const char* after;
    std::function<void()> make;
  };
  const State states[] = {
      {"start-up: head restored, not yet renamed", [&] { WriteBytes(Dat(), plain); }},
      {"start-up: renamed", [&] { WriteBytes(Mdb(), plain); }},
      {"start-up: a both-files start before the stored file was deleted",
       [&] {
         WriteBytes(Mdb(), plain);
         WriteBytes(Dat(), stored);
       }},
      {"shutdown: old stored file deleted", [&] { WriteBytes(Mdb(), plain); }},
      {"shutdown: renamed, not yet scrambled", [&] { WriteBytes(Dat(), plain); }},
      {"shutdown: scrambled", [&] { WriteBytes(Dat(), stored); }},
      {"shutdown: scrambled, lock file left",
       [&] {
         WriteBytes(Dat(), stored);
         WriteBytes(scratch / u"YUBINDIC.LDB", "lock");
       }},
  };
  for (const auto& s : states) {
    SCOPED_TRACE(s.after);
    // Every file from the previous state, including those made by its start-up and pack, is
    // removed before the next layout.
    for (const auto& e : std::filesystem::directory_iterator(scratch.path())) std::filesystem::remove(e.path());
    s.make();
    ExpectStartsAndOpens();
    // and a full cycle from there ends in the stored form
    PackDictionary(settings.dictionaryDir);
    // From each state, start-up followed by a pack must end in the stored image with no working
    // file left.
    EXPECT_EQ(ReadBytes(Dat()), stored);
    EXPECT_FALSE(Has(Mdb()));
  }
}

}  // namespace
}  // namespace kirimo
