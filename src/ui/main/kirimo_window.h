#pragma once
// The main window: the document, the menus of every command, the web-address strip and the logo.
// Each subsystem wires its own menu commands (commands.h); this class owns the window itself.

#include <QMainWindow>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/program_paths.h"
#include "document/document_session.h"
#include "document/find_replace.h"

class QAction;
class QLabel;

namespace kirimo {

struct Settings;
class UserPort;
class Dictionary;
class RichTextBox;
class HelpViewer;

// The menu commands, in menu order. Each action's object name is its enumerator's name with a
// lower-case first letter and "Action" appended ("findNextAction").
enum class MainCommand {
  Open,              // ﾌｧｲﾙ読込
  Save,              // ﾌｧｲﾙ保存
  Exit,              // 終了
  ConvertAll,        // 全体変換
  ConvertSelection,  // 選択範囲変換
  UndoConversion,    // 変換前の状態に戻す
  ViewLog,           // 変換ログの参照
  Find,              // 文字検索
  FindNext,          // 次を検索
  Replace,           // 文字置換
  ReplaceNext,       // 次を置換
  Settings,          // 設定
  DictionaryUpdate,  // 辞書更新: a new dictionary from Japan Post's downloaded data
  HelpContents,      // 目次
  Version,           // ﾊﾞｰｼﾞｮﾝ情報
  CheckCodes,        // 郵便番号を照合: the codes already written against their addresses
  CorrectCodes,      // 照合した郵便番号を訂正: those that differ, corrected in one edit
  Count
};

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

  // The document; hidden until the first open or save.
  RichTextBox* Document() const { return document_; }
  // The menu command `command`, for the code that wires, enables and renames it.
  QAction* Action(MainCommand command) const { return actions_[static_cast<std::size_t>(command)]; }
  // What the find and replace commands keep between uses, as long as the program runs.
  SearchState& Search() { return search_; }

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
  void DisableDocumentCommands();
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
  std::array<QAction*, static_cast<std::size_t>(MainCommand::Count)> actions_{};
  SearchState search_;
  QWidget* client_ = nullptr;
  RichTextBox* document_ = nullptr;
  QLabel* addressStrip_ = nullptr;  // the web-address strip; a click offers to copy it
  QLabel* logo_ = nullptr;          // a click shows the version box
  HelpViewer* helpViewer_ = nullptr;
  QSize pendingOuterSize_;  // recorded outer size, applied once the frame is known
  bool centreWhenShown_ = false;
  bool shownOnce_ = false;
};

}  // namespace kirimo
