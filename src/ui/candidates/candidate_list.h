#pragma once
// AdrList: the list of candidates the lookup offers when several dictionary entries fit, and
// ChooseCandidate, which fills, places and shows it and answers with the user's choice.

#include <QDialog>
#include <QMargins>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/constants.h"
#include "dictionary/address_entry.h"

class QListWidget;
class QPushButton;
class QTimer;

namespace kirimo {

class CandidateHost;
class RichTextBox;
class UserPort;

// A control's place in twips.
struct TwipsBox {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const TwipsBox&) const = default;
};

// The places of the list's controls, and the window size they were laid out for (twips).
struct AdrListLayout {
  TwipsBox list;
  TwipsBox preview;
  TwipsBox ok;
  TwipsBox cancel;
  TwipsBox abort;
  int width = 0;
  int height = 0;
};

inline constexpr int kAdrListClientWidth = 4605;
inline constexpr int kAdrListClientHeight = 3240;
inline constexpr int kAdrListMinWidth = 4500;
inline constexpr int kAdrListMinHeight = 1800;

// The controls as designed; `width` and `height` are the outer size at creation.
AdrListLayout DesignedAdrListLayout(int outerWidth, int outerHeight);
// Lays the controls out for a window of `width` x `height` (outer, twips) after snapping it to
// the minimum; returns the snapped size in `width` and `height`.
void LayoutAdrList(AdrListLayout& layout, int& width, int& height);

// "100-0001 東京都千代田 " : the code with its hyphen, prefecture, address, a space, the note.
std::u16string CandidateItemText(const AddressEntry& entry);
// Where the address stands in the line: the first six characters of the looked-up text (all of
// it when shorter) searched in the line; 0-based, -1 when absent.
int FindPreviewOffset(std::u16string_view line, std::u16string_view normalizedText);

class AdrList : public QDialog {
  Q_OBJECT

 public:
  // `frame` is the window frame the platform adds around the client area (an estimate taken
  // from the conversion dialog before this one is on screen); the bounds kept between two
  // lists are outer sizes.
  AdrList(UserPort& port, QWidget* parent = nullptr, QMargins frame = {});

  // Outer bounds in twips, as the host keeps them between two lists.
  Bounds OuterBounds() const;
  void SetOuterBounds(const Bounds& bounds);
  const AdrListLayout& Layout() const { return layout_; }

  void Command1Click();  // キャンセル
  void Command2Click();  // ＯＫ
  void Command3Click();  // 中断

  QListWidget* List1 = nullptr;
  RichTextBox* RichTextBox1 = nullptr;
  QPushButton* Command2 = nullptr;  // ＯＫ
  QPushButton* Command1 = nullptr;  // キャンセル
  QPushButton* Command3 = nullptr;  // 中断
  QTimer* Timer1 = nullptr;

  // 0-based offset of the address in the preview, -1 when it was not found.
  int PreviewOffset = -1;

  // The answer once the list has closed: the chosen candidate's index (nothing after
  // キャンセル or 中断), and whether it was 中断.
  std::optional<int> Chosen;
  bool Aborted = false;

 signals:
  // The list is closing, standing at `bounds` (outer, twips).
  void Closing(const kirimo::Bounds& bounds);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void reject() override;  // Esc is キャンセル
  void done(int result) override;

 private:
  void Timer1Tick();
  void UpdateCaption();
  void ApplyLayout();
  QSize OuterPixels() const;

  UserPort& port_;
  QMargins frame_;
  AdrListLayout layout_;
  bool closing_ = false;
};

// Offers the candidates (2 to 200) in AdrList over the running conversion dialog. Answers the
// chosen index, or nothing after キャンセル or 中断 (中断 also tells the host).
std::optional<int> ChooseCandidate(CandidateHost& host, UserPort& port,
                                   const std::vector<AddressEntry>& candidates, int visitedCount,
                                   std::u16string_view normalizedText);

// The first display's bounds (twips): the main window's horizontal middle, the height of the
// conversion dialog's 中断 button, the list's outer size, kept on the screen.
Bounds FirstCandidateBounds(const TwipsBox& mainWindow, const TwipsBox& hostWindow,
                            int hostClientOffset, int abortTop, int width, int height,
                            int screenWidth, int screenHeight);

}  // namespace kirimo
