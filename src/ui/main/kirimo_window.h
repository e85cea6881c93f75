#pragma once
// The main window: the document, the menus of every command, the web-address strip and the logo.
// Each subsystem wires its own menu commands (commands.h); this class owns the window itself.

#include <QMainWindow>

#include <cstdint>
#include <string>

#include "app/program_paths.h"
#include "document/document_session.h"

class QAction;
class QLabel;
class QMenu;

namespace kirimo {

struct Settings;
class UserPort;
class Dictionary;
class RichTextBox;
class HelpViewer;

class Kirimo : public QMainWindow {
  Q_OBJECT

 public:
  // `dictionary` may be null (tests without a dictionary). The window is built at its created
  // size with the menu items enabled as at first start; the program entry builds it before
  // reading the settings, whose defaults take its outer size. Ends by letting each subsystem
  // wire its commands.
  // `paths` tells where the icon, the logo and the help file are.
  Kirimo(Settings& settings, const ProgramPaths& paths, UserPort& port, Dictionary* dictionary,
         QWidget* parent = nullptr);
  ~Kirimo() override;

  Settings& settings() { return settings_; }
  const ProgramPaths& paths() const { return paths_; }
  DocumentSession& session() { return session_; }
  UserPort& port() { return port_; }
  Dictionary* dictionary() { return dictionary_; }

  // Whether the text differs from what was last opened or saved (or the empty text at start).
  bool Modified() const;
  // The text as it stands is what was opened or saved.
  void MarkUnmodified();

  // Caption from the session's path: "Kirimo（V1.44） " with "[path]" appended when a document is open.
  void UpdateCaption();
  // Document above the strip, strip along the bottom edge; nothing while minimised.
  void LayoutMain();

  // Applies the saved geometry and window state, places the logo, sets the first enabled state.
  // Runs once before the window is first shown (the program entry calls it after ReadSettings).
  void Load();

  // The commands of this window, public so that tests can drive them.
  void ShowHelpContents();  // the help command: cue, then F1 to the program itself
  void OpenHelpViewer();    // what F1 does: the help file at its contents
  void ShowVersion();       // the version box
  void OnAddressStripClicked();

  // Menus, in order.
  QMenu* menuFile = nullptr;
  QAction* mnFileRead = nullptr;
  QAction* mnFileWrite = nullptr;
  QAction* mnSep1 = nullptr;
  QAction* mnExit = nullptr;
  QMenu* menuRun = nullptr;
  QAction* mnStart = nullptr;
  QAction* mnParts = nullptr;
  QAction* mnSep5 = nullptr;
  QAction* mnUndo = nullptr;
  QAction* mnSep4 = nullptr;
  QAction* mnViewLog = nullptr;
  QMenu* menuSearch = nullptr;
  QAction* mnFind = nullptr;
  QAction* mnFind2 = nullptr;
  QAction* mnSep2 = nullptr;
  QAction* mnExchange = nullptr;
  QAction* mnExchange2 = nullptr;
  QMenu* menuOption = nullptr;
  QAction* mnSetting = nullptr;
  QAction* mnDictionaryUpdate = nullptr;  // a new dictionary from Japan Post's downloaded data
  QMenu* menuHelp = nullptr;
  QAction* mnHelp = nullptr;
  QAction* mnSep3 = nullptr;
  QAction* mnVersion = nullptr;

  // Controls.
  RichTextBox* RichTextBox1 = nullptr;  // the document; hidden until the first open or save
  QLabel* Label2 = nullptr;             // the web-address strip
  QLabel* Image1 = nullptr;             // the logo; a click shows the version box

  // Per-window state kept for the whole run.
  std::u16string SearchText;
  std::u16string ReplaceText;
  std::int16_t ReplaceMode = 1;  // 0 simple, 1 continuous, 2 batch
  std::int64_t FindPos = 0;      // 0-based position of the last hit, -1 after a miss

 signals:
  // The close request succeeded: the program goes on to its shutdown.
  void Closed();
  // The working dictionary was replaced (and opened again): what was taken from it is stale.
  void DictionaryReplaced();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateMenus();
  void CreateControls();
  void PlaceLogo();
  void RecordGeometry();
  void RecordWindowState();
  int ClientWidth() const;
  int ClientHeight() const;

  Settings& settings_;
  const ProgramPaths paths_;
  DocumentSession session_;
  UserPort& port_;
  Dictionary* dictionary_;
  QWidget* client_ = nullptr;
  HelpViewer* helpViewer_ = nullptr;
  QSize pendingOuterSize_;  // recorded outer size, applied once the frame is known
  bool centreWhenShown_ = false;
  bool shownOnce_ = false;
};

}  // namespace kirimo
