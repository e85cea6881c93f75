#pragma once
// The postal dictionary: the table 郵便番号辞書 in YUBINDIC.MDB, its record codec, the stored
// file YUBINDIC.DAT with its scrambled head, and the one-time index build.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings.h"
#include "app/user_port.h"
#include "dictionary/address_entry.h"
#include "dictionary/address_order.h"
#include "dictionary/db_engine.h"
#include "dictionary/random.h"

namespace kirimo {

// ---- Names -----------------------------------------------------------------------------
inline constexpr std::u16string_view kDictionaryTable = u"郵便番号辞書";
inline constexpr std::u16string_view kColumnCode7 = u"郵便番号７";
inline constexpr std::u16string_view kColumnCode5 = u"郵便番号５";
inline constexpr std::u16string_view kColumnPrefCode = u"県コード";
inline constexpr std::u16string_view kColumnAddress = u"住所";
inline constexpr std::u16string_view kColumnNote = u"備考";
inline constexpr std::u16string_view kIndexByAddress = u"住所順";
inline constexpr std::u16string_view kIndexByCode = u"郵便番号順";

inline constexpr std::u16string_view kStoredFileName = u"YUBINDIC.DAT";
inline constexpr std::u16string_view kWorkingFileName = u"YUBINDIC.MDB";
inline constexpr std::u16string_view kLockFileName = u"YUBINDIC.LDB";

// Bytes of the head that the stored form scrambles (1,024 little-endian 16-bit words).
inline constexpr std::size_t kScrambledHeadBytes = 2048;

// ---- Record codec ----------------------------------------------------------------------
// One row as stored, before decoding.
struct StoredRecord {
  std::int32_t code7 = 0;                // 郵便番号７, scrambled
  std::int32_t code5 = 0;                // 郵便番号５, old code minus Code7 div 100
  std::int16_t prefCode = 0;             // 県コード, XORed with the record's key byte
  std::u16string address;                // 住所
  std::optional<std::u16string> note;    // 備考, may be null
  bool operator==(const StoredRecord&) const = default;
};

// The decoding of a stored row (reseeds `random` for the key byte).
AddressEntry DecodeRecord(const StoredRecord& record, Random& random);
// The exact inverse for entries as the builder makes them: trimmed Address, MatchKey and Note,
// no "@" in them. Address != MatchKey is written as 住所 = MatchKey, 備考 = "@Address@Note".
StoredRecord EncodeEntry(const AddressEntry& entry, Random& random);

// The per-record key byte that 県コード is XORed with.
int PrefKeyByte(std::int32_t code7, Random& random);

// A dictionary file that cannot serve: missing table or column, a value of the wrong kind or
// outside its column's range, an engine failure. The text names the file. Cursor moves of the
// engine layer throw DbError itself (a damaged page, a lost file): catching DbError takes both.
class DictionaryError : public DbError {
 public:
  DictionaryError(const std::u16string& message);
  const std::u16string& Message() const { return message_; }

 private:
  std::u16string message_;
};

// ---- Folder lock -----------------------------------------------------------------------
// One program at a time works in a dictionary folder: the window program while it runs, the
// builder while it writes. The lock is a file in the folder (".kirimo-folder.lock", there while
// it is held) that belongs to the folder's owner and that only the owner can open, so two application directories whose
// settings name the same folder still meet at it, and nobody who can only read the folder can
// hold it. Whoever takes it removes what killed runs left in the folder.
class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock() { Release(); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Takes the folder (dir ends in the separator). False when another holds it, with `holder`
  // naming that program, or when there is no lock this process may hold (`holder` empty): the
  // folder cannot be opened, or it is not the caller's own.
  bool Take(std::u16string_view dir, std::u16string& holder);
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::filesystem::path file_;
};

// "kirimo (プロセス 1234)" for the process holding the folder's lock; empty when none does
// or it cannot be told.
std::u16string FolderLockHolder(std::u16string_view dir);
// The message for a folder held by another program.
std::u16string FolderInUseMessage(std::u16string_view dir, std::u16string_view holder);
// An engine failure on the dictionary file: `head` and the file's name, then on the next
// line the engine's own words.
DictionaryError DictionaryFailure(std::u16string_view head, const std::filesystem::path& file, const DbError& e);
inline constexpr std::u16string_view kCannotRead = u"郵便番号辞書を読めません: ";
inline constexpr std::u16string_view kCannotWrite = u"郵便番号辞書を書けません: ";

// ---- The open dictionary ---------------------------------------------------------------
class Dictionary {
 public:
  Dictionary() = default;
  ~Dictionary();
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;

  // Opens dir + YUBINDIC.MDB (dir ends in the separator) and checks the table and its five
  // columns. Returns "" on success, otherwise an error text naming the file; the dictionary
  // is then closed.
  std::u16string OpenDictionary(std::u16string_view dir, bool exclusive);
  // Opens the dictionary of `dir` for reading only and leaves every file as it is, so that
  // it can be used while the window program runs: YUBINDIC.MDB in place when there is one,
  // else YUBINDIC.DAT read into memory with its head restored there. "" on success, otherwise
  // an error text naming the file.
  std::u16string OpenDictionaryReadOnly(std::u16string_view dir);
  // Closes the database; harmless when nothing is open.
  void CloseDictionary();

  bool IsOpen() const { return db_ != nullptr; }
  // True once OpenDictionary has succeeded on this object: the working file then is a dictionary.
  bool HasServed() const { return served_; }

  // The folder of the window program's working file, held from start-up to shutdown.
  FolderLock folderLock;
  const std::u16string& Dir() const { return dir_; }
  std::filesystem::path FilePath() const;  // the file opened (dir + YUBINDIC.MDB until then)
  Database& Db();  // must be open

  int IndexCount();

  // Hands every record as stored, with its row (to update it in place), to `visit`, in the
  // order of `index`. Throws DictionaryError on a damaged record, DbError when the file fails.
  void ForEachRecord(std::u16string_view index, const std::function<void(StoredRecord&, TableRow&)>& visit);

  // Every entry decoded, in 住所順 order (key, then row id). The dictionary never changes
  // once its indexes are built, so a copy taken at open stays true. Throws DictionaryError.
  std::vector<AddressEntry> ReadAllInAddressOrder();

  // Every record with its stored key, in 住所順 order: the copy the index build kept with the
  // indexes when it is there and nobody has written the file since, otherwise (no copy, a
  // damaged or outdated one) read record by record. Throws DictionaryError.
  AddressOrder ReadAddressOrder();
  // Only the kept copy: nothing when there is none or it cannot be trusted.
  std::optional<AddressOrder> ReadAddressOrderCopy();
  // The first kCompactHeadBytes of the kept copy, which identify it, and its whole `size`,
  // without reading the rest: nothing when there is none or it cannot be trusted.
  std::optional<std::string> ReadAddressOrderCopyHead(std::size_t& size);
  // The same, always read record by record from the table.
  std::vector<IndexedEntry> ReadAddressOrderFromTable();

  Random random;  // reseeded before every use

 private:
  std::u16string dir_;
  bool served_ = false;
  std::unique_ptr<Database> db_;
  std::u16string CheckTable(const std::u16string& head);
  // The record a row holds (throws DictionaryError when damaged).
  StoredRecord ReadStoredRecord(const TableRow& row) const;
  // DecodeRecord, refusing a record whose old code leaves its range. Throws DictionaryError.
  AddressEntry DecodeStoredRecord(const StoredRecord& record, const TableRow& row);
  int col7_ = -1, col5_ = -1, colPref_ = -1, colAddress_ = -1, colNote_ = -1;
};

// ---- Stored file -----------------------------------------------------------------------
enum class PrepareResult {
  InPlace,  // YUBINDIC.MDB is in place in settings.dictionaryDir
  GaveUp,   // the user gave up in the location dialog: end the program at once
  Failed,   // the stored file is not a dictionary; a message was shown: end the program
};

// Start-up: makes DictionaryDir + YUBINDIC.MDB available, asking locator.LocateDictionary()
// (after "郵便番号辞書が見つかりません") when neither file is there; the accepted directory goes
// into settings.dictionaryDir. The working file is a copy of YUBINDIC.DAT with its head
// restored: the stored file stays as it is until a working file has served. A working file
// left by a run that never reached its shutdown is used when its head reads as a database;
// one that does not, beside a stored file, is dropped for it. With `lock`, the folder is
// taken first and a folder held by another program ends the start (Failed, reported).
// A kill at any step leaves files that the next start opens.
PrepareResult PrepareDictionary(Settings& settings, MessagePort& messages, DictionaryLocator& locator,
                                FolderLock* lock = nullptr);

// Shutdown (the database already closed): when the working file has served in this run
// (`proven`), it becomes the scrambled YUBINDIC.DAT through a complete copy that then takes
// the stored file's place, and a stray YUBINDIC.LDB is removed. An unproven working file is
// never stored: beside a stored file it is dropped (unless a SQLite journal beside it may
// still be needed to recover it), otherwise left for the user. Failures are swallowed; never
// reports one.
void PackDictionary(std::u16string_view dir, bool proven = true);

// XORs the scramble stream into the first 2,048 bytes of the file, in place; applying it twice
// restores the file. Refuses (false) a file shorter than 2,048 bytes or one it cannot write.
bool ScrambleHeader(const std::filesystem::path& path);
// The scramble stream word i (0..1023), each between 0 and 32766.
std::vector<std::uint16_t> ScrambleStream();
// True when the file's head reads as a plain (unscrambled) database.
bool ReadsAsDatabase(const std::filesystem::path& path);

// "決定" of the location dialog: trims, cuts a trailing file name YUBINDIC.DAT (any letter
// case) and ensures the trailing separator. Letter case is kept: the file system is
// case-sensitive.
std::u16string NormalizeDictionaryDir(std::u16string_view typed);
// True when dir + YUBINDIC.DAT exists.
bool HasStoredDictionary(std::u16string_view dir);

// ---- Index building --------------------------------------------------------------------
// Start-up, with the dictionary open shared: passes when the table has more than one index;
// otherwise asks, and on OK builds the indexes through progress.RunWithProgress (with the
// progress window) and reopens the dictionary shared. Returns false when the user declined, or
// stopped the build in its progress window ("実行を中止します" shown either way), or the build
// failed (reported); the file is then as it was before.
bool EnsureIndexes(Dictionary& dictionary, MessagePort& messages, ProgressPort& progress);

// Creates 住所順 and 郵便番号順 and folds every address key, in one transaction; the
// dictionary must be open exclusively. Progress "補正 +N" every tenth rewritten record; `progress`
// may throw from that report to stop the build, which then rolls back.
// Also keeps the decoded address order in the file (kAddressOrderTable), so that opening the
// dictionary for a lookup need not decode every record again.
// Returns the number of rewritten records. Throws DictionaryError (rolled back) on failure.
int BuildIndexes(Dictionary& dictionary, ProgressReport& progress);

// The table that holds the copy of the decoded address order.
inline constexpr std::u16string_view kAddressOrderTable = u"住所順キャッシュ";
// Within the open transaction: (re)writes the copy from the table as it now stands.
void StoreAddressOrder(Dictionary& dictionary);
// After the transaction that stored the copy: marks it as taken from the file as it is now.
// Needs the exclusive open; without it, or when this fails, the copy stays unused.
void SealAddressOrder(Dictionary& dictionary);

}  // namespace kirimo
