#pragma once
// SettingsDialog: the conversion, recognition and run options, with a preview of an inserted code.
// Changes stay in memory; the settings file is written at exit.

#include <QDialog>

#include "app/settings.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace kirimo {

class UserPort;

// Controls carry object names (the member names without the trailing underscore), so that
// tests reach them with findChild.
class SettingsDialog : public QDialog {
  Q_OBJECT

 public:
  SettingsDialog(Settings& settings, UserPort& port, QWidget* parent = nullptr);

  // Shows the code the conversion options make as they stand in the controls (the dialog's copy
  // of the settings); nothing while hidden. The settings themselves change only on ＯＫ.
  void UpdatePreview();

  // ＯＫ: checks the range, stores every option and accepts; a refused range keeps it open.
  void Confirm();
  // ｷｬﾝｾﾙ (and Esc): rejects, every setting left as it was.
  void Cancel();

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;  // Esc is ｷｬﾝｾﾙ

 private:
  void CreateControls();
  void ArrangeControls();
  void Load();
  void StoreControls(Settings& into) const;

  Settings& settings_;
  // The settings as the controls show them, for the preview.
  Settings draft_;
  UserPort& port_;

  // 変換オプション
  QGroupBox* conversionFrame_ = nullptr;
  QCheckBox* insertBeforeCheck_ = nullptr;
  QLabel* codeHeaderLabel_ = nullptr;
  QLineEdit* codeHeaderEdit_ = nullptr;
  QLabel* codeFooterLabel_ = nullptr;
  QLineEdit* codeFooterEdit_ = nullptr;
  QCheckBox* hyphenCheck_ = nullptr;
  QCheckBox* fullWidthCheck_ = nullptr;
  QCheckBox* sevenDigitCheck_ = nullptr;
  // Recognise the forms people write (大字, numerals, street descriptions) and read house
  // numbers and floors; off: the dictionary lookup alone.
  QCheckBox* refineCheck_ = nullptr;

  // 実行オプション; its grid takes any further run option as a new row at its end.
  QGroupBox* runFrame_ = nullptr;
  QGridLayout* runGrid_ = nullptr;
  QCheckBox* confirmEachCheck_ = nullptr;
  QCheckBox* replaceExistingCheck_ = nullptr;
  QLabel* targetHeaderLabel_ = nullptr;
  QLineEdit* targetHeaderEdit_ = nullptr;
  QLabel* targetFooterLabel_ = nullptr;
  QLineEdit* targetFooterEdit_ = nullptr;
  QCheckBox* writeLogCheck_ = nullptr;
  // How a conversion without confirmation answers a list of candidates: ask, first, skip.
  QLabel* candidateRuleLabel_ = nullptr;
  QComboBox* candidateRuleBox_ = nullptr;
  QLabel* codePlaceLabel_ = nullptr;
  QComboBox* codePlaceBox_ = nullptr;
  QCheckBox* officesCheck_ = nullptr;

  // 認識オプション
  QGroupBox* recognitionFrame_ = nullptr;
  QLabel* boundaryLabel_ = nullptr;
  QLineEdit* boundaryEdit_ = nullptr;
  QLabel* checkRangeLabel_ = nullptr;
  QLabel* checkStartLabel_ = nullptr;
  QLineEdit* checkStartEdit_ = nullptr;
  QLabel* checkEndLabel_ = nullptr;
  QLineEdit* checkEndEdit_ = nullptr;
  QLabel* checkEndNote_ = nullptr;

  QLabel* previewHeading_ = nullptr;
  QLabel* preview_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QTimer* firstPreviewTimer_ = nullptr;
};

}  // namespace kirimo
