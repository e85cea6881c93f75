#pragma once
// Each subsystem wires its own menu commands into the main window, so that a window's
// behaviour stays in that window's files.

namespace kirimo {

class Kirimo;

void ConnectDocumentCommands(Kirimo& window);    // open, save, find, find next, replace, replace next
void ConnectConversionCommands(Kirimo& window);  // whole text, selection, undo, view log
void ConnectSettingsCommands(Kirimo& window);    // the settings dialog

}  // namespace kirimo
