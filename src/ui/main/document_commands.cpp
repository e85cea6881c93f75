#include "ui/main/commands.h"

namespace kirimo {

// The document commands are not wired yet: their menu items keep the enabled state the window gives them.
void ConnectDocumentCommands(Kirimo&) {}

}  // namespace kirimo
