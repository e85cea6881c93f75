#include "ui/main/kirimo_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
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
#include <cmath>
#include <limits>

#include "app/constants.h"
#include "app/common.h"
#include "app/settings.h"
#include "app/user_port.h"
#include "dictionary/dictionary.h"
#include "dictionary/dictionary_update.h"
#include "ui/main/commands.h"
#include "ui/main/help_viewer.h"
#include "ui/platform/platform.h"
#include "ui/richtext/rich_text_box.h"

namespace kirimo {

namespace {

// The client area the window is created with, in twips.
constexpr int kClientWidthTwips = 8385;
constexpr int kClientHeightTwips = 5625;

constexpr char16_t kHomePage[] = u"https://kirimo.example.jp/";

// Saved geometry is kept in 16-bit twips; a platform position outside that range (a minimised
// window far off screen, a very large desktop) is clamped rather than wrapped.
std::int16_t ToTwips16(double twips) {
  const long v = std::lround(twips);
  return static_cast<std::int16_t>(std::clamp<long>(v, std::numeric_limits<std::int16_t>::min(),
                                                    std::numeric_limits<std::int16_t>::max()));
}

std::int16_t StateCode(Qt::WindowStates states) {
  if (states & Qt::WindowMinimized) return 1;
  if (states & Qt::WindowMaximized) return 2;
  return 0;
}

Qt::WindowStates StateFromCode(std::int16_t code) {
  switch (code) {
    case 1: return Qt::WindowMinimized;
    case 2: return Qt::WindowMaximized;
    default: return Qt::WindowNoState;
  }
}

}  // namespace

Kirimo::Kirimo(Settings& settings, const ProgramPaths& paths, UserPort& port, Dictionary* dictionary,
               QWidget* parent)
    : QMainWindow(parent), settings_(settings), paths_(paths), port_(port), dictionary_(dictionary) {
  setObjectName(QStringLiteral("Kirimo"));
  setWindowTitle(QStringLiteral("Kirimo"));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(224, 224, 224));
  setPalette(pal);
  setAutoFillBackground(true);
  const QString icon = ToQString(paths_.resourceDir) + QStringLiteral("KIRIMO.PNG");
  if (QFileInfo(icon).isFile()) setWindowIcon(QIcon(icon));

  CreateMenus();
  CreateControls();

  // The created client area, below the menu bar.
  const QSize client = TwipsToPixels(kClientWidthTwips, kClientHeightTwips);
  resize(client.width(), client.height() + menuBar()->sizeHint().height());

  ConnectDocumentCommands(*this);
  ConnectConversionCommands(*this);
  ConnectSettingsCommands(*this);
}

Kirimo::~Kirimo() = default;

void Kirimo::CreateMenus() {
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
  connect(Action(MainCommand::HelpContents), &QAction::triggered, this, &Kirimo::ShowHelpContents);
  connect(Action(MainCommand::Version), &QAction::triggered, this, &Kirimo::ShowVersion);
}

// What needs a document, or a conversion, or a search, waits for one.
void Kirimo::DisableDocumentCommands() {
  for (MainCommand c : {MainCommand::Save, MainCommand::ConvertAll, MainCommand::ConvertSelection,
                        MainCommand::UndoConversion, MainCommand::ViewLog, MainCommand::Find, MainCommand::FindNext,
                        MainCommand::Replace, MainCommand::ReplaceNext, MainCommand::CorrectCodes})
    Action(c)->setEnabled(false);
}

void Kirimo::CreateControls() {
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("client"));
  setCentralWidget(client_);

  document_ = new RichTextBox(client_);
  document_->setObjectName(QStringLiteral("document"));
  document_->setGeometry(0, 0, TwipsToPixelsX(4935), TwipsToPixelsY(2295));
  document_->QWidget::setVisible(false);

  addressStrip_ = new QLabel(ToQString(kHomePage), client_);
  addressStrip_->setObjectName(QStringLiteral("addressStrip"));
  addressStrip_->setAlignment(Qt::AlignCenter);
  addressStrip_->setAutoFillBackground(true);
  QPalette strip = addressStrip_->palette();
  strip.setColor(QPalette::Window, QColor(255, 255, 0));
  strip.setColor(QPalette::WindowText, QColor(0, 0, 255));
  addressStrip_->setPalette(strip);
  addressStrip_->setFont(GothicFont(10.5));
  addressStrip_->setCursor(Qt::PointingHandCursor);
  addressStrip_->adjustSize();
  addressStrip_->setGeometry(0, TwipsToPixelsY(5400), TwipsToPixelsX(8415), addressStrip_->sizeHint().height());
  addressStrip_->installEventFilter(this);

  logo_ = new QLabel(client_);
  logo_->setObjectName(QStringLiteral("logo"));
  logo_->setScaledContents(true);
  logo_->resize(TwipsToPixels(960, 960));
  const QString logo = ToQString(paths_.resourceDir) + QStringLiteral("LOGO.PNG");
  if (QFileInfo(logo).isFile()) logo_->setPixmap(QPixmap(logo));
  logo_->installEventFilter(this);
  // The logo belongs to the empty window: once the document is shown, it lies on top.
  logo_->lower();
}

int Kirimo::ClientWidth() const { return client_->isVisible() ? client_->width() : width(); }

int Kirimo::ClientHeight() const {
  // Before the layout has run, the client area is what lies below the menu bar.
  if (client_->isVisible()) return client_->height();
  return std::max(0, height() - menuBar()->sizeHint().height());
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

void Kirimo::Load() {
  setWindowState(StateFromCode(settings_.mainWindowState));
  UpdateCaption();
  bool centre = settings_.mainTop < 0 && settings_.mainLeft < 0;
  if (!centre) {
    const QPoint at(TwipsToPixelsX(settings_.mainLeft), TwipsToPixelsY(settings_.mainTop));
    pendingOuterSize_ = QSize(TwipsToPixelsX(settings_.mainWidth), TwipsToPixelsY(settings_.mainHeight));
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
  PlaceLogo();
  DisableDocumentCommands();
  search_.replaceMode = ReplaceMode::Continuous;
  MarkUnmodified();
  LayoutMain();
  centreWhenShown_ = centre;
}

void Kirimo::showEvent(QShowEvent* event) {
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

void Kirimo::PlaceLogo() {
  const double imageW = PixelsToTwipsX(logo_->width());
  const double imageH = PixelsToTwipsY(logo_->height());
  const double stripH = PixelsToTwipsY(addressStrip_->height());
  double left = 0, top = 0;
  if (settings_.mainWindowState != 0) {
    const QRect screen = this->screen() ? this->screen()->geometry() : QRect(0, 0, 1024, 768);
    left = PixelsToTwipsX(screen.width()) - imageW;
    top = PixelsToTwipsY(screen.height()) - imageH - 3 * stripH;
  } else {
    left = PixelsToTwipsX(ClientWidth()) - imageW;
    top = PixelsToTwipsY(ClientHeight()) - imageH - stripH;
  }
  const long leftTwips = std::lround(left) / 2;
  const long topTwips = std::lround(top) / 2;
  logo_->move(TwipsToPixelsX(static_cast<double>(leftTwips)), TwipsToPixelsY(static_cast<double>(topTwips)));
}

void Kirimo::UpdateCaption() {
  QString caption = ToQString(kProgramName) + QStringLiteral("（") + ToQString(kVersion) + QStringLiteral("） ");
  if (!session_.path.empty()) caption += QStringLiteral("[") + ToQString(session_.path) + QStringLiteral("]");
  setWindowTitle(caption);
  update();
}

void Kirimo::LayoutMain() {
  if (windowState() & Qt::WindowMinimized) return;
  const int w = ClientWidth();
  const int h = ClientHeight();
  // A client area lower than the strip leaves the document no room rather than a negative one.
  const int docHeight = std::max(0, h - addressStrip_->height());
  document_->setGeometry(0, 0, w, docHeight);
  addressStrip_->setGeometry(0, docHeight, w, addressStrip_->height());
  update();
}

void Kirimo::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  LayoutMain();
  RecordWindowState();
}

void Kirimo::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Minimising sends no resize; the state is still recorded.
  if (event->type() == QEvent::WindowStateChange) RecordWindowState();
}

void Kirimo::RecordWindowState() { settings_.mainWindowState = StateCode(windowState()); }

void Kirimo::RecordGeometry() {
  RecordWindowState();
  const QRect outer = frameGeometry();
  settings_.mainTop = ToTwips16(PixelsToTwipsY(outer.y()));
  settings_.mainLeft = ToTwips16(PixelsToTwipsX(outer.x()));
  settings_.mainHeight = ToTwips16(PixelsToTwipsY(outer.height()));
  settings_.mainWidth = ToTwips16(PixelsToTwipsX(outer.width()));
}

// Compared as text only when the history says it changed: an edit and its undo, or typing a
// character and deleting it, give the text that was saved.
bool Kirimo::Modified() const {
  if (document_->Version() == session_.savedVersion) return false;
  if (document_->TextLength() != static_cast<std::int64_t>(session_.savedText.size())) return true;
  return document_->Text() != session_.savedText;
}

void Kirimo::MarkUnmodified() {
  session_.savedVersion = document_->Version();
  session_.savedText = document_->Text();
}

void Kirimo::closeEvent(QCloseEvent* event) {
  if (Modified() &&
      port_.Message(u"保存されていませんが終了してもよろしいですか ", MsgButtons::YesNo, 1) != MsgAnswer::Yes) {
    event->ignore();
    return;
  }
  RecordGeometry();
  event->accept();
  if (helpViewer_) helpViewer_->close();
  emit Closed();
}

void Kirimo::ShowHelpContents() {
  PlaySoundCue(settings_, port_, u"JAPYEAH.WAV");
  // The help opens the way the F1 key opens it: a keystroke sent to the program itself.
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : this;
  QApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier));
  QApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier));
}

void Kirimo::OpenHelpViewer() {
  if (!helpViewer_) {
    helpViewer_ = new HelpViewer(this);
    CenterOverMain(this, helpViewer_);
  }
  helpViewer_->OpenContents(ToQString(HelpFilePath(paths_)));
}

void Kirimo::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    OpenHelpViewer();
    event->accept();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void Kirimo::ShowVersion() {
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

void Kirimo::OnAddressStripClicked() {
  std::u16string question = u"MIRABOのホームページの";
  question += kCRLF;
  question += u"URLをクリックボードに記憶しますか？";
  if (port_.Message(question, MsgButtons::OkCancel) == MsgAnswer::Ok)
    QGuiApplication::clipboard()->setText(addressStrip_->text());
}

bool Kirimo::eventFilter(QObject* watched, QEvent* event) {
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
