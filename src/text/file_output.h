#pragma once
// Writing a file so that a failure at any moment leaves the user's file whole.
//
// A regular file gets its new text in a temporary file beside it (created exclusively, with a
// random name), which is synced and then takes the file's place. The file keeps its owner,
// group and mode; a file with several hard links, or one whose owner the temporary file
// cannot take on, is instead overwritten in place, but only once the complete new text is
// synced in the temporary file. A symbolic link is written through to the file it names
// (created when it does not exist yet). A device, a FIFO or a socket is written to directly.
// Nothing is ever replaced by a file of another kind: a directory in the way is refused.

#include <filesystem>
#include <string>
#include <string_view>

namespace kirimo {

class FileOutput {
 public:
  FileOutput() = default;
  ~FileOutput();  // an output never committed leaves the old file as it was
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;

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

 private:
  void Discard();
  bool CopyInPlace(std::string& reason);

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  int error_ = 0;  // the first failure of Write
  bool direct_ = false;
  bool existed_ = false;
  bool inPlace_ = false;
  unsigned long long device_ = 0, inode_ = 0;
};

// The whole of `bytes` as the new content of `path`, through a FileOutput.
bool WriteFileSafely(const std::filesystem::path& path, std::string_view bytes, std::string& reason);

// The file a path names once every symbolic link in its last part is followed, even when that
// file does not exist yet. False (reason set) for a loop of links.
bool ResolveOutputPath(const std::filesystem::path& path, std::filesystem::path& resolved, std::string& reason);

}  // namespace kirimo
