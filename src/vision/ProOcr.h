#pragma once
// Trainable OCR of the vision layer.
//
// CProOcrBinary and CProOcrBinary2 read printed characters: they threshold the region of
// interest, take the 8-connected objects as character parts, join the parts of one
// character (parts stacked over each other, or closer than the gap limits), group the
// characters into lines and the lines into strings, and match each character against
// the trained font. Matching scales the character and each glyph, keeping their aspect,
// into a 32 x 32 box, smooths both and takes the normalised correlation, weighted down
// by the difference of their aspects; the score maps correlations from 0.4 to 1 onto
// 0..100 (below 0.4 is 0). A character whose best score is below the
// acceptance level reads '?'. Glyphs whose aspect or height differs from the
// character's beyond the tolerance and scale limits are not compared.
//
// CProOcrGray recognises logos: each font entry is a grey picture searched over the
// region by normalised cross-correlation; every non-overlapping place scoring at least
// the acceptance level is one recognised "character" whose label is the entry's label.
//
// Every step of a read checks the time-out; a read that runs out of time fails and keeps
// no results. Object and line searches are linear in the number of objects (no
// combinatorial search), and a region with more objects than any page holds fails early.
#include <chrono>
#include <string>
#include <vector>

#include "OcrFont.h"
#include "ProImage.h"

class CProOcrBase {
 public:
  explicit CProOcrBase(CProOcrFontKind kind);
  virtual ~CProOcrBase();
  CProOcrBase(const CProOcrBase&) = delete;
  CProOcrBase& operator=(const CProOcrBase&) = delete;

  // Every reading parameter back to its default; with clearFont the font is emptied too.
  void ResetParameters(bool clearFont = false);

  // Font. LoadFont replaces the font with the file's (the font is left empty when the file
  // cannot be used, so no earlier font is read with silently); with reportErrors the
  // reason is also written to the debugger output. The reason is always in
  // CProManager::GetLastErrorString, and in GetFontLoadError until the next load.
  bool LoadFont(const std::string& path, bool reportErrors = true);
  const std::string& GetFontLoadError() const { return m_fontLoadError; }
  bool SaveFont(const std::string& path);
  void ClearFont();
  bool RemoveFontEntry(int index);
  int GetFontNumEntries() const { return m_font.Count(); }
  int GetFontWidth(int index) const;
  int GetFontHeight(int index) const;
  // The glyph picture (binary fonts: character pixels 0 on 255); null for a bad index.
  const CProImage* GetFontImage(int index) const;
  // The entry's label (UTF-8) whole; empty for a bad index.
  std::string GetFontLabel(int index) const;

  // Reads the image's region of interest. True when the read ran to its end (even when it
  // found nothing); false on an empty image or when the time-out ran out.
  virtual bool Read(const CProImage& image) = 0;

  int GetResultNumStrings() const { return int(m_strings.size()); }
  int GetResultNumChars(int string) const;
  // The characters of a string (UTF-8), one per character read, "?" for one not known.
  std::string GetResultString(int string) const;
  // Score 0..100 of a character.
  float GetResultScore(int ch, int string) const;
  // Character box in whole-image coordinates (x, y, width, height).
  CProRect GetResultBoundingBox(int ch, int string) const;
  // Font entry that matched best; -1 when the font had nothing to compare.
  int GetResultFontIndex(int ch, int string) const;
  // Binary engines: the character's thresholded pixels (character 0 on 255); null for a
  // bad index or a grey engine.
  const CProImage* GetResultThreshImage(int ch, int string = 0) const;
  // Binary engines: the thresholded region of the last read; null before a read.
  const CProImage* GetResultThreshImage() const { return m_haveThresh ? &m_thresh : nullptr; }

  // Parameters shared by every engine.
  void SetTimeout(float ms) { m_p.timeoutMs = ms; }
  void SetAcceptanceLevel(float level) { m_p.acceptance = level; }
  // Several strings (one per text line) or only the line with the most characters.
  void SetMultiStringEnabled(bool on) { m_p.multiString = on; }
  void SetMultiRowEnabled(bool on) { m_p.multiString = on; }
  void SetMaxStrings(int n) { m_p.maxStrings = n; }
  void SetMinCharPerString(int n) { m_p.minCharPerString = n; }

 protected:
  struct Params {
    int threshType = 0;      // 0 fixed band [threshLow, threshHigh], 1 automatic (Otsu)
    int threshLow = 0;
    int threshHigh = 128;
    bool lightChar = false;  // automatic threshold: characters lighter than background
    float acceptance = 50.f;
    float timeoutMs = 2000.f;  // 0 or below: no limit
    bool multiString = false;
    int maxStrings = 100;
    int minCharPerString = 1;
    double minStringSpacing = 0;  // in character heights; 0: a line is one string
    int minCharWidth = 1;
    int maxCharWidth = 0;  // 0: no limit
    int minCharHeight = 4;
    int maxCharHeight = 0;
    int minCharArea = 6;
    bool discardUndersize = false;
    bool discardOversize = false;
    int maxGapX = 0;
    int maxGapY = 3;
    double minScale = 0.25;
    double maxScale = 4.0;
    double aspectTolerance = 0.5;
  };
  struct Char {
    CProRect box;
    float score = 0.f;
    int fontIndex = -1;
    char32_t label = U'?';
    CProImage thresh;  // binary engines only
  };
  struct String {
    std::vector<Char> chars;
  };
  using Clock = std::chrono::steady_clock;

  const Char* ResultChar(int ch, int string) const;
  // The character a font entry's label reads as: its first character; '?' for a label
  // whose first character no glyph can be labelled with (a damaged or hand-made file), so
  // that a read holds one character per glyph.
  static char32_t ReadChar(const std::string& label);
  void ClearResults();
  // Start of a read: clears results and sets the deadline from the time-out.
  void BeginRead();
  bool TimedOut() const { return m_hasDeadline && Clock::now() > m_deadline; }
  bool FailTimeout();
  // Rebuilds the matching form of every font entry.
  virtual void FontChanged() {}

  Params m_p;
  CProOcrFont m_font;
  std::string m_fontLoadError;
  std::vector<String> m_strings;
  CProImage m_thresh;
  bool m_haveThresh = false;
  Clock::time_point m_deadline;
  bool m_hasDeadline = false;
};

// The binary reader shared by both binary engines.
class CProOcrBinaryBase : public CProOcrBase {
 public:
  using CProOcrBase::CProOcrBase;
  bool Read(const CProImage& image) override;
  // Trains the characters of the last read: character k of the read (string by string,
  // in reading order) is given the k-th character of text (UTF-8), one character per
  // glyph, so "é" labels one glyph; '?', '*' and blanks leave a character out. A text
  // longer than the characters read, no read, a text that is not UTF-8 or that holds a
  // character no glyph can be labelled with (CProOcrFont::CanHoldLabelChar) fails, and
  // then nothing is trained. A glyph that is already in the font under the same label is
  // not added twice.
  bool Train(const std::string& text);
  // Characters of a train text that leave a character of the read out.
  static bool SkipsTrainChar(char32_t c) { return c == U'?' || c == U'*' || c == U' ' || c == U'\t'; }
  // Characters a train text may hold: those that leave a character out, and those a glyph
  // can be labelled with.
  static bool IsTrainableChar(char32_t c) { return SkipsTrainChar(c) || CProOcrFont::CanHoldLabelChar(c); }

 protected:
  void FontChanged() override;
  // Matches one character image (character pixels non-zero) against the font.
  void Match(const cv::Mat& glyph, Char& out) const;
  // Matches a character, or cuts characters that touch into their pieces; appends the
  // result to out. origin is the mask's top-left corner in the image.
  void MatchOrSplit(const cv::Mat& mask, cv::Point origin, int depth, std::vector<Char>& out) const;
  std::vector<cv::Mat> m_norm;  // matching form of each entry
  std::vector<char32_t> m_readChars;  // what each entry reads as (ReadChar of its label)
  double m_maxAspect = 0;       // width / height of the widest entry
};

class CProOcrBinary : public CProOcrBinaryBase {
 public:
  CProOcrBinary() : CProOcrBinaryBase(PRO_FONT_BINARY) {}
  // 0: characters are the pixels within [low, high]; 1: automatic threshold with the
  // character polarity of SetLightChar.
  void SetThreshType(int type) { m_p.threshType = type; }
  void SetThreshLow(int v) { m_p.threshLow = v; }
  void SetThreshHigh(int v) { m_p.threshHigh = v; }
  void SetLightChar(bool light) { m_p.lightChar = light; }
  // With discarding, parts outside the size limits are dropped before the parts of a
  // character are joined; the limits always apply to the joined characters.
  void SetDiscardUndersizeObjects(bool on) { m_p.discardUndersize = on; }
  void SetDiscardOversizeObjects(bool on) { m_p.discardOversize = on; }
  void SetMinCharWidth(int v) { m_p.minCharWidth = v; }
  void SetMaxCharWidth(int v) { m_p.maxCharWidth = v; }
  void SetMinCharHeight(int v) { m_p.minCharHeight = v; }
  void SetMaxCharHeight(int v) { m_p.maxCharHeight = v; }
};

class CProOcrBinary2 : public CProOcrBinaryBase {
 public:
  CProOcrBinary2() : CProOcrBinaryBase(PRO_FONT_BINARY2) {}
  // 0: dark characters, the pixels at or below the value; 1: automatic threshold.
  void SetThreshType(int type) { m_p.threshType = type; }
  void SetThreshValue(int v) {
    m_p.threshLow = 0;
    m_p.threshHigh = v;
  }
  // A gap in a line wider than this many character heights starts a new string.
  void SetMinStringSpacing(double heights) { m_p.minStringSpacing = heights; }
  void SetMinCharWidth(int v) { m_p.minCharWidth = v; }
  void SetMinCharHeight(int v) { m_p.minCharHeight = v; }
  void SetMinCharArea(int v) { m_p.minCharArea = v; }
  // Largest gaps (pixels) between the parts of one character.
  void SetMaxGapX(int v) { m_p.maxGapX = v; }
  void SetMaxGapY(int v) { m_p.maxGapY = v; }
  // Character height over glyph height must lie within [min, max] for a match.
  void SetMinScale(float v) { m_p.minScale = v; }
  void SetMaxScale(float v) { m_p.maxScale = v; }
  // Largest difference, in percent, between the character's width and the width the
  // glyph would have at the character's height.
  void SetAspectRatioTolerance(float percent) { m_p.aspectTolerance = percent / 100.0; }
};

class CProOcrGray : public CProOcrBase {
 public:
  CProOcrGray() : CProOcrBase(PRO_FONT_GREY) {}
  bool Read(const CProImage& image) override;
  // Adds the image's region of interest as a new entry with the label.
  bool Train(const std::string& label, const CProImage& image);
};
