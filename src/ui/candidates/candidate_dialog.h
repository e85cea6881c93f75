#pragma once
// CandidateDialog: the list of candidates the lookup offers when several dictionary entries fit, and
// ChooseCandidate, which fills, places and shows it and answers with the user's choice.

#include <QDialog>
#include <QMargins>
#include <QRect>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/constants.h"
#include "conversion/conversion_run.h"
#include "dictionary/address_entry.h"

class QListWidget;
class QPushButton;

namespace kirimo {

class CandidateHost;
class RichTextBox;
class UserPort;

// The list's first size: room for about 40 characters of an item and 8 items.
inline constexpr int kCandidateListColumns = 40;
inline constexpr int kCandidateListRows = 8;

// "100-0001 東京都千代田 " : the code with its hyphen, prefecture, address, a space, the note.
std::u16string CandidateItemText(const AddressEntry& entry);
// Where the address stands in the line: the first six characters of the looked-up text (all of
// it when shorter) searched in the line; 0-based, -1 when absent.
int FindPreviewOffset(std::u16string_view line, std::u16string_view normalizedText);

class CandidateDialog : public QDialog {
  Q_OBJECT

 public:
  // What exec() answers besides Accepted (an entry chosen) and Rejected (キャンセル).
  enum Outcome { Aborted = 2, FirstForRest = 3, SkipForRest = 4 };

  // `frame` is the window frame the platform adds around the client area (an estimate taken
  // from the conversion dialog before this one is on screen); the bounds kept between two
  // lists are outer sizes.
  explicit CandidateDialog(UserPort& port, QWidget* parent = nullptr, QMargins frame = {});

  // One item per candidate, each knowing its index; the item at `visitedCount` (the last when
  // it is beyond them) selected.
  void SetCandidates(const std::vector<AddressEntry>& candidates, int visitedCount);
  // The line being converted, and where in it the address stands (-1: not found).
  void SetPreview(std::u16string_view line, int addressOffset);
  // The chosen candidate's index, once the list has closed with Accepted.
  std::optional<int> Chosen() const { return chosen_; }

  // The outer rectangle, as the host keeps it between two lists.
  QRect OuterBounds() const;
  void SetOuterBounds(const QRect& bounds);
  // The outer width in pixels that shows the longest item whole.
  int WidthForItems() const;

 signals:
  // The list is closing, standing at `bounds` (outer).
  void Closing(const QRect& bounds);

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;  // Esc is キャンセル
  void done(int result) override;

 private:
  void ChooseSelected();
  void AskAbort();
  void RevealAddress();
  void UpdateCaption();
  QSize OuterPixels() const;

  UserPort& port_;
  QMargins frame_;
  QListWidget* candidateList_ = nullptr;
  RichTextBox* linePreview_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QPushButton* abortButton_ = nullptr;
  QPushButton* firstForRestButton_ = nullptr;
  QPushButton* skipForRestButton_ = nullptr;
  int addressOffset_ = -1;
  std::optional<int> chosen_;
  bool closing_ = false;
};

// Offers the candidates (2 to 200) in CandidateDialog over the running conversion dialog. Answers the
// chosen index, nothing after キャンセル or 中断 (中断 also tells the host), or the rule the
// user chose for the rest of the run.
CandidateAnswer ChooseCandidate(CandidateHost& host, UserPort& port, const std::vector<AddressEntry>& candidates,
                                int visitedCount, std::u16string_view normalizedText);

// The first display's outer rectangle: the main window's horizontal middle, moved left so as
// not to reach past the main window's right edge where it fits, the height of the conversion
// dialog's 中断 button, the list's outer size, kept on the screen.
QRect FirstCandidateBounds(const QRect& mainWindow, const QRect& hostWindow, int hostClientOffset, int abortTop,
                           int width, int height, int screenWidth, int screenHeight);

}  // namespace kirimo
