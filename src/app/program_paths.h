#pragma once
// Where the program's files are, decided once at start from where the program itself lies.
//
// Portable use: the program's directory holds everything (help, cues, icon, logo, the
// dictionary, KIRIMO.INI) and is writable, as the build's application directory is.
// Installed use: the program lies in a read-only bin/ with its data in bin/../share/kirimo/;
// each user then keeps KIRIMO.INI in $XDG_CONFIG_HOME/kirimo/ and a working dictionary of
// their own in $XDG_DATA_HOME/kirimo/, copied from the installed one at their first start.

#include <string>
#include <string_view>

namespace kirimo {

enum class InstallMode { Portable, Installed };

// What the decision reads from the process's surroundings; tests make their own.
struct PathEnvironment {
  std::u16string home;           // $HOME
  std::u16string xdgConfigHome;  // $XDG_CONFIG_HOME, empty when unset
  std::u16string xdgDataHome;    // $XDG_DATA_HOME, empty when unset
};

// Every directory ends in the separator.
struct ProgramPaths {
  InstallMode mode = InstallMode::Portable;
  std::u16string programDir;     // where the executable lies
  std::u16string resourceDir;    // help, cues, icon, logo and the installed dictionary (read only)
  std::u16string settingsDir;    // KIRIMO.INI
  std::u16string dictionaryDir;  // the working dictionary a first start uses
  std::u16string documentDir;    // where the file dialogs start on a first start
};

// Portable use in `directory`: every file there. The separator is added when missing.
ProgramPaths PortablePaths(std::u16string_view directory);

// The help file, among the resources.
std::u16string HelpFilePath(const ProgramPaths& paths);

// The installed data directory beside a program in `programDir`: programDir/../share/kirimo/.
std::u16string InstalledResourceDir(std::u16string_view programDir);

// The decision itself, from facts given: installed when the program's directory does not hold
// the help file while bin/../share/kirimo does (an install, even one the user may write to, as
// root may write to /usr/bin), or when the program's directory cannot be written. XDG
// variables that are empty or relative are ignored, as their definition asks.
ProgramPaths DecideProgramPaths(std::u16string_view programDir, const PathEnvironment& env,
                                bool programDirWritable, bool programDirHasResources,
                                bool installedResourcesExist);

// The same for this process: reads the environment and looks at the file system.
ProgramPaths ProgramPathsFor(std::u16string_view programDir);
PathEnvironment CurrentEnvironment();

// The directory that holds the dictionary the lookup should read: the user's working one when
// it is there, otherwise (installed use before a first start) the installed one.
std::u16string DefaultDictionaryDir(const ProgramPaths& paths);

// Installed use: makes the user's settings and data directories (private to the user) and,
// when `dictionaryDir` is the user's data directory and holds no dictionary yet, copies the
// installed YUBINDIC.DAT there, through a temporary name so that an interrupted copy is never
// taken for a dictionary. Nothing to do in portable use. Returns "" or a message naming the
// file or directory that failed.
std::u16string PrepareUserFiles(const ProgramPaths& paths, std::u16string_view dictionaryDir);

}  // namespace kirimo
