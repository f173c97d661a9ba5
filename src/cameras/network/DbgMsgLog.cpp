#include "DbgMsgLog.h"

#include <QCoreApplication>
#include <QEvent>
#include <ctime>

const char* const CDbgMsgLog::kCaption = "UDP Socket Message Log";

namespace {
// Program-wide cascade slots: bit s set while a log window holds slot s (0..30).
std::atomic<uint32_t> g_cascadeSlots{0};
constexpr int kSharedSlot = 31;

int TakeCascadeSlot() {
  uint32_t used = g_cascadeSlots.load();
  for (;;) {
    int slot = 0;
    while (slot < kSharedSlot && (used & (1u << slot)) != 0) ++slot;
    if (slot == kSharedSlot) return kSharedSlot;  // all taken: share the last, mark nothing
    if (g_cascadeSlots.compare_exchange_weak(used, used | (1u << slot))) return slot;
  }
}

QEvent::Type RefreshEventType() { return QEvent::Type(QEvent::User + CDbgMsgLog::kRefreshEvent); }
}  // namespace

CDbgMsgLog::CDbgMsgLog(std::atomic<bool>* visibleFlag, QObject* parent)
    : QAbstractTableModel(parent), m_visibleFlag(visibleFlag), m_slot(TakeCascadeSlot()),
      m_caption(QString::fromLatin1(kCaption)) {}

CDbgMsgLog::~CDbgMsgLog() {
  // The window reads the entries while it lives: it goes first.
  m_window.reset();
  if (m_slot < kSharedSlot) g_cascadeSlots.fetch_and(~(1u << m_slot));
}

void CDbgMsgLog::SetName(const QString& name) {
  m_caption = QString::fromLatin1(kCaption);
  if (!name.isEmpty()) m_caption += QStringLiteral(" - ") + name;
}

QPoint CDbgMsgLog::Position() const { return QPoint((m_slot % 3) * 350 + 20, (m_slot / 3) * 400 + 20); }

void CDbgMsgLog::SetWindow(std::unique_ptr<IDbgMsgLogWindow> window) {
  m_window = std::move(window);
  if (!m_window) return;
  if (m_shown)
    m_window->Show();
  else
    m_window->Hide();
}

void CDbgMsgLog::Show() {
  m_shown = true;
  if (m_visibleFlag) m_visibleFlag->store(true);
  if (m_window) m_window->Show();
}

void CDbgMsgLog::Hide() {
  m_shown = false;
  if (m_window) m_window->Hide();
}

void CDbgMsgLog::Close() {
  if (m_visibleFlag) m_visibleFlag->store(false);
  Hide();
}

void CDbgMsgLog::AddMessage(const QString& text) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%I:%M:%S %p", &local);
  {
    std::lock_guard<std::mutex> l(m_entriesMutex);
    m_entries.push_back({QString::fromLatin1(stamp), text.trimmed()});
    // The oldest lines stay: the newest are cut back once the count reaches the limit.
    if (int(m_entries.size()) >= kTrimAt) m_entries.resize(kKeep);
  }
  QCoreApplication::postEvent(this, new QEvent(RefreshEventType()));
}

int CDbgMsgLog::EntryCount() const {
  std::lock_guard<std::mutex> l(m_entriesMutex);
  return int(m_entries.size());
}

QString CDbgMsgLog::TimestampAt(int r) const {
  std::lock_guard<std::mutex> l(m_entriesMutex);
  return r >= 0 && r < int(m_entries.size()) ? m_entries[size_t(r)].stamp : QString();
}

QString CDbgMsgLog::MessageAt(int r) const {
  std::lock_guard<std::mutex> l(m_entriesMutex);
  return r >= 0 && r < int(m_entries.size()) ? m_entries[size_t(r)].message : QString();
}

bool CDbgMsgLog::event(QEvent* e) {
  if (e->type() == RefreshEventType()) {
    const int count = EntryCount();
    if (count != m_rowCount) {
      beginResetModel();
      m_rowCount = count;
      endResetModel();
    }
    return true;
  }
  return QAbstractTableModel::event(e);
}

int CDbgMsgLog::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rowCount; }

int CDbgMsgLog::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant CDbgMsgLog::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return QVariant();
  if (role == Qt::DisplayRole) return index.column() == 0 ? TimestampAt(index.row()) : MessageAt(index.row());
  return QVariant();
}

QVariant CDbgMsgLog::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
    return section == 0 ? QStringLiteral("Timestamp") : QStringLiteral("Message");
  return QVariant();
}
