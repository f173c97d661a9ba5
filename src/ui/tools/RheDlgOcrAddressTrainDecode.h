#pragma once
// "OCR Address Train/Decode": reads the current image with the OCR address page's engine
// and settings, picks the address line the tool would read (characters grouped into rows
// by vertical overlap, rows ordered top to bottom) and lists its characters with their
// scores. The user types the right characters into the "Train" column and trains the font
// with them; "Test..." checks the line against a record or typed text. Modeless, one per
// page; the selected character's frame blinks on the image.
#include <memory>
#include <QString>
#include <vector>

#include "ImageToolDialog.h"
#include "ui/framework/SftCellEditor.h"
#include "inspection/ToolGeometry.h"

class CCameraImage;
class CSftTree;
class QLineEdit;
class QPushButton;
class QTimer;
class RheToolPageOcrAddress;

// One recognised character of the chosen line.
struct COcrAddressCharResult {
  int stringIndex = 0;
  int charIndex = 0;
  CRect rect;  // image coordinates
  QString label;
  double score = 0;
  int overlayIndex = -1;
};

class RheDlgOcrAddressTrainDecode : public CImageToolDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 263;
  static constexpr int kGridId = 1000;
  static constexpr int kGridPlaceholderId = 1105;
  static constexpr int kTrainId = 1103;
  static constexpr int kTestId = 1310;
  static constexpr int kDecodeAgainId = 1082;
  static constexpr int kNewImageId = 1083;
  static constexpr int kTimeTextId = 1084;
  static constexpr int kEditorId = 1234;
  static constexpr int kBlinkTimerId = 1000;
  static constexpr int kBlinkMs = 500;
  static constexpr int kTrainColumn = 2;
  static inline const QColor kPassColour{0, 204, 0};
  static inline const QColor kFailColour{255, 0, 0};
  static inline const QColor kSelectedColour{255, 51, 204};

  explicit RheDlgOcrAddressTrainDecode(RheToolPageOcrAddress* page);
  ~RheDlgOcrAddressTrainDecode() override;

  // The image window shows the image (a reference of its own), then Decode.
  void SetImageAndDecode(CCameraImage* image);
  // Reads the image with the page's settings and lists the address line.
  void Decode();
  // Trains the page's font with the "Train" column and saves it.
  void Train();
  void OnNewImage();
  void OnTest();
  // Grid notifications.
  void OnGridNotify(int code);
  // Timer entry point (the blink).
  void OnTimer(int id);
  // Colours the character frames (the selected one blinking).
  void RecolourResults();

  RheToolPageOcrAddress* GetPage() const { return m_page; }
  const std::vector<COcrAddressCharResult>& GetResults() const { return m_results; }
  CSftTree* GetGrid() const { return m_grid; }
  QLineEdit* GetTimeText() const { return m_timeText; }
  QLineEdit* GetEditor() const { return m_editor ? m_editor->Editor() : nullptr; }
  bool IsBlinkOn() const { return m_blink; }
  int GetSelected() const { return m_selected; }
  bool HasLineRect() const { return m_hasLine; }
  const CRect& GetLineRect() const { return m_lineRect; }
  // The read text: each result's label, or "?" when it scored below the page's minimum.
  QString ReadText() const;
  // Opens the in-place edit on a "Train" cell.
  void BeginEdit(int item, int column);
  void CommitEdit();
  void CancelEdit();

 public slots:
  // OK (Enter) does nothing; Cancel and the close box end the dialog.
  void accept() override {}
  void done(int result) override;

 protected:
  bool OnInitControls() override;

 private:
  RheToolPageOcrAddress* m_page;
  std::vector<COcrAddressCharResult> m_results;
  int m_selected = 0;
  bool m_blink = false;
  bool m_hasLine = false;
  CRect m_lineRect;
  CSftTree* m_grid = nullptr;
  QLineEdit* m_timeText = nullptr;
  QPushButton* m_trainButton = nullptr;
  QPushButton* m_testButton = nullptr;
  QPushButton* m_decodeButton = nullptr;
  QPushButton* m_newImageButton = nullptr;
  QTimer* m_timer = nullptr;
  std::unique_ptr<CSftCellEditor> m_editor;  // the "Train" cells' edit, made with the grid
};
