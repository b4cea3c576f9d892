#pragma once
#include <cstddef>
#include <cstdint>

// The one reader of the game's XML files. A data file is, for the game, the
// sequence of its attributes in document order: element names, nesting,
// character data and end tags play no part. Each attribute is handed as a
// pair of Windows-1252 texts to the reader that XmlMode selects.
namespace game::data {

// Which reader the attributes go to: 1 menu layout, 3 scenario state, 4 map;
// any other value the universal and scenario data files.
extern int32_t XmlMode;
constexpr int32_t kXmlModeMenu = 1;
constexpr int32_t kXmlModeData = 2;
constexpr int32_t kXmlModeState = 3;
constexpr int32_t kXmlModeMap = 4;

// Attribute names and values are cut to this many characters.
constexpr int kXmlTextLimit = 998;

// Results of a parse.
constexpr int32_t kXmlParsed = 0;     // the whole document was read
constexpr int32_t kXmlNoFile = 1;     // missing or unreadable file
constexpr int32_t kXmlMalformed = 2;  // stopped at a fault; what came before it stays

// Reads one XML file (a game path) and dispatches its attributes. A missing or
// malformed file is reported through ReportDataError; the attributes before a
// fault have acted. A document type that declares an entity or an attribute
// default, refers to a parameter entity or names an external identifier is
// refused (kXmlMalformed, one report naming its line) before any attribute
// acts; declarations of elements and of attributes without defaults are read
// past. A path with "..", a drive, a device name or a leading
// separator is refused as missing. A file without a byte-order mark that
// declares UTF-8 or no encoding but whose bytes are not UTF-8 is read as
// Windows-1252 (what Windows editors save as "ANSI"). Not reentrant.
int32_t ParseXmlFile(const char* gamePath);
// The same over bytes in memory; label names the document in reports.
int32_t ParseXmlBuffer(const char* label, const uint8_t* data, size_t size);

// The file being parsed (for the readers' reports); "" outside a parse.
const char* CurrentXmlFile();
// Names the file in the readers' reports while attributes are dispatched
// without a parse (the map's text form); null or "" ends it.
void SetCurrentXmlFile(const char* label);

// UTF-8 to Windows-1252 (a mapped byte where one exists, else the code
// point's low byte), at most kXmlTextLimit characters, into out (which holds
// kXmlTextLimit + 1 bytes). Returns out.
char* NarrowXmlText(const char* utf8, char* out);

// Routes one attribute by XmlMode. value is writable (readers replace an
// empty value in place) and holds at least 3 bytes.
void DispatchXmlAttribute(const char* name, char* value);

}  // namespace game::data
