#include "ui/main/main_window.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>

#include "app/constants.h"
#include "app/common.h"
#include "app/settings.h"
#include "app/user_port.h"
#include "dictionary/dictionary.h"
#include "dictionary/dictionary_update.h"
#include "ui/main/commands.h"
#include "ui/main/help_window.h"
#include "ui/platform/platform.h"
#include "ui/richtext/rich_text_box.h"

namespace kirimo {

namespace {

// The client area the window is created with: room for a line of a list as people keep them
// (about 80 characters) and some 20 lines of it.
constexpr int kClientColumns = 80;
constexpr int kClientLines = 20;

constexpr char16_t kHomePage[] = u"https://kirimo.example.jp/";

int StateCode(Qt::WindowStates states) {
  if (states & Qt::WindowMinimized) return 1;
  if (states & Qt::WindowMaximized) return 2;
  return 0;
}

Qt::WindowStates StateFromCode(int code) {
  switch (code) {
    case 1: return Qt::WindowMinimized;
    case 2: return Qt::WindowMaximized;
    default: return Qt::WindowNoState;
  }
}

}  // namespace

MainWindow::MainWindow(Settings& settings, const ProgramPaths& paths, UserPort& port, Dictionary* dictionary,
               QWidget* parent)
    : QMainWindow(parent), settings_(settings), paths_(paths), port_(port), dictionary_(dictionary) {
  setObjectName(QStringLiteral("Kirimo"));
  setWindowTitle(QStringLiteral("Kirimo"));
  SetColour(this, QColor(224, 224, 224), QPalette::Window);
  setAutoFillBackground(true);
  const QString icon = ToQString(paths_.resourceDir) + QStringLiteral("KIRIMO.PNG");
  if (QFileInfo(icon).isFile()) setWindowIcon(QIcon(icon));

  CreateMenus();
  CreateControls();

  // The created client area, below the menu bar, measured in the document's font.
  const QSize client(CharacterWidth(document_, kClientColumns),
                     LineHeight(document_, kClientLines) + addressStrip_->sizeHint().height());
  resize(client.width(), client.height() + menuBar()->sizeHint().height());

  ConnectDocumentCommands(*this);
  ConnectConversionCommands(*this);
  ConnectSettingsCommands(*this);
}

MainWindow::~MainWindow() = default;

void MainWindow::CreateMenus() {
  auto item = [this](QMenu* menu, MainCommand command, const char* name, const QString& caption,
                     const QKeySequence& shortcut = {}) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) a->setShortcut(shortcut);
    actions_[static_cast<std::size_t>(command)] = a;
    return a;
  };
  auto menu = [this](const char* name, const QString& caption) {
    QMenu* m = menuBar()->addMenu(caption);
    m->setObjectName(QString::fromLatin1(name));
    return m;
  };

  QMenu* file = menu("fileMenu", QStringLiteral("ﾌｧｲﾙ(&F)"));
  item(file, MainCommand::Open, "openAction", QStringLiteral("ﾌｧｲﾙ読込(&R)"));
  item(file, MainCommand::Save, "saveAction", QStringLiteral("ﾌｧｲﾙ保存(&W)"));
  file->addSeparator();
  item(file, MainCommand::Exit, "exitAction", QStringLiteral("終了(&X)"));

  QMenu* run = menu("runMenu", QStringLiteral("実行(&R)"));
  item(run, MainCommand::ConvertAll, "convertAllAction", QStringLiteral("全体変換(&S)"), QKeySequence(Qt::CTRL | Qt::Key_S));
  item(run, MainCommand::ConvertSelection, "convertSelectionAction", QStringLiteral("選択範囲変換(&P)"),
       QKeySequence(Qt::CTRL | Qt::Key_P));
  run->addSeparator();
  item(run, MainCommand::UndoConversion, "undoConversionAction", QStringLiteral("変換前の状態に戻す(&R)"),
       QKeySequence(Qt::CTRL | Qt::Key_R));
  run->addSeparator();
  item(run, MainCommand::CheckCodes, "checkCodesAction", QStringLiteral("郵便番号を照合(&C)"));
  item(run, MainCommand::CorrectCodes, "correctCodesAction", QStringLiteral("照合した郵便番号を訂正(&E)"));
  run->addSeparator();
  item(run, MainCommand::ViewLog, "viewLogAction", QStringLiteral("変換ログの参照(&V)"), QKeySequence(Qt::CTRL | Qt::Key_W));

  QMenu* search = menu("searchMenu", QStringLiteral("検索(&S)"));
  item(search, MainCommand::Find, "findAction", QStringLiteral("文字検索(&F)"), QKeySequence(Qt::CTRL | Qt::Key_F));
  item(search, MainCommand::FindNext, "findNextAction", QStringLiteral("次を検索"), QKeySequence(Qt::Key_F3));
  search->addSeparator();
  item(search, MainCommand::Replace, "replaceAction", QStringLiteral("文字置換(&H)"), QKeySequence(Qt::CTRL | Qt::Key_H));
  item(search, MainCommand::ReplaceNext, "replaceNextAction", QStringLiteral("次を置換"), QKeySequence(Qt::Key_F4));

  QMenu* option = menu("optionMenu", QStringLiteral("ｵﾌﾟｼｮﾝ(&O)"));
  item(option, MainCommand::Settings, "settingsAction", QStringLiteral("設定(&S)"));
  item(option, MainCommand::DictionaryUpdate, "dictionaryUpdateAction", QStringLiteral("辞書更新(&U)..."));

  QMenu* help = menu("helpMenu", QStringLiteral("ﾍﾙﾌﾟ(&H)"));
  item(help, MainCommand::HelpContents, "helpContentsAction", QStringLiteral("目次(&C)"));
  help->addSeparator();
  item(help, MainCommand::Version, "versionAction", QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&A)"));

  // The shortcuts work while the document has the focus, and while the menus are closed.
  for (MainCommand c : {MainCommand::ConvertAll, MainCommand::ConvertSelection, MainCommand::UndoConversion,
                        MainCommand::ViewLog, MainCommand::Find, MainCommand::FindNext, MainCommand::Replace,
                        MainCommand::ReplaceNext})
    addAction(Action(c));

  DisableDocumentCommands();

  connect(Action(MainCommand::Exit), &QAction::triggered, this, [this] { close(); });
  connect(Action(MainCommand::HelpContents), &QAction::triggered, this, &MainWindow::ShowHelpContents);
  connect(Action(MainCommand::Version), &QAction::triggered, this, &MainWindow::ShowVersion);
}

// What needs a document, or a conversion, or a search, waits for one.
void MainWindow::DisableDocumentCommands() {
  for (MainCommand c : {MainCommand::Save, MainCommand::ConvertAll, MainCommand::ConvertSelection,
                        MainCommand::UndoConversion, MainCommand::ViewLog, MainCommand::Find, MainCommand::FindNext,
                        MainCommand::Replace, MainCommand::ReplaceNext, MainCommand::CorrectCodes})
    Action(c)->setEnabled(false);
}

void MainWindow::CreateControls() {
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("client"));
  setCentralWidget(client_);

  // The document fills the client area above the strip. Until a document is open the area is
  // empty, with the logo in its middle; the document, once shown, lies over the logo.
  auto* documentArea = new QWidget(client_);
  documentArea->setObjectName(QStringLiteral("documentArea"));
  auto* documentLayout = new QGridLayout(documentArea);
  documentLayout->setContentsMargins(0, 0, 0, 0);

  logo_ = new QLabel(documentArea);
  logo_->setObjectName(QStringLiteral("logo"));
  logo_->setScaledContents(true);
  // The picture at the size of four lines of text, square.
  const int logoSide = LineHeight(logo_, 4);
  logo_->setFixedSize(logoSide, logoSide);
  const QString logo = ToQString(paths_.resourceDir) + QStringLiteral("LOGO.PNG");
  if (QFileInfo(logo).isFile()) logo_->setPixmap(QPixmap(logo));
  logo_->installEventFilter(this);
  documentLayout->addWidget(logo_, 0, 0, Qt::AlignCenter);

  document_ = new RichTextBox(documentArea);
  document_->setObjectName(QStringLiteral("document"));
  document_->QWidget::setVisible(false);
  documentLayout->addWidget(document_, 0, 0);

  addressStrip_ = new QLabel(ToQString(kHomePage), client_);
  addressStrip_->setObjectName(QStringLiteral("addressStrip"));
  addressStrip_->setAlignment(Qt::AlignCenter);
  addressStrip_->setAutoFillBackground(true);
  SetColour(addressStrip_, QColor(255, 255, 0), QPalette::Window);
  SetColour(addressStrip_, QColor(0, 0, 255));
  addressStrip_->setFont(GothicFont(10.5));
  addressStrip_->setCursor(Qt::PointingHandCursor);
  addressStrip_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  addressStrip_->installEventFilter(this);

  auto* layout = new QVBoxLayout(client_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(documentArea, 1);
  layout->addWidget(addressStrip_);
}

namespace {

// True when enough of the rectangle lies on some screen to take hold of the title bar.
bool Reachable(const QRect& outer) {
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect seen = outer.intersected(screen->availableGeometry());
    if (seen.width() >= 64 && seen.height() >= 32) return true;
  }
  return false;
}

}  // namespace

void MainWindow::Load() {
  setWindowState(StateFromCode(settings_.mainWindowState));
  UpdateCaption();
  bool centre = settings_.mainTop < 0 && settings_.mainLeft < 0;
  if (!centre) {
    const QPoint at(settings_.mainLeft, settings_.mainTop);
    pendingOuterSize_ = QSize(settings_.mainWidth, settings_.mainHeight);
    // A place stored on a screen that is gone (or typed into the file) would leave the window
    // where no one can reach it: such a window comes back to the middle of the screen, no
    // larger than the screen.
    if (!Reachable(QRect(at, pendingOuterSize_))) {
      centre = true;
      if (const QScreen* screen = QGuiApplication::primaryScreen())
        pendingOuterSize_ = pendingOuterSize_.boundedTo(screen->availableGeometry().size());
      resize(pendingOuterSize_);
    } else {
      move(at);
      resize(pendingOuterSize_);  // no frame yet: the outer size is the size
    }
  }
  if (centre) CenterOnScreen(this);
  DisableDocumentCommands();
  search_.replaceMode = ReplaceMode::Continuous;
  MarkUnmodified();
  centreWhenShown_ = centre;
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  // The frame is known only once the window is on screen: the recorded outer size, and the
  // centring, are made true for the frame it really has.
  QTimer::singleShot(0, this, [this] {
    const QSize frame = frameGeometry().size() - geometry().size();
    if (frame.isEmpty() || windowState() != Qt::WindowNoState) return;
    if (centreWhenShown_) {
      CenterOnScreen(this);
    } else if (!pendingOuterSize_.isEmpty()) {
      const QPoint at = frameGeometry().topLeft();
      resize(pendingOuterSize_ - frame);
      move(at);
    }
  });
}

void MainWindow::UpdateCaption() {
  QString caption = ToQString(kProgramName) + QStringLiteral("（") + ToQString(kVersion) + QStringLiteral("） ");
  if (!session_.path.empty()) caption += QStringLiteral("[") + ToQString(session_.path) + QStringLiteral("]");
  setWindowTitle(caption);
  update();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  RecordWindowState();
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Minimising sends no resize; the state is still recorded.
  if (event->type() == QEvent::WindowStateChange) RecordWindowState();
}

void MainWindow::RecordWindowState() { settings_.mainWindowState = StateCode(windowState()); }

void MainWindow::RecordGeometry() {
  RecordWindowState();
  const QRect outer = frameGeometry();
  settings_.mainTop = outer.y();
  settings_.mainLeft = outer.x();
  settings_.mainHeight = outer.height();
  settings_.mainWidth = outer.width();
}

// Compared as text only when the history says it changed: an edit and its undo, or typing a
// character and deleting it, give the text that was saved.
bool MainWindow::Modified() const {
  if (document_->Version() == session_.savedVersion) return false;
  if (document_->TextLength() != static_cast<std::int64_t>(session_.savedText.size())) return true;
  return document_->Text() != session_.savedText;
}

void MainWindow::MarkUnmodified() {
  session_.savedVersion = document_->Version();
  session_.savedText = document_->Text();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (Modified() &&
      port_.Message(u"保存されていませんが終了してもよろしいですか ", MsgButtons::YesNo, 1) != MsgAnswer::Yes) {
    event->ignore();
    return;
  }
  RecordGeometry();
  event->accept();
  if (helpWindow_) helpWindow_->close();
  emit Closed();
}

void MainWindow::ShowHelpContents() {
  PlaySoundCue(settings_, port_, u"JAPYEAH.WAV");
  // The help opens the way the F1 key opens it: a keystroke sent to the program itself.
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : this;
  QApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier));
  QApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier));
}

void MainWindow::OpenHelpWindow() {
  if (!helpWindow_) {
    helpWindow_ = new HelpWindow(this);
    CenterOverMain(this, helpWindow_);
  }
  helpWindow_->OpenContents(ToQString(HelpFilePath(paths_)));
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    OpenHelpWindow();
    event->accept();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void MainWindow::ShowVersion() {
  std::u16string text = std::u16string(kProgramName) + u" " + std::u16string(kVersion);
  text += kParagraphBreak;
  text += u"住所録に郵便番号を添える道具";
  text += kParagraphBreak;
  text += u"Kirimo 開発チーム 2026";
  // Which data the lookups answer from: the date Japan Post published it and its size.
  if (dictionary_ && dictionary_->IsOpen()) {
    try {
      const DictionaryInfo info = ReadDictionaryInfo(*dictionary_);
      text += kParagraphBreak;
      text += DictionaryInfoText(info);
    } catch (const DbError&) {
      // A dictionary that cannot be counted leaves the box as it always was.
    }
  }
  port_.Message(text, MsgButtons::Ok, 0, MsgIcon::None, u"Information");
}

void MainWindow::OnAddressStripClicked() {
  std::u16string question = u"MIRABOのホームページの";
  question += kCRLF;
  question += u"URLをクリックボードに記憶しますか？";
  if (port_.Message(question, MsgButtons::OkCancel) == MsgAnswer::Ok)
    QGuiApplication::clipboard()->setText(addressStrip_->text());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (watched == logo_) {
      ShowVersion();
      return true;
    }
    if (watched == addressStrip_) {
      OnAddressStripClicked();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace kirimo
