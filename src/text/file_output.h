#pragma once
// Writing a file so that a failure at any moment leaves the user's file whole.
//
// A regular file gets its new text in a temporary file beside it (created exclusively, with a
// short random name, locked while it is written), which is synced and then takes the file's
// place in one rename: the name holds the whole old text or the whole new one at every
// instant. The file keeps its owner, group, mode, ACL and extended attributes. A file with
// several hard links gets a name of its own (the other names keep the old text, and the caller
// is told). Only where the replacement cannot look like the file (another owner that only root
// may give away, an attribute that cannot be copied) is the file overwritten in place, once the
// complete new text is synced beside it; such a file with other hard links is refused. A file without write permission is refused, as an
// editor refuses it. A symbolic link is written through to the file it names (created when it
// does not exist yet), except another user's link in a shared sticky folder such as /tmp. A
// device, a FIFO or a socket is written to directly, unless the caller asks for a regular file
// only. Nothing is ever replaced by a file of another kind: a directory in the way is refused.
//
// A temporary file left by a killed run (".kirimo-<16 hex digits>.tmp", ours, no longer
// locked by a live writer) is removed by the next output into the same folder.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kirimo {

// What a file looked like when it was read: a later write refuses to replace it if it changed
// meanwhile (another program appended a line, an editor saved over it).
struct FileStamp {
  bool valid = false;
  std::uint64_t device = 0, inode = 0;
  std::int64_t size = 0;
  std::int64_t mtimeNs = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of the file at `path` now (invalid when it is not there).
FileStamp StampOfFile(const std::filesystem::path& path);
// The stamp of an open file.
FileStamp StampOfDescriptor(int fd);

class FileOutput {
 public:
  FileOutput() = default;
  ~FileOutput();  // an output never committed leaves the old file as it was
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;

  // Anything but a regular file at the name (a FIFO, a device) is refused instead of written
  // to: for files the program owns, where writing to a pipe would wait for ever. Before Open.
  void RequireRegularFile() { regularOnly_ = true; }
  // Commit refuses to replace the file unless it still looks as `stamp` says. Before Commit.
  void ExpectUnchanged(const FileStamp& stamp) { expected_ = stamp; }

  // Prepares the output. False, with the system's reason, when it cannot be written.
  bool Open(const std::filesystem::path& path, std::string& reason);
  // Appends bytes. After a failure every later call does nothing and Commit fails.
  bool Write(std::string_view bytes);
  // Makes the written text the file's content. False, with the reason, when that failed; the
  // old file is then as it was (for a device or FIFO, whatever was already written stays).
  bool Commit(std::string& reason);

  // True when the output goes straight to a device, FIFO or socket.
  bool Direct() const { return direct_; }
  // The file actually written (a symbolic link resolved).
  const std::filesystem::path& Target() const { return target_; }
  // Something the user should know about a committed write (its hard links parted); English.
  const std::string& Note() const { return note_; }

 private:
  void Discard();
  bool CopyInPlace(std::string& reason);
  bool CopyAttributes();

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  int error_ = 0;  // the first failure of Write
  bool direct_ = false;
  bool existed_ = false;
  bool inPlace_ = false;
  bool regularOnly_ = false;
  unsigned long long device_ = 0, inode_ = 0;
  unsigned long links_ = 1;
  FileStamp expected_;
  std::string note_;
};

// The whole of `bytes` as the new content of `path`, through a FileOutput. `note`, when given,
// gets the output's note.
bool WriteFileSafely(const std::filesystem::path& path, std::string_view bytes, std::string& reason,
                     bool regularOnly = false, std::string* note = nullptr);

// The file a path names once every symbolic link in its last part is followed, even when that
// file does not exist yet. False (reason set) for a loop of links, and for a link in a sticky
// folder that others may write to (/tmp) when neither the caller nor the folder's owner owns
// it: the kernel follows no such link for us either.
bool ResolveOutputPath(const std::filesystem::path& path, std::filesystem::path& resolved, std::string& reason);

// The short name of an output's temporary file, and whether a name is one.
std::string TemporaryName();
bool IsTemporaryName(std::string_view name);
// Removes from `dir` the temporary files of our own that no live writer holds: names as
// TemporaryName() makes them, or `legacyPrefix` + 16 hex digits + ".tmp" when a prefix is
// given (the names of earlier versions). Only regular files owned by the caller.
void RemoveLeftoverTemporaries(const std::filesystem::path& dir, std::string_view legacyPrefix = {});

}  // namespace kirimo
