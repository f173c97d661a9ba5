#include "DataFileLoadRunner.h"

#include <algorithm>

#include "ui/controls/ThreadProgressDialogs.h"

namespace {

// The bars count in int: large files report in scaled steps.
int Scaled(int64_t value, int64_t total) {
  if (total <= INT32_MAX) return int(value);
  return int(value / (total / INT32_MAX + 1));
}

class DialogProgress : public IDataFileProgress {
 public:
  explicit DialogProgress(CThreadProgressJob& job) : m_job(job) {}
  void PostStatusText(const QString& text) override { CThreadProgressDialog::PostStatusText(m_job.dialog, text); }
  void PostProgressRange(int64_t total) override {
    m_total = std::max<int64_t>(0, total);
    CThreadProgressDialog::PostProgressRange(m_job.dialog, Scaled(m_total, m_total));
  }
  void PostProgressPos(int64_t position) override {
    CThreadProgressDialog::PostProgressPos(m_job.dialog, Scaled(position, m_total));
  }
  void PostSubProgressRange(int total) override { CThreadProgressDialog::PostSubProgressRange(m_job.dialog, total); }
  void PostSubProgressPos(int position) override { CThreadProgressDialog::PostSubProgressPos(m_job.dialog, position); }
  bool IsCancelled() const override { return m_job.IsCancelRequested(); }

 private:
  CThreadProgressJob& m_job;
  int64_t m_total = 0;
};

class LoadJob : public CProgressJob2 {
 public:
  explicit LoadJob(CDataFileLoadJob& load) : m_load(load) {}
  void Run() override {
    DialogProgress progress(*this);
    m_load.Run(progress);
  }

 private:
  CDataFileLoadJob& m_load;
};

}  // namespace

void CProgressDialogLoadRunner::RunModal(const QString& title, CDataFileLoadJob& job) {
  LoadJob wrapper(job);
  wrapper.cancellable = true;
  SefDlgThreadProgress2 dialog(&wrapper, 0, m_parent);
  dialog.SetCaptionText(title);
  dialog.DoModal();
}
