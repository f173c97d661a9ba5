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
  void PostStartAnimation() override { CThreadProgressDialog::PostStartAnimation(m_job.dialog); }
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

template <class Base>
class LoadJob : public Base {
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
  if (job.GetKind() == CDataFileLoadJob::Database) {
    // A database opens under the busy animation, then indexes under the bars.
    LoadJob<CWorkingJob> wrapper(job);
    wrapper.cancellable = true;
    SefDlgThreadProgressWorking dialog(&wrapper, 0, m_parent);
    dialog.SetCaptionText(title);
    dialog.DoModal();
    return;
  }
  LoadJob<CProgressJob2> wrapper(job);
  // A variable-record file's scan cannot be stopped: its dialog has no Cancel.
  wrapper.cancellable = job.GetKind() != CDataFileLoadJob::VariableFile;
  SefDlgThreadProgress2 dialog(&wrapper, 0, m_parent);
  dialog.SetCaptionText(title);
  dialog.DoModal();
}
