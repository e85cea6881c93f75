#pragma once
// What the candidate list needs from the conversion dialog that is running when the lookup
// asks for a choice: where to appear, the line being converted, the run's settings, the list's
// place, and the abort. The conversion dialog implements it; tests use a small stand-in.
//
// The program's Qt user port finds the host as the active modal window (the conversion dialog
// is shown modally while it runs); a port of the conversion's own can instead pass the dialog
// to ChooseCandidate (candidate_dialog.h) directly.

#include <string>

class QRect;
class QWidget;

namespace kirimo {

struct Settings;

class CandidateHost {
 public:
  virtual ~CandidateHost() = default;

  // The conversion dialog itself: its outer geometry and client offset place the list, and it
  // is the list's parent while the list is shown.
  virtual QWidget* CandidateHostWindow() = 0;
  // The main window: the list's left edge is its horizontal middle.
  virtual const QWidget* CandidateMainWindow() const = 0;
  // The top of the dialog's 中断 button within its client area, in pixels.
  virtual int CandidateAbortTop() const = 0;
  // The text of the dialog's line control: the line being converted.
  virtual std::u16string CandidateLineText() const = 0;

  virtual const Settings& CandidateSettings() const = 0;
  // Where the list stood when it was last closed (twips, width 0 before its first showing).
  virtual QRect& CandidateBounds() = 0;
  // The user chose 中断 in the list: the run is to end.
  virtual void CandidateAborted() = 0;
};

}  // namespace kirimo
