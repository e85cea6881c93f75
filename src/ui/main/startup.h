#pragma once

#include <string>
// The sequence around the main window: settings read, dictionary made available and opened,
// indexes checked; at the end dictionary closed and stored away, settings written.

#include <cstdint>

#include "app/constants.h"
#include "app/program_paths.h"
#include "app/settings.h"
#include "app/user_port.h"

namespace kirimo {

class Dictionary;

enum class StartUpVerdict {
  ShowMainWindow,  // go on to the main window
  Stop,            // skip the main window, shut down in full (also when the
                   // dictionary file was refused)
  EndNow,          // the dictionary search was given up: end at once, nothing written
};

// Uses every part of `port`: messages, sounds, the dictionary location, the index progress.
// Reads the settings (defaults take the main window's outer size in twips), makes the
// dictionary available in settings.dictionaryDir, opens it shared and checks its indexes.
StartUpVerdict StartUp(Settings& settings, const ProgramPaths& paths, UserPort& port, Dictionary& dictionary,
                       std::int16_t mainOuterHeight, std::int16_t mainOuterWidth);

// Closes the dictionary, stores it away and writes the settings.
// Returns "" or, when the settings could not be written, the message that says so (the
// program shows it: a change of settings that is silently lost would surprise at the next start).
std::u16string ShutDown(Settings& settings, const ProgramPaths& paths, Dictionary& dictionary);

}  // namespace kirimo
