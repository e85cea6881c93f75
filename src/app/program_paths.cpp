#include "app/program_paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/constants.h"
#include "text/text.h"

namespace kirimo {

namespace {

namespace fs = std::filesystem;

constexpr std::u16string_view kHelpFileName = u"KIRIMO.HLP";
constexpr std::u16string_view kStoredDictionary = u"YUBINDIC.DAT";
// The lookup's arrays made by the index build and kept beside the dictionary; a copy that is
// missing or does not fit the dictionary only costs speed, since the lookup then makes them.
constexpr std::u16string_view kStoredPreparedIndex = u"YUBINDIC.IDX";
constexpr std::u16string_view kWorkingDictionary = u"YUBINDIC.MDB";

std::u16string WithSeparator(std::u16string dir) {
  if (dir.empty() || dir.back() != kDirSeparator) dir.push_back(kDirSeparator);
  return dir;
}

// An XDG base directory: the variable when it holds an absolute path, else HOME + fallback.
std::u16string BaseDir(const std::u16string& variable, const std::u16string& home, std::u16string_view fallback) {
  if (!variable.empty() && variable.front() == u'/') return WithSeparator(variable);
  return WithSeparator(home) + std::u16string(fallback);
}

std::u16string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? FromUtf8(v) : std::u16string();
}

bool Exists(const std::u16string& path) {
  std::error_code ec;
  return fs::exists(ToPath(path), ec);
}

bool HasDictionary(const std::u16string& dir) {
  return Exists(dir + std::u16string(kStoredDictionary)) || Exists(dir + std::u16string(kWorkingDictionary));
}

// A directory of the user's own; XDG asks for 0700 on what it creates.
std::u16string MakePrivateDir(const std::u16string& dir) {
  std::error_code ec;
  const fs::path path = ToPath(dir);
  if (fs::is_directory(path, ec)) return {};
  fs::create_directories(path, ec);
  if (ec) return u"フォルダを作れません: " + dir + u"\r\n" + FromUtf8(ec.message());
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace, ec);
  return {};
}

}  // namespace

std::u16string InstalledResourceDir(std::u16string_view programDir) {
  std::u16string dir = WithSeparator(std::u16string(programDir));
  dir += u"../share/kirimo/";
  // Spelled without the "..", so that messages and the settings file show a plain path.
  return WithSeparator(FromPath(ToPath(dir).lexically_normal()));
}

ProgramPaths PortablePaths(std::u16string_view directory) {
  ProgramPaths paths;
  paths.programDir = WithSeparator(std::u16string(directory));
  paths.resourceDir = paths.settingsDir = paths.dictionaryDir = paths.documentDir = paths.programDir;
  return paths;
}

std::u16string HelpFilePath(const ProgramPaths& paths) {
  return WithSeparator(paths.resourceDir) + std::u16string(kHelpFileName);
}

ProgramPaths DecideProgramPaths(std::u16string_view programDir, const PathEnvironment& env,
                                bool programDirWritable, bool programDirHasResources,
                                bool installedResourcesExist) {
  ProgramPaths paths;
  paths.programDir = WithSeparator(std::u16string(programDir));
  const bool installedLayout = !programDirHasResources && installedResourcesExist;
  if (!installedLayout && programDirWritable) {
    paths.mode = InstallMode::Portable;
    paths.resourceDir = paths.settingsDir = paths.dictionaryDir = paths.documentDir = paths.programDir;
    return paths;
  }
  paths.mode = InstallMode::Installed;
  paths.resourceDir = installedLayout ? InstalledResourceDir(paths.programDir) : paths.programDir;
  paths.settingsDir = BaseDir(env.xdgConfigHome, env.home, u".config/") + u"kirimo/";
  paths.dictionaryDir = BaseDir(env.xdgDataHome, env.home, u".local/share/") + u"kirimo/";
  paths.documentDir = WithSeparator(env.home);
  return paths;
}

PathEnvironment CurrentEnvironment() {
  PathEnvironment env;
  env.home = Env("HOME");
  if (env.home.empty()) {
    // Started without a login environment (a service, `env -i`): the account's own home.
    if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_dir) env.home = FromUtf8(account->pw_dir);
  }
  env.xdgConfigHome = Env("XDG_CONFIG_HOME");
  env.xdgDataHome = Env("XDG_DATA_HOME");
  return env;
}

ProgramPaths ProgramPathsFor(std::u16string_view programDir) {
  const std::u16string dir = WithSeparator(std::u16string(programDir));
  const std::string native = ToUtf8(dir);
  const bool writable = ::access(native.c_str(), W_OK) == 0;
  return DecideProgramPaths(dir, CurrentEnvironment(), writable, Exists(dir + std::u16string(kHelpFileName)),
                            Exists(InstalledResourceDir(dir) + std::u16string(kHelpFileName)));
}

std::u16string DefaultDictionaryDir(const ProgramPaths& paths) {
  if (paths.mode == InstallMode::Portable || HasDictionary(paths.dictionaryDir)) return paths.dictionaryDir;
  return paths.resourceDir;
}

namespace {

// Copies the installed prepared index beside the user's first copy of the dictionary. Best
// effort: without it the lookup makes its arrays in memory, so a failure is not reported.
void CopyPreparedIndex(const std::u16string& source, const std::u16string& target) {
  if (!Exists(source)) return;
  const std::u16string partial = target + u".copy";
  std::error_code ec;
  fs::copy_file(ToPath(source), ToPath(partial), fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::permissions(ToPath(partial), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
  if (!ec) fs::rename(ToPath(partial), ToPath(target), ec);
  if (ec) fs::remove(ToPath(partial), ec);
}

}  // namespace

std::u16string PrepareUserFiles(const ProgramPaths& paths, std::u16string_view dictionaryDir) {
  if (paths.mode == InstallMode::Portable) return {};
  for (const std::u16string& dir : {paths.settingsDir, paths.dictionaryDir}) {
    if (std::u16string failure = MakePrivateDir(dir); !failure.empty()) return failure;
  }
  if (dictionaryDir != paths.dictionaryDir || HasDictionary(paths.dictionaryDir)) return {};
  const std::u16string source = paths.resourceDir + std::u16string(kStoredDictionary);
  if (!Exists(source)) return {};  // the start-up's own search asks where the dictionary is

  const std::u16string target = paths.dictionaryDir + std::u16string(kStoredDictionary);
  const std::u16string partial = target + u".copy";
  std::error_code ec;
  fs::copy_file(ToPath(source), ToPath(partial), fs::copy_options::overwrite_existing, ec);
  if (!ec) {
    // The installed file is read-only for the user; their copy is theirs to rewrite.
    fs::permissions(ToPath(partial), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
  }
  if (!ec) {
    // On disk before it takes the name a start looks for: a crash never leaves a short copy there.
    const int fd = ::open(ToUtf8(partial).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) ec = std::error_code(errno, std::generic_category());
    if (fd >= 0) ::close(fd);
  }
  if (!ec) fs::rename(ToPath(partial), ToPath(target), ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(ToPath(partial), ignored);
    return u"郵便番号辞書をコピーできません: " + source + u" → " + target + u"\r\n" + FromUtf8(ec.message());
  }
  CopyPreparedIndex(paths.resourceDir + std::u16string(kStoredPreparedIndex),
                    paths.dictionaryDir + std::u16string(kStoredPreparedIndex));
  return {};
}

}  // namespace kirimo
