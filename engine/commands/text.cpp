/*
 * Wraps the text library so that callers never free a result. Calls that produce text get back a
 * string the library wants released; Keep copies it into a static string belonging to that one
 * command, releases the original and returns a pointer into the copy. Calls that return numbers,
 * change the font or draw go straight through.
 */
#include "engine/commands/text.h"

#include <string>

#include "engine/text/text.h"

namespace {

// Moves a library result into the command's holder and releases it.
const char* Keep(std::string& holder, char* result) {
  // Without a result the holder is left alone, so text returned by an earlier call of the same
  // command stays readable.
  if (!result) return nullptr;
  // The copy must be complete before ReleaseString, because result cannot be read after it.
  holder = result;
  engine::text::ReleaseString(result);
  return holder.c_str();
}

}  // namespace

// The static is declared inside each function that uses the macro, so IntToString and HexString do
// not overwrite each other, while a second IntToString replaces the first one's text. The library
// call finishes before Keep assigns the holder, so a command can be fed its own last result, as in
// LeftString(LeftString(s, 5), 2).
#define TEXT_RESULT(call) \
  static std::string holder; \
  return Keep(holder, call)

const char* IntToString(int32_t n) { TEXT_RESULT(engine::text::IntToString(nullptr, n)); }
const char* FloatToString(float x) { TEXT_RESULT(engine::text::FloatToString(nullptr, x)); }
const char* DoubleToString(double x) { TEXT_RESULT(engine::text::DoubleToString(nullptr, x)); }
const char* HexString(int32_t n) { TEXT_RESULT(engine::text::HexString(nullptr, n)); }
const char* BitString(int32_t n) { TEXT_RESULT(engine::text::BitString(nullptr, n)); }
// Returns an integer despite its name: "3.9" gives 3 and "-3.9" gives -3. StringToFloatValue keeps
// the fraction.
int32_t StringToFloat(const char* text) { return engine::text::StringToFloat(text); }
float StringToFloatValue(const char* text) { return engine::text::StringToFloatValue(text); }
int64_t StringToInt64(const char* text) { return engine::text::StringToInt64(text); }

const char* CharToString(int32_t code) { TEXT_RESULT(engine::text::CharToString(nullptr, code)); }
int32_t CharCode(const char* text) { return engine::text::CharCode(text); }
int32_t StringLength(const char* text) { return engine::text::StringLength(text); }
const char* LeftString(const char* text, int32_t n) { TEXT_RESULT(engine::text::LeftString(nullptr, text, n)); }
const char* RightString(const char* text, int32_t n) { TEXT_RESULT(engine::text::RightString(nullptr, text, n)); }
const char* MidString(const char* text, int32_t position) {
  TEXT_RESULT(engine::text::MidString(nullptr, text, position));
}
const char* UpperString(const char* text) { TEXT_RESULT(engine::text::UpperString(nullptr, text)); }
const char* LowerString(const char* text) { TEXT_RESULT(engine::text::LowerString(nullptr, text)); }
const char* SpaceString(int32_t n) { TEXT_RESULT(engine::text::SpaceString(nullptr, n)); }
// No holder is involved: the caller's own buffer is changed, so it must be writable and not a
// string literal.
char* ReverseString(char* text) { return engine::text::ReverseString(text); }

int32_t FindChar(const char* text, const char* characters) { return engine::text::FindChar(text, characters); }
int32_t FindLastChar(const char* text, const char* characters) {
  return engine::text::FindLastChar(text, characters);
}
int32_t FindString(const char* text, const char* pattern) { return engine::text::FindString(text, pattern); }
int32_t StringsEqual(const char* a, const char* b) { return engine::text::StringsEqual(a, b); }
const char* FirstToken(const char* text, const char* delimiters) {
  TEXT_RESULT(engine::text::FirstToken(nullptr, text, delimiters));
}
// Takes no text, so it depends on an earlier FirstToken call. Its holder is separate from
// FirstToken's, which keeps the first token readable, but each further token replaces the previous
// one.
const char* NextToken(const char* delimiters) { TEXT_RESULT(engine::text::NextToken(nullptr, delimiters)); }

const char* GetTextFont() { TEXT_RESULT(engine::text::GetTextFont(nullptr)); }

void SetTextFont(const char* face) { engine::text::SetTextFont(face); }
void SetTextFontCharset(const char* face, int32_t charset) { engine::text::SetTextFontCharset(face, charset); }
void SetTextSize(int32_t size) { engine::text::SetTextSize(size); }
void SetTextNormal() { engine::text::SetTextNormal(); }
void SetTextItalic() { engine::text::SetTextItalic(); }
void SetTextBold() { engine::text::SetTextBold(); }
void SetTextBoldItalic() { engine::text::SetTextBoldItalic(); }
void SetTextOpaque() { engine::text::SetTextOpaque(); }
void SetTextTransparent() { engine::text::SetTextTransparent(); }
void DrawTextAt(int32_t x, int32_t y, const char* text) { engine::text::DrawTextAt(x, y, text); }
void DrawCenteredText(int32_t x, int32_t y, const char* text) { engine::text::DrawCenteredText(x, y, text); }
int32_t TextWidth(const char* text) { return engine::text::TextWidth(text); }
int32_t TextHeight(const char* text) { return engine::text::TextHeight(text); }
int32_t GetTextSize() { return engine::text::GetTextSize(); }
int32_t GetTextStyle() { return engine::text::GetTextStyle(); }
int32_t GetTextBackgroundType() { return engine::text::GetTextBackgroundType(); }
void ListFonts() { engine::text::ListFonts(); }
void DrawText3D(const char* text) { engine::text::DrawText3D(text); }
