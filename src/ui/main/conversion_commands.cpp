#include "ui/main/commands.h"

namespace kirimo {

// The conversion commands are not wired yet: their menu items keep the enabled state the window gives them.
void ConnectConversionCommands(Kirimo&) {}

}  // namespace kirimo
