#pragma once
#include <cstdint>

// The text library's commands. A command that returns text returns its own
// result holder: valid until the same command is called again; never freed
// by the caller. A null text argument counts as the empty text.

// ---- Numbers and text ----
const char* IntToString(int32_t n);       // "%d"
const char* FloatToString(float x);       // "%.12g"
const char* DoubleToString(double x);     // "%.16g"
const char* HexString(int32_t n);         // "%X"
const char* BitString(int32_t n);         // '%' and the 32 bits, most significant first
int32_t StringToFloat(const char* text);  // converted as a float, then truncated toward zero
float StringToFloatValue(const char* text);
int64_t StringToInt64(const char* text);

// ---- Characters and parts of strings ----
const char* CharToString(int32_t code);   // low byte; "" for 0
int32_t CharCode(const char* text);       // first byte 0..255
int32_t StringLength(const char* text);
const char* LeftString(const char* text, int32_t n);
const char* RightString(const char* text, int32_t n);
const char* MidString(const char* text, int32_t position);  // one character, 1-based
const char* UpperString(const char* text);
const char* LowerString(const char* text);
const char* SpaceString(int32_t n);
char* ReverseString(char* text);          // in place; returns text

// ---- Search and tokens ----
int32_t FindChar(const char* text, const char* characters);      // 1-based; 0: none
int32_t FindLastChar(const char* text, const char* characters);
int32_t FindString(const char* text, const char* pattern);
int32_t StringsEqual(const char* a, const char* b);              // 1 equal, 0 not
const char* FirstToken(const char* text, const char* delimiters);
const char* NextToken(const char* delimiters);

// ---- Fonts ----
// Style and background commands rebuild the font every time; SetTextSize
// only on a change. Text draws as Windows-1252 on the current 2D target.
void SetTextFont(const char* face);
void SetTextFontCharset(const char* face, int32_t charset);
void SetTextSize(int32_t size);  // a cell height in pixels, at most 100
void SetTextNormal();
void SetTextItalic();
void SetTextBold();
void SetTextBoldItalic();
void SetTextOpaque();
void SetTextTransparent();
void DrawTextAt(int32_t x, int32_t y, const char* text);
void DrawCenteredText(int32_t x, int32_t y, const char* text);
int32_t TextWidth(const char* text);
int32_t TextHeight(const char* text);
const char* GetTextFont();
int32_t GetTextSize();
int32_t GetTextStyle();           // bold x 2 + italic
int32_t GetTextBackgroundType();  // 1 opaque, 0 transparent
void ListFonts();                 // into the checklist
void DrawText3D(const char* text);  // quads in the x-y plane at the origin, a tenth of a unit per pixel
