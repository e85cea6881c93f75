/*
 * Fills an AppState's directories: all from one program directory, or from paths decided
 * elsewhere.
 */
#include "app/app_state.h"

namespace kirimo {

void InitAppState(AppState& state, std::u16string_view programDirectory) {
  state.AppDir.assign(programDirectory);
  if (state.AppDir.empty() || state.AppDir.back() != kDirSeparator) state.AppDir.push_back(kDirSeparator);
  state.HelpPath = state.AppDir + u"KIRIMO.HLP";
  state.Paths = ProgramPaths{};
  state.Paths.programDir = state.Paths.resourceDir = state.Paths.settingsDir = state.Paths.dictionaryDir =
      state.Paths.documentDir = state.AppDir;
}

void InitAppState(AppState& state, const ProgramPaths& paths) {
  InitAppState(state, paths.resourceDir);
  // Replaces the one-directory Paths just set; AppDir and HelpPath still derive from resourceDir.
  state.Paths = paths;
}

}  // namespace kirimo
