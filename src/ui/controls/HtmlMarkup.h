#pragma once
// The small markup of the rich text drawer: text preparation (entities, carriage returns,
// newlines and tabs as tags), cutting the text into runs and tags, the tag table and the
// attribute readers. There is no document tree: the drawer reads the text left to right.
// Tag and attribute names are compared exactly, so only lower-case names are known.
#include <QString>

// What a tag does; 0 for an unknown tag.
enum TagKind : int {
  TAG_UNKNOWN = 0,
  TAG_BOLD = 1,
  TAG_ITALIC = 2,
  TAG_UNDERLINE = 3,
  TAG_STRIKEOUT = 4,
  TAG_FONT = 5,
  TAG_HLINE = 6,
  TAG_BREAK = 7,
  TAG_TAB = 8,
  TAG_LEFT = 9,
  TAG_CENTER = 10,
  TAG_RIGHT = 11,
  TAG_JUSTIFY = 12,
  TAG_BASELINE = 13,
  TAG_TOP = 14,
  TAG_VCENTER = 15,
  TAG_BOTTOM = 16,
  TAG_BITMAP = 17,
  TAG_ICON = 18,
  TAG_IMAGELIST = 19,
  TAG_STRING = 20,
  TAG_NAMED_STYLE = 21,
  TAG_SPAN = 22,
  TAG_LINK = 23,
};

// Attributes of a "bmp", "icon" or "ilst" tag.
struct ImageAttributes {
  int index = 0;
  int resourceId = 0;
  int libraryId = 0;
  int handle = 0;
  int cellWidth = 0;
  int cellHeight = 0;
  int width = 100;
  int height = 100;
  int speed = 0;
  int style = 0;
  int hotStyle = 0;
  bool masked = false;
  bool widthPercent = true;
  bool heightPercent = true;
  uint32_t maskColour = 0x00FF00FF;  // magenta
  QString file;
  QString library;
};


namespace HtmlMarkup {

// Entities in the order they are replaced (byte order of the entity text), with their
// replacement. "&lt;" becomes "<<", which the tokenizer reads as one literal "<".
struct Entity {
  const char* entity;
  const char16_t* replacement;
};
const Entity* Entities(int* count);

// Replaces the entities, removes carriage returns and turns newlines and tabs into
// "<br>" and "<t>" (when translateNewlines).
QString PrepareText(const QString& text, bool translateNewlines = true);

// The text with every "<" that opens no tag written as the literal "<<": a "<" opens a
// tag only when a ">" follows it before the next "<" and the end. So a stray "<" (in
// "ab<cd", or last in the text) is drawn as a character, and the tags placed around a
// piece of text cannot be read as part of it.
QString EscapeStrayOpeners(const QString& text);

// The run from pos to the next tag; the tag's content goes to tag (empty at the end of
// the text or after the literal "<<"). pos moves past what was read.
QString ReadTextUntilTag(const QString& text, qsizetype& pos, QString& tag);
// The characters between the "<" at pos and the next ">"; empty, with pos just past the
// "<", when no ">" follows.
QString ReadTagContent(const QString& text, qsizetype& pos);
// Cuts the tag at the first blank or "=": tag keeps the name, the rest (blanks before it
// removed) is returned.
QString SplitTagName(QString& tag);
// The next attribute's value; its name goes to name (empty when there is none).
QString GetNextAttribute(const QString& params, qsizetype& pos, QString& name);
// Finds the next "<" + name from pos that is not the literal "<<"; at a miss pos becomes
// the length and the result is false.
bool FindTagStart(const QString& text, qsizetype& pos, const QString& name);
// The tag's kind and style name (empty for object tags); closing set for "/name".
int GetTagKind(const QString& name, QString& styleName, bool& closing);

bool SkipToIdentifier(const QString& text, qsizetype& pos);
QChar FindCharFromSet(const QString& text, qsizetype& pos, const QString& set);
QChar SkipCharsFromSet(const QString& text, qsizetype& pos, const QString& set);
bool ExpectChar(const QString& text, qsizetype& pos, QChar c);

bool IsPercent(const QString& value);
// The C library's atoi: blanks, an optional sign and decimal digits; 0 without digits.
// Values beyond the int range are clamped.
int AtoI(const QString& value);
// strtoul with base 0 ("0x" hexadecimal, leading "0" octal), truncated to 32 bits.
uint32_t StrToUL(const QString& value);

// Font flags of a "style" attribute: b (weight 700/400), i, u, s, o; "-" switches the next
// letter's flag off. Each pointer names the field to change.
void ParseFontStyleFlags(const QString& value, int* weight, int* italic, int* underline, int* strikeout,
                         int* overline);
// Image style letters: g gray, d darken, l lighten, s shadow (soft or hard, only when a
// shadow offset is set).
int ParseImageStyle(const QString& value, bool softShadow, bool hasShadowOffset);

}  // namespace HtmlMarkup
