/*
 * Tests reading and writing user documents. DetectFormat and FormatDetector choose the encoding
 * and main line end from the bytes. ReadDocumentFile returns the text with CR LF breaks, plus the
 * format and any line ends unlike the main one, and EncodeDocument turns the text back into bytes,
 * reporting the first character code page 932 cannot hold. WriteFileReplacing replaces a file
 * whole; RoundTrip chains these steps as the program does for a file that was only viewed, so
 * equal bytes afterwards show nothing was lost. Failure tests cover unreadable inputs, a write cut
 * short, permissions and links.
 */
#include "document/document_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "dictionary/source_file.h"
#include "text/text.h"

namespace kirimo {
namespace {

namespace fs = std::filesystem;

class DocumentFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One directory per process and test name, cleared first, so runs and tests do not see each
    // other's files.
    dir_ = fs::temp_directory_path() / ("kirimo-doc-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // Owner permissions are added back on the directory and errors go into ec, so teardown neither
    // throws nor stops after a test has changed permissions.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  std::u16string Path(const std::string& name) const { return FromPath(dir_ / name); }
  // Bytes are written as given, in binary mode, so no line end is translated.
  void Write(const std::string& name, std::string_view bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    // Sorted so that the listing compares with a fixed vector whatever order the directory yields.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Open, then save unchanged: what the program does to a file the user only looked at.
  std::string RoundTrip(const std::string& name) const {
    const ReadResult read = ReadDocumentFile(Path(name));
    EXPECT_EQ(read.status, ReadStatus::Ok);
    const EncodedDocument encoded = EncodeDocument(read.text, read.format, read.lineEnds);
    // -1 means every character could be encoded.
    EXPECT_EQ(encoded.unmappable, -1);
    std::string reason;
    EXPECT_TRUE(WriteFileReplacing(Path(name), encoded.bytes, reason)) << reason;
    return Read(name);
  }

  fs::path dir_;
};

TEST(DocumentFormat, IsDetectedFromTheBytes) {
  struct Case {
    std::string bytes;
    DocumentEncoding encoding;
    LineEnd lineEnd;
  };
  // Empty or ASCII-only bytes default to code page 932 with CR LF; a byte order mark counts only
  // when the bytes after it are UTF-8; and the last two cases show mixed bytes decided by their
  // counts of valid and invalid UTF-8 sequences.
  const Case cases[] = {
      {"", DocumentEncoding::Cp932, LineEnd::CrLf},
      {"plain ascii", DocumentEncoding::Cp932, LineEnd::CrLf},
      {"a\r\nb\nc", DocumentEncoding::Cp932, LineEnd::CrLf},  // the first break decides
      {"a\nb\r\n", DocumentEncoding::Cp932, LineEnd::Lf},
      {"a\rb", DocumentEncoding::Cp932, LineEnd::Cr},
      {"a\r", DocumentEncoding::Cp932, LineEnd::Cr},
      {"\x93\x8c\x8b\x9e\r\n", DocumentEncoding::Cp932, LineEnd::CrLf},  // 東京 in code page 932
      {"\xe6\x9d\xb1\xe4\xba\xac\n", DocumentEncoding::Utf8, LineEnd::Lf},  // 東京 in UTF-8
      {"\xef\xbb\xbf" "abc", DocumentEncoding::Utf8Bom, LineEnd::CrLf},
      {"\xef\xbb\xbf\x93\x8c", DocumentEncoding::Cp932, LineEnd::CrLf},  // a mark, then no UTF-8
      {"a\r\n\xe6\x9d\xb1\r\n\x93\x8c\x8b\x9e\r\n", DocumentEncoding::Cp932, LineEnd::CrLf},  // 1 valid, 4 not
      {"\xe6\x9d\xb1\n\xe6\x9d\xb1\r\xe6\x9d\xb1\xe6\x9d\xb1\xe6\x9d\xb1\xe6\x9d\xb1\xe6\x9d\xb1\xe6\x9d\xb1\r\n\xff",
       DocumentEncoding::Utf8, LineEnd::Lf},  // 8 valid, 1 not
  };
  for (const Case& c : cases) {
    const DocumentFormat f = DetectFormat(c.bytes);
    EXPECT_EQ(f.encoding, c.encoding) << c.bytes;
    EXPECT_EQ(f.lineEnd, c.lineEnd) << c.bytes;
    // Read in pieces cut after any of its line ends, the same.
    for (std::size_t cut = 0; cut < c.bytes.size(); ++cut) {
      if (c.bytes[cut] != '\r' && c.bytes[cut] != '\n') continue;
      // The second cut is either right after the first, giving an empty middle piece, or at the
      // end, giving an empty last piece; empty pieces must change nothing.
      for (const std::size_t second : {cut + 1, c.bytes.size()}) {
        FormatDetector pieces;
        pieces.Add(std::string_view(c.bytes).substr(0, cut + 1));
        pieces.Add(std::string_view(c.bytes).substr(cut + 1, second - cut - 1));
        pieces.Add(std::string_view(c.bytes).substr(second));
        EXPECT_EQ(pieces.Result(), f) << c.bytes << " cut after " << cut;
      }
    }
    FormatDetector whole;
    whole.Add(c.bytes);
    EXPECT_EQ(whole.Result(), f) << c.bytes;
  }
}

TEST_F(DocumentFileTest, Cp932CrLfComesBackByteForByte) {
  // Kanji, half-width katakana, NEC and IBM extensions, a trail byte equal to '\\'.
  const std::string bytes =
      "\x93\x8c\x8b\x9e\x93\x73,\xc4\xb3\xb7\xae\xb3\xc4\r\n"
      "\x87\x40\xfa\x40,\x83\x5c\x83\x74\x83\x67\r\n";
  // Reading must map each character to the text below, and RoundTrip must rebuild every byte.
  Write("list.txt", bytes);
  const ReadResult read = ReadDocumentFile(Path("list.txt"));
  ASSERT_EQ(read.status, ReadStatus::Ok);
  EXPECT_EQ(read.format, (DocumentFormat{DocumentEncoding::Cp932, LineEnd::CrLf}));
  EXPECT_EQ(read.text, u"東京都,ﾄｳｷｮｳﾄ\r\n①ⅰ,ソフト\r\n");
  EXPECT_EQ(RoundTrip("list.txt"), bytes);
}

TEST_F(DocumentFileTest, JapanPostListComesBackByteForByte) {
  // An empty result from ReadSourceFile means the data is not installed, and the test is skipped.
  const std::string bytes = ReadSourceFile(KIRIMO_SHARED_DATA "/ken_all.zip").bytes;
  if (bytes.empty()) GTEST_SKIP() << "Japan Post's data is not at " KIRIMO_SHARED_DATA;
  Write("KEN_ALL.CSV", bytes);
  // Using == inside EXPECT_TRUE keeps a mismatch from printing the whole list.
  EXPECT_TRUE(RoundTrip("KEN_ALL.CSV") == bytes);
}

TEST_F(DocumentFileTest, Utf8AndLineEndsAreKeptAsRead) {
  const std::string files[] = {
      "\xe6\x9d\xb1\xe4\xba\xac\r\n\xe5\xa4\xa7\xe9\x98\xaa\r\n",               // UTF-8, CR LF
      "\xef\xbb\xbf\xe6\x9d\xb1\xe4\xba\xac\n\xe5\xa4\xa7\xe9\x98\xaa",         // mark, LF
      "\xef\xbb\xbf" "abc\r\n",                                                // mark, ASCII
      "\x93\x8c\x8b\x9e\n\x91\xe5\x8d\xe3\n",                                  // 932, LF only
      "\x93\x8c\x8b\x9e\r\x91\xe5\x8d\xe3\r",                                  // 932, CR only
  };
  for (const std::string& bytes : files) {
    Write("f.csv", bytes);
    const ReadResult read = ReadDocumentFile(Path("f.csv"));
    // Whatever the file's line end, the text has CR LF; only the ASCII file holds different text.
    EXPECT_TRUE(read.text.starts_with(u"東京\r\n") || read.text == u"abc\r\n") << bytes;
    EXPECT_TRUE(read.lineEnds.empty());  // one kind: nothing kept aside
    EXPECT_EQ(RoundTrip("f.csv"), bytes);
  }
}

// A file whose lines end in different ways is written back with each line's own end, while
// the text is seen with CR LF everywhere.
TEST_F(DocumentFileTest, MixedLineEndsComeBackByteForByte) {
  struct Case {
    std::string bytes;
    std::u16string text;
    LineEnd main;
    std::vector<LineEndAt> marked;
  };
  // Each LineEndAt gives the text offset of a break's CR in the CR LF text, with the kind the file
  // had there, and only breaks unlike the main one are listed. In the second case the text is a0
  // \r1 \n2 b3 \r4 \n5 \r6: the first break is LF, so LF is the main kind, and the CR LF breaks at
  // 4 and 6 are the ones listed.
  const Case cases[] = {
      {"\x93\x8c\x8b\x9e\r\n\x91\xe5\x8d\xe3\nabc\rd\r\n", u"東京\r\n大阪\r\nabc\r\nd\r\n", LineEnd::CrLf,
       {{6, LineEnd::Lf}, {11, LineEnd::Cr}}},
      {"a\nb\r\n\r\n\n", u"a\r\nb\r\n\r\n\r\n", LineEnd::Lf, {{4, LineEnd::CrLf}, {6, LineEnd::CrLf}}},
      // CR LF is one break; a CR before another CR, and a CR at the very end, are breaks of their own.
      {"\r\n\r\r\n\n\r", u"\r\n\r\n\r\n\r\n\r\n", LineEnd::CrLf, {{2, LineEnd::Cr}, {6, LineEnd::Lf}, {8, LineEnd::Cr}}},
      {"\xef\xbb\xbf\xe6\x9d\xb1\rx\ny", u"東\r\nx\r\ny", LineEnd::Cr, {{4, LineEnd::Lf}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Write("mixed.csv", c.bytes);
    const ReadResult read = ReadDocumentFile(Path("mixed.csv"));
    ASSERT_EQ(read.status, ReadStatus::Ok);
    EXPECT_EQ(read.text, c.text);
    // The main line end is that of the first break, as DetectFormat decides it.
    EXPECT_EQ(read.format.lineEnd, c.main);
    EXPECT_EQ(read.lineEnds, c.marked);
    EXPECT_EQ(RoundTrip("mixed.csv"), c.bytes);
  }
}

TEST_F(DocumentFileTest, UnreadableFilesAreRefusedWithAMessage) {
  // Ten bytes including NULs are read as binary, not as text.
  Write("binary.dat", std::string("PK\x03\x04\0\0data", 10));
  Write(".hidden.txt", "text");
  fs::create_directory(dir_ / "folder");
  ::mkfifo((dir_ / "pipe").c_str(), 0600);

  struct Case {
    std::string name;
    ReadStatus status;
  };
  // Hidden files report Missing just as absent ones do.
  const Case cases[] = {
      {"binary.dat", ReadStatus::Binary},   {"folder", ReadStatus::Directory},
      {"missing.txt", ReadStatus::Missing}, {".hidden.txt", ReadStatus::Missing},
      {"pipe", ReadStatus::Missing},  // never opened, so never waited on
  };
  for (const Case& c : cases) {
    const ReadResult r = ReadDocumentFile(Path(c.name));
    EXPECT_EQ(r.status, c.status) << c.name;
    const std::u16string message = ReadFailureMessage(r, Path(c.name));
    // Missing gives no message, so an absent, hidden or piped path fails silently; every other
    // status gives a message that names the path.
    const bool silent = c.status == ReadStatus::Missing;
    EXPECT_EQ(message.empty(), silent) << c.name;
    if (!silent) {
      EXPECT_NE(message.find(Path(c.name)), std::u16string::npos);
    }
  }
  // IsListedFile returns false for the hidden file and the pipe, but true for the binary regular
  // file, which is refused only when read.
  EXPECT_FALSE(IsListedFile(Path(".hidden.txt")));
  EXPECT_FALSE(IsListedFile(Path("pipe")));
  EXPECT_TRUE(IsListedFile(Path("binary.dat")));
}

TEST_F(DocumentFileTest, FileWithoutReadPermissionGivesAMessage) {
  // The superuser reads a file without permission bits, so the check could not fail there.
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser reads every file";
  Write("locked.txt", "abc");
  fs::permissions(dir_ / "locked.txt", fs::perms::none);
  const ReadResult r = ReadDocumentFile(Path("locked.txt"));
  EXPECT_EQ(r.status, ReadStatus::Unreadable);
  EXPECT_FALSE(ReadFailureMessage(r, Path("locked.txt")).empty());
}

TEST_F(DocumentFileTest, FailedSaveLeavesTheOldFileWhole) {
  const std::string old(4096, 'o');
  Write("list.txt", old);
  // A file-size limit makes the write fail half-way, as a full disk would, even for root.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // 1000 bytes lets the write start and then fail partway through the 5000.
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string reason;
  const bool ok = WriteFileReplacing(Path("list.txt"), std::string(5000, 'n'), reason);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(Read("list.txt"), old);
  EXPECT_EQ(Names(), std::vector<std::string>{"list.txt"});  // no temporary file left behind
  // The write message names the file path.
  EXPECT_NE(WriteFailureMessage(Path("list.txt"), reason).find(Path("list.txt")), std::u16string::npos);

  // A directory in the way, and a folder that does not exist.
  fs::create_directory(dir_ / "sub");
  EXPECT_FALSE(WriteFileReplacing(Path("sub"), "x", reason));
  EXPECT_FALSE(WriteFileReplacing(Path("none/list.txt"), "x", reason));
}

TEST_F(DocumentFileTest, SaveKeepsPermissionsAndLinks) {
  Write("real.txt", "old");
  fs::permissions(dir_ / "real.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink(dir_ / "real.txt", dir_ / "link.txt");
  std::string reason;
  // Writing through link.txt must replace real.txt's contents, keep link.txt a symbolic link, and
  // keep real.txt's owner-read, owner-write and group-read mode.
  ASSERT_TRUE(WriteFileReplacing(Path("link.txt"), "new", reason)) << reason;
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
  EXPECT_EQ(Read("real.txt"), "new");
  EXPECT_EQ(fs::status(dir_ / "real.txt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A path with no file yet is created.
  ASSERT_TRUE(WriteFileReplacing(Path("fresh.txt"), "x", reason)) << reason;
  EXPECT_EQ(Read("fresh.txt"), "x");
}

TEST(DocumentEncode, FindsTheFirstCharacterCodePage932CannotWrite) {
  const std::u16string text = u"東京都\r\n大阪府𠮷野町ĉ\r\n";
  for (const LineEnd end : {LineEnd::CrLf, LineEnd::Lf, LineEnd::Cr}) {
    const EncodedDocument e = EncodeDocument(text, {DocumentEncoding::Cp932, end});
    ASSERT_EQ(e.unmappable, 8);  // an index into the CR LF text, whatever the file's line end
    const TextPlace place = PlaceOf(text, e.unmappable);
    EXPECT_EQ(place.line, 2);
    EXPECT_EQ(place.character, u"𠮷");
    // The question names the line, the character and its code point.
    const std::u16string q = UnmappableQuestion(place);
    EXPECT_NE(q.find(u"2行目"), std::u16string::npos);
    EXPECT_NE(q.find(u"𠮷"), std::u16string::npos);
    EXPECT_NE(q.find(u"U+20BB7"), std::u16string::npos);
  }
  const EncodedDocument utf8 = EncodeDocument(text, {DocumentEncoding::Utf8, LineEnd::Lf});
  EXPECT_EQ(utf8.unmappable, -1);
  // UTF-8 holds every character, and with the Lf format each CR LF of the text becomes a single
  // LF.
  EXPECT_EQ(FromUtf8(utf8.bytes), u"東京都\n大阪府𠮷野町ĉ\n");
  // Breaks kept in another kind move the character in the bytes, not in the text.
  const std::vector<LineEndAt> marked{{3, LineEnd::Cr}};
  for (const LineEnd end : {LineEnd::CrLf, LineEnd::Lf}) {
    // The break at text offset 3 is written as a lone CR whatever the main line end, and the
    // unmappable index stays 8 because it counts in the text, not the bytes.
    const EncodedDocument e = EncodeDocument(text, {DocumentEncoding::Cp932, end}, marked);
    EXPECT_EQ(e.unmappable, 8);
    EXPECT_EQ(EncodeDocument(text, {DocumentEncoding::Utf8, end}, marked).bytes,
              ToUtf8(end == LineEnd::CrLf ? u"東京都\r大阪府𠮷野町ĉ\r\n" : u"東京都\r大阪府𠮷野町ĉ\n"));
  }
}

}  // namespace
}  // namespace kirimo
