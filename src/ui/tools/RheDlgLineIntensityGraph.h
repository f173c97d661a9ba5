#pragma once
// The floating "Line Intensity Graph" dialog: a larger plot of the grey values along the
// line drawn on an image tool dialog's image, with the threshold of that dialog's record.
// It belongs to the image tool dialog that opened it (an owned window that goes with it)
// and deletes itself when the user closes it; the owner holds it through a guarded pointer
// that becomes null then.
#include "ResizableDialog.h"

struct CGraphThreshold;
class CImageToolDialog;
class CLineGraphWnd;

class RheDlgLineIntensityGraph : public CResizableDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 176;
  static constexpr int kPlaceholderId = 1215;

  // The threshold record and the image tool dialog whose image and line are plotted; the
  // owner is also the parent window.
  RheDlgLineIntensityGraph(const CGraphThreshold* threshold, CImageToolDialog* owner);
  ~RheDlgLineIntensityGraph() override;

  CLineGraphWnd* GetGraphWnd() const { return m_graph; }
  CImageToolDialog* GetOwner() const { return m_owner; }

 protected:
  bool OnInitControls() override;

 private:
  CImageToolDialog* m_owner;
  CLineGraphWnd* m_graph;
};
