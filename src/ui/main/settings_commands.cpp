#include "ui/main/commands.h"

namespace kirimo {

// The settings commands are not wired yet: their menu items keep the enabled state the window gives them.
void ConnectSettingsCommands(Kirimo&) {}

}  // namespace kirimo
