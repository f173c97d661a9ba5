#pragma once
// "Jam Recovery:": the modeless dialog the tracking engine opens when a jam stops the
// line. It lists the pieces on the engine's jam list (slot, the tools' results, the
// data-file columns) and lets the operator begin a recovery (the line is released so
// that the jammed pieces can be brought out, with a blinking banner), remove chosen
// pieces, or clear all of them and resume. It ends, and the recovery with it, by its OK
// ("Clear All Pieces and Resume"), Cancel, the close box, or a jam list that became
// empty; it then deletes itself and withdraws from the engine.
#include <QDialog>
#include <QFont>
#include <array>

#include "tracking/Zentrova.h"  // IJamRecoveryDialog
#include "ui/framework/SftTreeTypes.h"

class CSftTree;
class CTextWindow;
class QLabel;
class QPushButton;

class CDialogJamRecovery : public QDialog, public IJamRecoveryDialog {
  Q_OBJECT
 public:
  static constexpr int kMaxCells = 17;
  static const char* const kBannerText;

  explicit CDialogJamRecovery(QWidget* parent = nullptr);
  ~CDialogJamRecovery() override;

  // What the engine installs: a dialog made and shown modelessly over the main window.
  static IJamRecoveryDialog* Create(CZentrova& engine, QWidget* parent);

  // The jam list's new size (the engine, after each change): 0 ends the dialog as OK does.
  void SetPieceCount(int count) override;
  // "Begin Jam Recovery", "Clear Selected Pieces".
  void OnBeginRecovery();
  void OnClearSelected();
  // OK, Cancel, the close box and Escape: the recovery ends and the dialog goes.
  void done(int result) override;

  int GetPieceCount() const { return m_pieceCount; }
  CSftTree& GetList() const { return *m_list; }
  CTextWindow* GetBanner() const { return m_banner; }
  QPushButton* GetBeginButton() const { return m_begin; }
  QPushButton* GetClearSelectedButton() const { return m_clearSelected; }
  QPushButton* GetOkButton() const { return m_ok; }
  bool HasEnded() const { return m_ended; }

 private:
  void BuildColumns();
  static CSftItemRecord* GetItem(void* owner, int columnCount, int item, CSftItemRecord** record);
  CSftItemRecord* SupplyItem(int columnCount, int item);
  void OnListNotify(int code);

  CSftTree* m_list;
  QFont m_font;
  int m_pieceCount = 0;
  // Camera columns after "Slot" (the tools' cells stop there).
  int m_cameraColumns = 0;
  bool m_dataColumns = false;
  CTextWindow* m_banner = nullptr;
  QLabel* m_bannerPlace;
  QPushButton* m_begin;
  QPushButton* m_clearSelected;
  QPushButton* m_ok;
  bool m_ended = false;

  CSftItemRecord m_record;
  CSftItemAttr m_itemAttr;
  std::array<CSftCellAttr, kMaxCells> m_cellAttrs;
  std::array<QString, kMaxCells> m_texts;
};
