#pragma once
// Each subsystem wires its own menu commands into the main window, so that a window's
// behaviour stays in that window's files.

#include <QString>

#include <string>

namespace kirimo {

class MainWindow;

void ConnectDocumentCommands(MainWindow& window);    // open, save, find, find next, replace, replace next
void ConnectConversionCommands(MainWindow& window);  // whole text, selection, undo, view log
void ConnectSettingsCommands(MainWindow& window);    // the settings dialog, the dictionary update

// The dictionary update once its source is chosen: built with the progress window, put in
// place of the working dictionary when it succeeded, reported either way.
void UpdateDictionaryFrom(MainWindow& window, const QString& sourcePath);

// A document named on the command line, read as the open command reads the chosen file.
void OpenDocumentAtStart(MainWindow& window, const std::u16string& path);
// A document another start of the program handed over, opened as the open command opens the
// chosen file, the question about unsaved changes included.
void OpenDocumentHandedOver(MainWindow& window, const std::u16string& path);

}  // namespace kirimo
