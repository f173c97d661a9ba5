#pragma once
// What the tool pages and the tool dialogs need of the view that opened them: the selected
// camera (whose image they read), the apply of each kind's page (the page's values into
// the tool being edited), the refresh of the tools that read with a font file just written,
// and the data file's front (the OCR address test reads records). The view implements it.
#include <QString>

class CCamera;
class CDataFileFront;
class RheToolPageBlob;
class RheToolPageDataMatrix;
class RheToolPageExternal;
class RheToolPageLinearBarCode;
class RheToolPageLogo;
class RheToolPageOcr;
class RheToolPageOcrAddress;
class RheToolPageOmrBarCode;

class IToolPageHost {
 public:
  // The job camera selected in the view; null when none is selected.
  virtual CCamera* GetSelectedCamera() const = 0;

  virtual void ApplyDataMatrixPage(RheToolPageDataMatrix& page) = 0;
  virtual void ApplyLinearBarCodePage(RheToolPageLinearBarCode& page) = 0;
  virtual void ApplyBlobPage(RheToolPageBlob& page) = 0;
  virtual void ApplyOmrBarCodePage(RheToolPageOmrBarCode& page) = 0;
  virtual void ApplyExternalPage(RheToolPageExternal& page) = 0;
  virtual void ApplyOcrPage(RheToolPageOcr& page) = 0;
  virtual void ApplyLogoPage(RheToolPageLogo& page) = 0;
  virtual void ApplyOcrAddressPage(RheToolPageOcrAddress& page) = 0;

  // A font file was written: the tools of the kind that read with it prepare again.
  virtual void RefreshOcrFontUsers(const QString& fontFile) = 0;
  virtual void RefreshOcrAddressFontUsers(const QString& fontFile) = 0;
  virtual void RefreshLogoFontUsers(const QString& fontFile) = 0;

  // The loaded data file's front; null when the program has none.
  virtual CDataFileFront* GetDataFileFront() const = 0;

  // The program's view as this host; null when there is none (or it is not one).
  static IToolPageHost* Current();

 protected:
  ~IToolPageHost() = default;
};
