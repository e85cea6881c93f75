#pragma once
// Setting: the conversion, recognition and run options, with a preview of an inserted code.
// Changes stay in memory; the settings file is written at exit.

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace kirimo {

struct Settings;
class UserPort;

class Setting : public QDialog {
  Q_OBJECT

 public:
  Setting(Settings& settings, UserPort& port, QWidget* parent = nullptr);

  // Stores the six conversion options and shows the code they make; nothing while hidden.
  void UpdatePreview();

  void Command1Click();  // ｷｬﾝｾﾙ
  void Command2Click();  // ＯＫ

  QGroupBox* Frame1 = nullptr;  // 変換オプション
  QGroupBox* Frame2 = nullptr;  // 認識オプション
  QGroupBox* Frame3 = nullptr;  // 実行オプション
  // Check1: before the address, hyphen, full width, seven digits.
  std::array<QCheckBox*, 4> Check1{};
  // Check3: confirm each, replace existing, write the log.
  std::array<QCheckBox*, 3> Check3{};
  // Recognise the forms people write (大字, numerals, street descriptions) and read house
  // numbers and floors; off: the dictionary lookup alone.
  QCheckBox* RefineCheck = nullptr;
  std::array<QLineEdit*, 2> Text1{};  // code header, code footer
  std::array<QLineEdit*, 3> Text2{};  // boundary characters, check start, check end
  std::array<QLineEdit*, 2> Text3{};  // target header, target footer
  std::array<QLabel*, 10> Label1{};
  QLabel* Label2 = nullptr;  // the preview
  QPushButton* Command1 = nullptr;  // ｷｬﾝｾﾙ
  QPushButton* Command2 = nullptr;  // ＯＫ
  QTimer* Timer1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;  // Esc is ｷｬﾝｾﾙ

 private:
  void CreateControls();
  void Load();
  void StoreConversionOptions();

  Settings& settings_;
  UserPort& port_;
  // How a conversion without confirmation answers a list of candidates: ask, first, skip.
  QLabel* candidateRuleLabel_ = nullptr;
  QComboBox* candidateRuleBox_ = nullptr;
};

}  // namespace kirimo
