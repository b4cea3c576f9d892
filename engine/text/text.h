#pragma once
#include <cstdint>

#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"

// The text library: fonts drawn from a glyph atlas, and the engine's string
// commands.
//
// String results: every function that returns a string makes a new one
// through the core's AllocString service (a private allocator stands in
// before PassCoreData) and first releases `previous`, the caller's earlier
// result, when it is not null. Input strings are never released or changed
// (except by ReverseString). A null text counts as the empty text.
namespace engine::text {

// ---- Module entries ----
int32_t Constructor();
void Destructor();
void SetErrorHandler(engine::core::ErrorHandlerState* state);
void PassCoreData(engine::core::CoreData* core);
void RefreshD3D(int32_t mode);
void FillEntries(engine::core::ModuleLinkTable& links);

// Releases a string made by this library (through AllocString with size 0).
void ReleaseString(char* text);

// ---- Numbers to text ----
char* IntToString(char* previous, int32_t n);       // "%d"
char* FloatToString(char* previous, float x);       // "%.12g"
char* DoubleToString(char* previous, double x);     // "%.16g"
char* HexString(char* previous, int32_t n);         // "%X"
char* BitString(char* previous, int32_t n);         // '%' and 32 binary digits

// ---- Text to numbers ----
// strtod narrowed to float, then truncated toward zero (NaN gives 0; values
// outside the int32 range saturate).
int32_t StringToFloat(const char* text);
float StringToFloatValue(const char* text);
int64_t StringToInt64(const char* text);

// ---- Characters ----
char* CharToString(char* previous, int32_t code);   // low byte; "" for 0
int32_t CharCode(const char* text);                 // first byte, 0..255
int32_t StringLength(const char* text);

// ---- Parts of strings ----
char* LeftString(char* previous, const char* text, int32_t n);
char* RightString(char* previous, const char* text, int32_t n);
char* MidString(char* previous, const char* text, int32_t position);  // 1-based
char* UpperString(char* previous, const char* text);  // ASCII letters only
char* LowerString(char* previous, const char* text);
char* SpaceString(char* previous, int32_t n);
// Reverses in place and returns the same text.
char* ReverseString(char* text);

// ---- Search ----
int32_t FindChar(const char* text, const char* characters);      // 1-based, 0: none
int32_t FindLastChar(const char* text, const char* characters);
int32_t FindString(const char* text, const char* pattern);
int32_t StringsEqual(const char* a, const char* b);

// ---- Tokens ----
// The program shares one token position: a loop over NextToken must end
// before another FirstToken starts. Null or empty delimiters mean " ".
char* FirstToken(char* previous, const char* text, const char* delimiters);
char* NextToken(char* previous, const char* delimiters);

// ---- Fonts ----
// Every style and background command rebuilds the font, even without a
// change (a state seen before takes its atlas from the cache); SetTextSize
// alone checks for a change. Faces map to installed fonts ("Arial" to a
// metric-compatible face, "Fixedsys" to DejaVu Sans Mono); text is drawn as
// Windows-1252.
void SetTextFont(const char* face);  // at most 80 characters; null does nothing
void SetTextFontCharset(const char* face, int32_t charset);
void SetTextSize(int32_t size);      // a cell height; negative or above 100 gives 100
void SetTextNormal();
void SetTextItalic();
void SetTextBold();
void SetTextBoldItalic();
void SetTextOpaque();       // text on a box of the background colour
void SetTextTransparent();
void SetTextColour(int32_t a, int32_t r, int32_t g, int32_t b);  // the ink
// Both take the ink and background from CoreData first; a null text draws nothing.
void DrawTextAt(int32_t x, int32_t y, const char* text);
void DrawCenteredText(int32_t x, int32_t y, const char* text);
int32_t TextWidth(const char* text);   // sum of the advances of codes above 31
int32_t TextHeight(const char* text);  // the tallest cell among codes above 31
char* GetTextFont(char* previous);
int32_t GetTextSize();
int32_t GetTextStyle();           // bold x 2 + italic
int32_t GetTextBackgroundType();  // 1 opaque, 0 transparent
void ListFonts();                 // installed families into CoreData's Checklist
// Draws the text as quads in the x-y plane of the library's positional
// record (at the origin unless moved): a tenth of a unit per pixel, facing
// -z, drawn with the current view, projection and lighting, without depth
// test or culling. The device's states are put back afterwards.
void DrawText3D(const char* text);

}  // namespace engine::text
