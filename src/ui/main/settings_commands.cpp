#include "ui/main/commands.h"

#include <QAction>

#include "ui/main/kirimo_window.h"
#include "ui/settings/setting.h"

namespace kirimo {

void ConnectSettingsCommands(Kirimo& window) {
  QObject::connect(window.mnSetting, &QAction::triggered, &window, [&window] {
    // Each showing loads the dialog afresh from the settings.
    Setting dialog(window.settings(), window.port(), &window);
    dialog.exec();
  });
}

}  // namespace kirimo
