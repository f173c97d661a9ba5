#pragma once
// The logo page of the tool sheet: name and decode time-out, the minimum score, the log
// and outline switches, and the logo font: its file, a grid of its logos with a preview
// and the file commands (the shared font group), "Train..." to add a logo marked on the
// camera image, and "Decode..." for the modeless decode dialog.
//
// A logo font file is shared by every logo tool that names it: training, deleting a logo
// and the file commands write the file at once and push it to those tools through the
// view's RefreshLogoFontUsers, without waiting for Apply. The page reads and trains with a
// grey-level recogniser of its own, made when the page is first shown.
//
// The camera panel fills the page's values from the tool (LoadFromTool); the page's Apply
// hands it to the view's ApplyLogoPage, which writes them into the tool.
#include <QPointer>
#include <memory>

#include "ToolPage.h"

class CCameraImage;
class CLogoTool;
class COcrFontGroup;
class CPropertySpinEdit;
class CProOcrGray;
class IToolPageHost;
class QCheckBox;
class QLabel;
class QPushButton;
class RheDlgLogoDecode;
class RheDlgLogoTrain;

class RheToolPageLogo : public CToolPage {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 1334;
  static constexpr int kMinScoreId = 1204;
  static constexpr int kMinScoreSpinId = 1205;
  static constexpr int kMinScoreLow = 0;
  static constexpr int kMinScoreHigh = 100;
  static constexpr int kTrainId = 1099;
  static constexpr int kDecodeId = 1082;
  // String part 3: the minimum score's tooltip; part 3 of the other: a training that failed.
  static constexpr int kMessagesString = 40125;
  static constexpr int kTrainErrorString = 40034;

  RheToolPageLogo(IToolPageHost* view, CTool& tool, QWidget* parent = nullptr);
  ~RheToolPageLogo() override;

  void LoadFromTool(const CLogoTool& tool);

  IToolPageHost* GetView() const { return m_view; }
  // The page's recogniser (null before the page was first shown).
  CProOcrGray* GetEngine() const { return m_engine.get(); }
  // The font file as the page holds it now.
  QString GetFontFile() const;
  COcrFontGroup* GetFontGroup() const { return m_fontGroup; }
  // The open decode dialog; null while none is open.
  RheDlgLogoDecode* GetDecodeDialog() const;

  // "Train...": the training dialog on the selected camera's current image; after OK the
  // marked part of that image is trained into the font under the label and the font
  // saved.
  void OnTrain();
  // What "Train..." does after the training dialog closed with OK (the dialog's image,
  // rectangle and label); false when the training or the saving failed.
  bool TrainFromDialog(const RheDlgLogoTrain& dialog);
  // "Decode...": the page's data saved, then the decode dialog raised or built.
  void OnDecode();
  // The decode dialog reads again when it is open.
  void RefreshDecode();
  // After a training wrote the font file: the grid refilled keeping its selection and the
  // tools using the file refreshed.
  void OnFontTrained();
  // An arrow step of the minimum score: the value moves within 0-100 and is taken at once.
  void OnMinScoreStep(int direction);
  void OnOutlineRead();

  // The page's values.
  int m_minScore = 50;
  int m_logReads = 0;
  int m_outlineRead = 0;

  CPropertySpinEdit* MinScoreBox() const { return m_minScoreBox; }
  QCheckBox* LogReadsBox() const { return m_logBox; }
  QCheckBox* OutlineBox() const { return m_outlineBox; }
  QPushButton* TrainButton() const { return m_trainButton; }
  QPushButton* DecodeButton() const { return m_decodeButton; }

  bool OnApply() override;

 protected:
  bool OnInitDialog() override;
  bool DoDataExchange(bool save) override;

 private:
  // Whether the keyboard focus is in the minimum score box (Enter was pressed there).
  bool MinScoreHasFocus() const;

  IToolPageHost* m_view;
  std::unique_ptr<CProOcrGray> m_engine;
  QPointer<RheDlgLogoDecode> m_decodeDialog;
  QLabel* m_minScoreLabel;
  CPropertySpinEdit* m_minScoreBox;
  QCheckBox* m_logBox;
  QCheckBox* m_outlineBox;
  COcrFontGroup* m_fontGroup;
  QPushButton* m_trainButton;
  QPushButton* m_decodeButton;
};
