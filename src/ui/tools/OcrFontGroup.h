#pragma once
// The font group of the pages whose tools read with a trained font (OCR, OCR address and
// logo): the font file's path, a grid with one row per font entry ("Char", "Glyph",
// "Width", "Height" under the row-header title "#"), a preview of the selected entry and
// the file commands "New...", "Open...", "Save As..." and "Delete selection...".
//
// A font file is shared by every tool of the kind that names it: each change the group
// writes to a file is pushed at once to those tools through the view's refresh operation
// for the kind (RefreshOcrFontUsers and its two twins), without waiting for Apply. After
// every command the group emits fontChanged() so that the page can make its open
// training or decode dialog read again.
//
// The page owns the engine (taken from the OCR engine pool, or its own) and gives it to
// the group with SetEngine; without an engine the grid is empty and the commands only
// change the path. The three kinds differ only in what COcrFontGroupKind describes.
#include <QGroupBox>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <vector>

class CProOcrBase;
class CSftTree;
class IToolPageHost;
class QLabel;
class QLineEdit;
class QPushButton;
class QHBoxLayout;

// What sets the kinds' font groups apart.
struct COcrFontGroupKind {
  QString groupTitle;     // "OCR Font", "Logo Font"
  QString note;           // the note under the group: changes reach every tool at once
  int newTitleId = 0;     // file dialog titles
  int openTitleId = 0;
  int saveAsTitleId = 0;
  int filterId = 0;       // file dialog filter and default extension
  int extensionId = 0;
  int deleteQuestionId = 0;  // part 0: the delete question
  int messagesId = 0;        // parts 0, 1, 2: no selection, create error, rename error
  bool wholeLabel = false;   // "Char" shows (and rows sort by) the whole label, not its first character
  bool thumbnail = false;    // "Glyph" shows a 32 x 32 thumbnail and the preview scales the picture to fit
  bool poolEngine = false;   // the engine is the OCR pool's: font work holds the pool's lock
  int toolKind = 0;          // the tools whose users are refreshed (TOOL_OCR, TOOL_OCRADDRESS, TOOL_LOGO)

  static const COcrFontGroupKind& Ocr();
  static const COcrFontGroupKind& OcrAddress();
  static const COcrFontGroupKind& Logo();
};

// One row of the grid: a font entry.
struct COcrFontEntry {
  int index = 0;     // the entry's index in the font
  QString label;     // the text of the "Char" column
  QImage picture;    // the glyph, upright, full size
  QPixmap small;     // half size, or the 32 x 32 thumbnail
  int width = 0;     // as the font gives them
  int height = 0;
};

// The owner-drawn preview of the selected entry: white, the picture (centred at full
// size, or scaled to fit with a 2-pixel margin) framed one pixel wide in RGB(0, 0, 192)
// 2 pixels outside it.
class COcrFontPreview : public QWidget {
  Q_OBJECT
 public:
  explicit COcrFontPreview(bool scaleToFit, QWidget* parent = nullptr);
  void SetPicture(const QImage& picture);
  const QImage& Picture() const { return m_picture; }
  // Where the picture goes in a preview of the size (empty without a picture).
  static QRect PictureRect(const QSize& preview, const QSize& picture, bool scaleToFit);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_scaleToFit;
  QImage m_picture;
};

class COcrFontGroup : public QGroupBox {
  Q_OBJECT
 public:
  COcrFontGroup(const COcrFontGroupKind& kind, IToolPageHost* view, QWidget* parent = nullptr);
  ~COcrFontGroup() override;

  const COcrFontGroupKind& Kind() const { return m_kind; }

  // The engine whose font the group shows and edits (not owned; null: none).
  void SetEngine(CProOcrBase* engine) { m_engine = engine; }
  CProOcrBase* GetEngine() const { return m_engine; }

  // The font file; SetFontFile also shows it (caret at the end of the path).
  const QString& GetFontFile() const { return m_fontFile; }
  void SetFontFile(const QString& path);

  // Opening the page: loads the font file into the engine and fills the grid with the
  // first entry selected. A named file that exists but does not load is reported with the
  // kind's load error (part 1 of its messages) and leaves the grid empty.
  void Open();
  // Reloads the font file into the engine and rebuilds the grid; the selection given (a
  // row, -1 none) is kept, a row beyond the last becomes the last.
  void FillGrid(int selection);
  // The selected row (-1: none) and the font index of its entry (-1: none).
  int GetSelectedRow() const;
  int GetSelectedEntry() const;
  const std::vector<COcrFontEntry>& Entries() const { return m_entries; }

  // The file commands (the buttons call them).
  void OnNew();
  void OnOpen();
  void OnSaveAs();
  void OnDeleteSelection();
  // After a training wrote the font file: refills the grid keeping the selection and
  // refreshes every tool using the file.
  void OnFontTrained();
  // The view's refresh of the tools of the kind that name the font file.
  void RefreshFontUsers();

  // Rows are sorted by label (character or whole text) and then by font index.
  static void SortEntries(std::vector<COcrFontEntry>& entries);
  // The grid's small picture of a glyph: half size, or the 32 x 32 thumbnail; either with
  // its top-left pixel white.
  static QImage SmallPicture(const QImage& picture, bool thumbnail);

  // Controls, for the page's layout and for tests.
  QLineEdit* FileEdit() const { return m_fileEdit; }
  CSftTree* Grid() const { return m_grid; }
  COcrFontPreview* Preview() const { return m_preview; }
  QPushButton* NewButton() const { return m_new; }
  QPushButton* OpenButton() const { return m_open; }
  QPushButton* SaveAsButton() const { return m_saveAs; }
  QPushButton* DeleteButton() const { return m_delete; }
  // The row of buttons under the grid: a page adds its own ("Train / Decode...").
  QHBoxLayout* ButtonRow() const { return m_buttonRow; }

 signals:
  // The font or its file changed (any command): the page's training or decode dialog
  // reads again.
  void fontChanged();

 private:
  QString Message(int part) const;
  // The box for a font file that did not load: the kind's text and, when the file was
  // refused before a byte of it was read (no regular file, too large, not readable),
  // why, as the job loader says it.
  QString LoadFailureText(const QString& path) const;
  bool LoadIntoEngine();
  bool SaveFromEngine(const QString& path);
  void ShowSelection();

  const COcrFontGroupKind& m_kind;
  IToolPageHost* m_view;
  CProOcrBase* m_engine = nullptr;
  QString m_fontFile;
  std::vector<COcrFontEntry> m_entries;
  QLineEdit* m_fileEdit;
  CSftTree* m_grid;
  COcrFontPreview* m_preview;
  QPushButton* m_new;
  QPushButton* m_open;
  QPushButton* m_saveAs;
  QPushButton* m_delete;
  QHBoxLayout* m_buttonRow;
};
