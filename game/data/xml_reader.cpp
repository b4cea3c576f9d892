#include "game/data/xml_reader.h"

#include <expat.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/data/map_file.h"
#include "game/data/menu_layout.h"
#include "game/data/state_file.h"
#include "game/data/universal_data.h"
#include "game/data/xml_attribute.h"
#include "platform/data_error.h"
#include "platform/fs.h"

namespace game::data {

int32_t XmlMode = 0;

namespace {

void ReadMenuAttribute(const char* name, uint32_t, char* value, uint32_t) { DispatchMenuAttribute(name, value); }
void ReadMapAttribute(const char* name, uint32_t, char* value, uint32_t) { DispatchMapAttribute(name, value); }

// The reader that takes a document's attributes, with their lengths.
XmlAttributeReader ReaderFor(int32_t mode) {
  switch (mode) {
    case kXmlModeMenu:
      return ReadMenuAttribute;
    case kXmlModeState:
      return ReadStateAttribute;
    case kXmlModeMap:
      return ReadMapAttribute;
    default:
      return ReadDataAttribute;
  }
}

struct XmlReaderState {
  std::string currentFile;
  XmlAttributeReader dispatch = ReadDataAttribute;  // chosen by XmlMode when a parse starts
  bool namespaces = false;                          // the namespace-aware parser reads the document
  char name[kXmlTextLimit + 1];
  char value[kXmlTextLimit + 1];
  XML_Parser parser = nullptr;
  std::string refusal;  // why a document type was refused; "" while the parse may go on
  int refusalLine = 0;
};
XmlReaderState reader;

// Expat reports namespaced names as "uri<sep>local"; the readers see the local name.
constexpr char kNamespaceSeparator = '\n';

// UTF-8 to Windows-1252 as NarrowXmlText, of the text after the last
// separator when there is one (a namespaced name's local part).
void NarrowText(const char* utf8, char* out, bool localName) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  int count = 0;
  // Most names and values are plain ASCII: copied as they stand up to the
  // first byte that needs a look.
  while (count < kXmlTextLimit) {
    const unsigned char c = *p;
    if (c == 0 || c >= 0x80 || c == static_cast<unsigned char>(kNamespaceSeparator)) break;
    out[count++] = static_cast<char>(c);
    ++p;
  }
  while (*p) {
    uint32_t cp = *p++;
    if (cp < 0x80) {  // ASCII stands for itself in Windows-1252
      if (localName && cp == static_cast<unsigned char>(kNamespaceSeparator)) {
        count = 0;
        continue;
      }
    } else {
      int extra = 0;
      if (cp >= 0xF0) {
        cp &= 0x07;
        extra = 3;
      } else if (cp >= 0xE0) {
        cp &= 0x0F;
        extra = 2;
      } else if (cp >= 0xC0) {
        cp &= 0x1F;
        extra = 1;
      }
      // Expat hands over well-formed UTF-8; stop at a cut sequence all the same.
      for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) cp = (cp << 6) | (*p & 0x3F);
      cp = platform::fs::CodePointToCp1252(cp);
    }
    if (count < kXmlTextLimit) {
      out[count++] = static_cast<char>(cp);
    } else if (!localName) {
      break;  // past the limit only a name's separator can still matter
    }
  }
  out[count] = '\0';
}

// Whether the n bytes at text are plain ASCII: words of eight bytes, the
// last one overlapping the one before.
[[gnu::always_inline]] inline bool IsAscii(const char* text, size_t n) {
  if (n >= 8) {
    uint64_t bits = 0;
    uint64_t word;
    for (size_t i = 0; i + 8 < n; i += 8) {
      std::memcpy(&word, text + i, 8);
      bits |= word;
    }
    std::memcpy(&word, text + n - 8, 8);
    return ((bits | word) & 0x8080808080808080ull) == 0;
  }
  if (n >= 4) {
    uint32_t head, tail;
    std::memcpy(&head, text, 4);
    std::memcpy(&tail, text + n - 4, 4);
    return ((head | tail) & 0x80808080u) == 0;
  }
  unsigned bits = 0;
  for (size_t i = 0; i < n; ++i) bits |= static_cast<unsigned char>(text[i]);
  return bits < 0x80;
}

// The length of a name that the narrowing would copy unchanged (plain ASCII
// within the limit); false for any other. Measured by the C library, then
// checked a word at a time.
[[gnu::always_inline]] inline bool MeasurePlainName(const char* text, uint32_t& length) {
  const size_t n = std::strlen(text);
  if (n > static_cast<size_t>(kXmlTextLimit) || !IsAscii(text, n)) return false;
  length = static_cast<uint32_t>(n);
  return true;
}

// The same for a value, mostly of a few characters: measured and checked in
// one pass.
[[gnu::always_inline]] inline bool MeasurePlainValue(const char* text, uint32_t& length) {
  unsigned bits = 0;
  size_t n = 0;
  for (unsigned char c; (c = static_cast<unsigned char>(text[n])) != 0; ++n) bits |= c;
  if (n > static_cast<size_t>(kXmlTextLimit) || bits >= 0x80) return false;
  length = static_cast<uint32_t>(n);
  return true;
}

void XMLCALL StartElement(void*, const XML_Char*, const XML_Char** atts) {
  // No reader changes these while a document is read.
  const XmlAttributeReader dispatch = reader.dispatch;
  const bool namespaces = reader.namespaces;
  for (int i = 0; atts[i] != nullptr; i += 2) {
    // A name that needs no narrowing is handed over in place; a namespaced
    // one is always narrowed to its local part.
    const char* name = atts[i];
    uint32_t nameLength;
    if (namespaces || !MeasurePlainName(name, nameLength)) {
      NarrowText(name, reader.name, true);
      name = reader.name;
      nameLength = static_cast<uint32_t>(std::strlen(name));
    }
    // The readers write only into an empty value (which becomes "-1" or
    // "-"): a plain ASCII value that is not empty is handed over in place
    // from the parser's buffer and never written; any other is narrowed into
    // the reader's, which has room for what replaces an empty one.
    char* value = const_cast<char*>(atts[i + 1]);
    uint32_t valueLength;
    if (value[0] == '\0' || !MeasurePlainValue(value, valueLength)) {
      NarrowText(value, reader.value, false);
      value = reader.value;
      valueLength = static_cast<uint32_t>(std::strlen(value));
    }
    dispatch(name, nameLength, value, valueLength);
  }
}

// A data file is plain attributes: a document type may declare elements and
// attributes, but nothing that changes what the file says. Entities would
// let text stand for other text, an attribute default adds attributes the
// file does not hold, and an external identifier names a file outside the
// document. Any of them stops the parse before the root element, so nothing
// of the file has been dispatched.
void Refuse(const char* why) {
  if (!reader.refusal.empty()) return;
  reader.refusal = why;
  reader.refusalLine = static_cast<int>(XML_GetCurrentLineNumber(reader.parser));
  XML_StopParser(reader.parser, XML_FALSE);
}

void XMLCALL StartDoctype(void*, const XML_Char*, const XML_Char* systemId, const XML_Char* publicId, int) {
  if (systemId || publicId) Refuse("document type with an external identifier; file not read");
}

void XMLCALL EntityDeclaration(void*, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                               const XML_Char*, const XML_Char*) {
  Refuse("entity declaration; file not read");
}

void XMLCALL AttributeListDeclaration(void*, const XML_Char*, const XML_Char*, const XML_Char*,
                                      const XML_Char* defaultValue, int) {
  // #REQUIRED and #IMPLIED come without a value; a plain or #FIXED default has one.
  if (defaultValue) Refuse("attribute default in the document type; file not read");
}

// Called for a reference to a parameter entity (after which expat would skip
// further declarations unseen), where the reference ("%name;") is the text
// being parsed, or for an external document type, before its start is
// reported.
int XMLCALL NotStandalone(void*) {
  int offset = 0, size = 0;
  const char* context = XML_GetInputContext(reader.parser, &offset, &size);
  const bool reference = context != nullptr && offset >= 0 && offset < size && context[offset] == '%';
  Refuse(reference ? "document type refers to a parameter entity; file not read"
                   : "external document type; file not read");
  return XML_STATUS_OK;
}

// Expat knows UTF-8, UTF-16, ISO-8859-1 and US-ASCII. The game's files may
// also be declared as Windows-1252, under Latin-1's other names (read as
// Windows-1252, as browsers do), or as ISO-8859-15, Latin-1 with the euro
// sign and seven letters in place of eight symbols.
int XMLCALL UnknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
  std::string lower;
  for (const char* p = name; *p; ++p) lower += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p);
  static constexpr const char* kWindows1252Names[] = {
      "windows-1252", "cp1252", "x-cp1252", "latin1", "latin-1", "l1", "iso8859-1", "iso_8859-1", "iso-ir-100",
      "cp819", "ibm819", "ascii"};
  static constexpr const char* kLatin9Names[] = {"iso-8859-15", "iso8859-15", "iso_8859-15", "latin-9", "latin9",
                                                 "l9"};
  const auto named = [&lower](const auto& names) {
    for (const char* known : names) {
      if (lower == known) return true;
    }
    return false;
  };
  if (named(kWindows1252Names)) {
    for (int i = 0; i < 256; ++i) info->map[i] = static_cast<int>(platform::fs::Cp1252ToCodePoint(static_cast<uint8_t>(i)));
  } else if (named(kLatin9Names)) {
    for (int i = 0; i < 256; ++i) info->map[i] = i;
    static constexpr struct {
      uint8_t byte;
      int codePoint;
    } kLatin9[] = {{0xA4, 0x20AC}, {0xA6, 0x160}, {0xA8, 0x161}, {0xB4, 0x17D},
                   {0xB8, 0x17E},  {0xBC, 0x152}, {0xBD, 0x153}, {0xBE, 0x178}};
    for (const auto& letter : kLatin9) info->map[letter.byte] = letter.codePoint;
  } else {
    return XML_STATUS_ERROR;
  }
  info->data = nullptr;
  info->convert = nullptr;
  info->release = nullptr;
  return XML_STATUS_OK;
}

// True when the bytes are UTF-8 throughout (overlong forms and surrogates
// count as faults, as they do for expat).
bool IsUtf8(const uint8_t* data, size_t size) {
  size_t i = 0;
  while (i < size) {
    // Runs of plain ASCII, the bulk of every data file, 32 bytes at a time.
    while (size - i >= 32) {
      uint64_t words[4];
      std::memcpy(words, data + i, sizeof words);
      if ((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ull) break;
      i += 32;
    }
    while (size - i >= 8) {
      uint64_t word;
      std::memcpy(&word, data + i, sizeof word);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= size) break;
    const uint8_t c = data[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (size - i <= static_cast<size_t>(extra)) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((data[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (data[i + k] & 0x3F);
    }
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

// The encoding the XML declaration names, lower case; "" without one.
std::string DeclaredEncoding(const uint8_t* data, size_t size) {
  const std::string head(reinterpret_cast<const char*>(data), size < 256 ? size : 256);
  if (head.rfind("<?xml", 0) != 0) return "";
  const std::string declaration = head.substr(0, head.find("?>"));
  size_t at = declaration.find("encoding");
  if (at == std::string::npos) return "";
  at = declaration.find_first_of("\"'", at);
  if (at == std::string::npos) return "";
  const size_t end = declaration.find(declaration[at], at + 1);
  if (end == std::string::npos) return "";
  std::string name = declaration.substr(at + 1, end - at - 1);
  for (char& ch : name) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  return name;
}

// Windows editors save "ANSI" text without touching the declaration: a file
// that claims UTF-8 (or nothing, which means UTF-8) and has no byte-order
// mark, but whose bytes are not UTF-8, was written in Windows-1252.
bool WrittenAsWindows1252(const uint8_t* data, size_t size) {
  if (size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) return false;
  if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) return false;
  if (size >= 2 && (data[0] == 0 || data[1] == 0)) return false;  // UTF-16 without its mark: "<" and a zero byte
  const std::string declared = DeclaredEncoding(data, size);
  if (!declared.empty() && declared != "utf-8" && declared != "utf8") return false;
  return !IsUtf8(data, size);
}

// Whether the document can hold a namespaced name: a prefix needs a colon
// and a default namespace the word "xmlns". Without either, the plain parser
// reports exactly what the namespace-aware one does, and is quicker. A
// UTF-16 or UTF-32 document spells "xmlns" with zero bytes between its
// letters: such a document always takes the namespace-aware parser.
bool MayUseNamespaces(const uint8_t* data, size_t size) {
  if (!data) return false;
  if (size >= 2 && (data[0] == 0 || data[1] == 0 || (data[0] == 0xFF && data[1] == 0xFE) ||
                    (data[0] == 0xFE && data[1] == 0xFF)))
    return true;
  if (std::memchr(data, ':', size)) return true;
  // "xmlns": an x is rare in the game's files, so its hits are few to check.
  const uint8_t* end = data + size;
  for (const uint8_t* p = data; (p = static_cast<const uint8_t*>(std::memchr(p, 'x', end - p))) != nullptr; ++p)
    if (end - p >= 5 && std::memcmp(p, "xmlns", 5) == 0) return true;
  return false;
}

}  // namespace

const char* CurrentXmlFile() { return reader.currentFile.c_str(); }

void SetCurrentXmlFile(const char* label) { reader.currentFile = label ? label : ""; }

char* NarrowXmlText(const char* utf8, char* out) {
  NarrowText(utf8, out, false);
  return out;
}

void DispatchXmlAttribute(const char* name, char* value) {
  ReaderFor(XmlMode)(name, static_cast<uint32_t>(std::strlen(name)), value, static_cast<uint32_t>(std::strlen(value)));
}

int32_t ParseXmlBuffer(const char* label, const uint8_t* data, size_t size) {
  reader.currentFile = label ? label : "";
  const bool namespaces = MayUseNamespaces(data, size);
  XML_Parser parser = namespaces ? XML_ParserCreateNS(nullptr, kNamespaceSeparator) : XML_ParserCreate(nullptr);
  if (!parser) {
    platform::ReportDataError(reader.currentFile, 0, "", "cannot create the XML parser");
    reader.currentFile.clear();
    return kXmlMalformed;
  }
  // No external entities and no external DTD: without an external-entity
  // handler expat loads nothing from outside the document.
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  if (data && WrittenAsWindows1252(data, size)) XML_SetEncoding(parser, "windows-1252");
  XML_SetStartElementHandler(parser, StartElement);
  XML_SetUnknownEncodingHandler(parser, UnknownEncoding, nullptr);
  XML_SetStartDoctypeDeclHandler(parser, StartDoctype);
  XML_SetEntityDeclHandler(parser, EntityDeclaration);
  XML_SetAttlistDeclHandler(parser, AttributeListDeclaration);
  XML_SetNotStandaloneHandler(parser, NotStandalone);
  reader.parser = parser;
  reader.refusal.clear();
  // No reader changes the mode while a document is read: chosen once, not per attribute.
  reader.dispatch = ReaderFor(XmlMode);
  reader.namespaces = namespaces;

  int32_t result = kXmlParsed;
  // Feed in pieces that fit expat's int length.
  constexpr size_t kPiece = 1 << 24;
  size_t offset = 0;
  bool ok = true;
  do {
    size_t n = size - offset < kPiece ? size - offset : kPiece;
    bool last = offset + n == size;
    ok = XML_Parse(parser, reinterpret_cast<const char*>(data) + offset, static_cast<int>(n), last) ==
         XML_STATUS_OK;
    offset += n;
  } while (ok && offset < size);
  if (!reader.refusal.empty()) {
    platform::ReportDataError(reader.currentFile, reader.refusalLine, "", reader.refusal);
    result = kXmlMalformed;
  } else if (!ok) {
    platform::ReportDataError(reader.currentFile, static_cast<int>(XML_GetCurrentLineNumber(parser)), "",
                              std::string("malformed XML: ") + XML_ErrorString(XML_GetErrorCode(parser)));
    result = kXmlMalformed;
  }
  XML_ParserFree(parser);
  reader.parser = nullptr;
  reader.refusal.clear();
  reader.currentFile.clear();
  return result;
}

int32_t ParseXmlFile(const char* gamePath) {
  std::vector<uint8_t> bytes;
  const char* path = gamePath ? gamePath : "";
  // Callers build paths from names in the data files: stay inside the game's folders.
  if (!platform::fs::IsSafeRelativePath(path)) {
    platform::ReportDataError(path, 0, "", "path leaves the game's folders; not read");
    return kXmlNoFile;
  }
  if (!platform::fs::ReadWholeFile(path, bytes)) {
    platform::ReportDataError(path, 0, "", "missing or unreadable XML file");
    return kXmlNoFile;
  }
  return ParseXmlBuffer(path, bytes.data(), bytes.size());
}

}  // namespace game::data
