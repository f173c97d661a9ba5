#include "RheDlgEditPiece.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "datafile/RecordText.h"
#include "tracking/Piece.h"
#include "tracking/ToolErrorRegistry.h"
#include "tracking/ToolStatus.h"
#include "tracking/Zentrova.h"
#include "ui/framework/SftTree.h"
#include "ui/framework/WindowHelpers.h"

namespace {
// Results on pale yellow; "NOT READ" and the tool column on the button face.
constexpr ZvColorRef kResultColor = 0xE0FFFF;
constexpr int kEditorId = 1234;
}  // namespace

RheDlgEditPiece::RheDlgEditPiece(CToolStatus& status, QWidget* parent)
    : QDialog(parent), m_status(status), m_list(new CSftTree(this, 1000)), m_copyKey(new QPushButton(this)),
      m_buttonFace(SftSysColor(15)),
      m_editor(m_list, kEditorId, [this](int item, int, const QString& text) {
        // Reads are 8-bit text in the data file's page, as a reader's are: what the
        // operator typed is kept so, and the lookup, the logs and the printers get the
        // file's bytes.
        m_status.SetToolRead(item, CRecordText::Loaded().ToWide(text));
      }) {
  setWindowTitle(QStringLiteral("Edit Piece:"));
  m_list->SetAccessibleName(QStringLiteral("Edit Piece"));

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  ok->setDefault(true);
  m_copyKey->setText(QStringLiteral("Copy Key to All"));
  connect(ok, &QPushButton::clicked, this, &RheDlgEditPiece::accept);
  connect(cancel, &QPushButton::clicked, this, &RheDlgEditPiece::reject);
  connect(m_copyKey, &QPushButton::clicked, this, &RheDlgEditPiece::OnCopyKeyToAll);
  // Only OK takes Enter; the other buttons are pressed with the mouse or the space bar.
  cancel->setAutoDefault(false);
  m_copyKey->setAutoDefault(false);

  auto* notes = new QVBoxLayout;
  notes->addWidget(new QLabel(QStringLiteral("* = Key Tool"), this));
  notes->addWidget(new QLabel(QStringLiteral("Key Tool Data-File mask is applied."), this));
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addStretch(1);
  buttons->addWidget(m_copyKey);
  auto* top = new QHBoxLayout;
  top->addWidget(m_list, 1);
  top->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(notes);

  // The list asks for its rows: one per tool of the job.
  CToolErrorRegistry& registry = CToolErrorRegistry::Get();
  const int tools = registry.GetToolCount();
  CSftCallbackInfo callbacks;
  callbacks.owner = this;
  callbacks.itemCallback = &RheDlgEditPiece::GetItem;
  callbacks.releaseCallback = &RheDlgEditPiece::ReleaseItem;
  m_list->SetVirtualCallbacks(callbacks);
  for (int i = 0; i < tools; ++i) {
    bool key = false;
    QString label = registry.GetToolLabel(i, &key);
    if (key) label += QLatin1Char('*');
    m_labels << label;
  }
  m_list->SetOption457(1);
  m_list->SetOption466(0);
  m_list->SetOption454(0);
  m_list->SetOption456(1);
  m_list->SetOption462(1);
  m_list->SetOption451(2);
  m_list->SetOption418(0);
  m_list->SetOption438(1);
  m_list->SetOption435(0);
  CSftColumnInfo columns[2];
  const char* titles[2] = {"Tool", "Result"};
  for (int c = 0; c < 2; ++c) {
    columns[c].width = 100;
    columns[c].title = QString::fromLatin1(titles[c]);
    columns[c].dataColumn = c;
    columns[c].textMargin = 10;
  }
  m_list->SetColumns(2, columns);
  m_list->SetVirtualItemCount(tools, tools, 0);
  // Every row 8 pixels taller than the text: a picture of that height in every row.
  const int height = QFontMetrics(font()).boundingRect(QStringLiteral("99")).height() + 8;
  m_rowHeight = QPixmap(1, height);
  m_rowHeight.fill(Qt::transparent);
  CSftCellInfo rowHeight;
  rowHeight.item = -1;
  rowHeight.column = 0;
  rowHeight.picture = &m_rowHeight;
  rowHeight.hasPicture = true;
  m_list->SetCellInfo(rowHeight);
  m_list->SetOption497(2, -1);
  m_list->FitColumnWidths(-1, 50, 1);
  m_list->RecalcWidths(50, 1);
  connect(m_list, &CSftTree::Notify, this, &RheDlgEditPiece::OnListNotify);

  m_copyKey->setEnabled(m_status.KeyHasResult());
  if (tools > 0) m_list->SetCaret(0, 1);
  resize(360, 300);
}

RheDlgEditPiece::~RheDlgEditPiece() {
  m_editor.Destroy();
  // The list asks this dialog for its rows until it is gone: it goes first.
  delete m_list;
}

CSftItemRecord* RheDlgEditPiece::GetItem(void* owner, int columnCount, int item, CSftItemRecord** record) {
  auto* self = static_cast<RheDlgEditPiece*>(owner);
  self->m_texts = std::make_unique<QString[]>(size_t(std::max(columnCount, 0)));
  self->m_cells = std::make_unique<CSftCellAttr[]>(size_t(std::max(columnCount, 0)));
  if (columnCount > 0) {
    self->m_texts[0] = self->m_labels.value(item);
    self->m_cells[0].colors[0] = self->m_buttonFace;
  }
  if (columnCount > 1) {
    const CToolStatus& status = self->m_status;
    if (status.IsToolRead(item)) {
      // A read is 8-bit text: it shows as the loaded data file's characters, as the run
      // grid shows it (a 1252 read's 0x80 is the euro sign).
      const QString* read = status.GetToolRead(item);
      self->m_texts[1] = read ? CRecordText::Loaded().ToChars(QStringView(*read)) : QString();
      self->m_cells[1].colors[0] = kResultColor;
    } else if (status.HasToolResult(item)) {
      self->m_texts[1] = QStringLiteral("MISREAD");
      self->m_cells[1].colors[0] = kResultColor;
    } else {
      self->m_texts[1] = QStringLiteral("NOT READ");
      self->m_cells[1].colors[0] = self->m_buttonFace;
    }
  }
  self->m_record = CSftItemRecord();
  self->m_record.texts = self->m_texts.get();
  self->m_record.cellAttrs = self->m_cells.get();
  if (record) *record = &self->m_record;
  return &self->m_record;
}

void RheDlgEditPiece::ReleaseItem(void* owner, int, int, CSftItemRecord**) {
  auto* self = static_cast<RheDlgEditPiece*>(owner);
  self->m_texts.reset();
  self->m_cells.reset();
  self->m_record = CSftItemRecord();
}

void RheDlgEditPiece::OnListNotify(int code) {
  switch (code) {
    case kSftEditRequest: BeginEdit(m_list->GetCaretItem(), m_list->GetCaretColumn()); break;
    case kSftEndEditStore: CommitEdit(); break;
    case kSftEndEditCancel: CancelEdit(); break;
    default: break;
  }
}

void RheDlgEditPiece::BeginEdit(int item, int column) {
  // Only the result is edited; the tool column is the tool's name.
  if (column == 1) m_editor.Begin(item, column);
}

void RheDlgEditPiece::CommitEdit() { m_editor.Commit(); }

void RheDlgEditPiece::CancelEdit() { m_editor.Cancel(); }

void RheDlgEditPiece::accept() {
  if (m_editor.IsOpen()) {
    CommitEdit();
    return;
  }
  QDialog::accept();
}

void RheDlgEditPiece::OnCopyKeyToAll() {
  CommitEdit();
  const QString key = m_status.GetKeyReadText();
  for (int i = 0; i < m_list->GetItemCount(); ++i)
    if (m_status.HasToolResult(i)) m_status.SetToolRead(i, key);
  m_list->Invalidate();
}

bool RheDlgEditPiece::EditPiece(CZentrova& engine, CPiece* piece, QWidget* parent) {
  if (engine.NoCameraConnected() || !piece || piece->m_printersSent != 0 || piece->m_toolStatus->IsUnread())
    return false;
  const std::uint64_t id = piece->m_id;
  CToolStatus copy(*piece->m_toolStatus);
  RheDlgEditPiece dialog(copy, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  return engine.ApplyPieceEdits(id, copy);
}
