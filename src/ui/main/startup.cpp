#include "ui/main/startup.h"

#include "app/settings_store.h"
#include "dictionary/dictionary.h"
#include "text/text.h"

namespace kirimo {

StartUpVerdict StartUp(Settings& settings, const ProgramPaths& paths, UserPort& port, Dictionary& dictionary,
                       std::int16_t mainOuterHeight, std::int16_t mainOuterWidth) {
  ReadSettings(settings, paths, port, port, mainOuterHeight, mainOuterWidth);

  // Installed use: the user's own folders, and their first copy of the installed dictionary.
  // A failure is told; the dictionary search below then asks where the dictionary is.
  if (const std::u16string failure = PrepareUserFiles(paths, settings.dictionaryDir); !failure.empty())
    port.Message(failure);

  switch (PrepareDictionary(settings, port, port, &dictionary.folderLock)) {
    case PrepareResult::InPlace: break;
    case PrepareResult::GaveUp: return StartUpVerdict::EndNow;
    case PrepareResult::Failed:
      // The file was named in a message and stays for the user to replace; the settings are
      // still written, so that a dictionary directory chosen in this run is kept.
      return StartUpVerdict::Stop;
  }

  // A working file that does not open (damaged, or held by another program) is reported; the
  // main window is skipped and the shutdown still stores the file away.
  const std::u16string error = dictionary.OpenDictionary(settings.dictionaryDir, false);
  if (!error.empty()) {
    port.Message(error);
    return StartUpVerdict::Stop;
  }

  const bool goOn = EnsureIndexes(dictionary, port, port);
  return goOn ? StartUpVerdict::ShowMainWindow : StartUpVerdict::Stop;
}

std::u16string ShutDown(Settings& settings, const ProgramPaths& paths, Dictionary& dictionary) {
  const bool served = dictionary.HasServed();
  dictionary.CloseDictionary();
  PackDictionary(settings.dictionaryDir, served);
  dictionary.folderLock.Release();
  std::string reason;
  if (WriteSettings(settings, paths, &reason)) return {};
  std::u16string text = u"設定を保存できませんでした";
  text += kCRLF;
  text += paths.settingsDir + std::u16string(kSettingsFileName);
  if (!reason.empty()) {
    text += kCRLF;
    text += FromUtf8(reason);
  }
  return text;
}

}  // namespace kirimo
