#pragma once
// Our reader of X model files: text ("txt "), binary ("bin ") and their
// compressed forms ("tzip", "bzip": MSZIP blocks, each inflated with the
// previous block as its dictionary), with 32- or 64-bit floats.
//
// One parse builds a tree of data objects; the callers walk it as often as
// they need. Template declarations in the file are parsed and kept; the
// built-in standard ones (retained-mode, skinning and vertex-data templates)
// are parsed once for all files and looked up behind them.
// A data object keeps its member values as one flat run in file order
// (numbers and strings, 32 bits and a kind each); the callers read it with a
// checked cursor, so a count that announces more values than the object holds
// is refused there.
// Numbers are read without regard to the locale.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::xfile {

// The largest inflated size a compressed file may announce.
constexpr uint64_t kMaxInflatedSize = 256ull << 20;
// Data objects nest at most this deep.
constexpr int32_t kMaxNesting = 1000;

// One member value as the parser read it: a number (its value, and the 32
// bits an integer or a float gives) or a string (its index in the object's
// string list).
struct Value {
  double number = 0;
  uint32_t bits = 0;  // an integer's 32 bits (DWORD data carrying floats); a string's index
  bool isString = false;
  bool isInteger = false;
};

// How a data object keeps a value: in 32 bits, with a kind beside it.
enum class ValueKind : uint8_t {
  kInteger,  // a whole number from 0 to 2^32 - 1 read as an integer: the number itself
  kFloat,    // a float's bits; the number read is that float, or reads the same through every reader
  kString,   // an index into the object's strings
  kWide,     // an index into the object's wide values (numbers the 32 bits cannot stand for)
};

struct DataObject;

// A child: a data object of its own or a reference (by name) to another.
struct Child {
  DataObject* object = nullptr;  // owned by the file
  std::string reference;         // non-empty for a reference
};

struct DataObject {
  std::string templateName;
  std::string name;  // empty when unnamed
  // The member values in file order, 32 bits and a kind each: the long runs
  // of numbers of a mesh take 5 bytes a value.
  std::vector<uint32_t> words;
  std::vector<ValueKind> kinds;
  std::vector<Value> wide;
  std::vector<std::string> strings;
  std::vector<Child> children;

  size_t ValueCount() const { return words.size(); }
  // The value as it was read (a float kept in 32 bits gives that float's number).
  Value ValueAt(size_t i) const;
  // Appends a number as the parser reads it: its value and whether it was
  // written as an integer (an integer's bits are clamped to int32 and uint32).
  void AddNumber(double number, bool integer) {
    // The common cases in line: a count or index, a float that is its value or a fraction as its value is.
    if (integer) {
      if (number >= 0 && number <= 4294967295.0) {
        const auto word = static_cast<uint32_t>(number);
        if (static_cast<double>(word) == number && !std::signbit(number)) {
          words.push_back(word);
          kinds.push_back(ValueKind::kInteger);
          return;
        }
      }
    } else {
      const auto f = static_cast<float>(number);
      const double back = f;
      if (back == number || (std::fabs(number) < 4503599627370496.0 && std::fabs(back) < 4503599627370496.0 &&
                             static_cast<double>(static_cast<int64_t>(number)) != number &&
                             static_cast<double>(static_cast<int64_t>(back)) != back)) {
        uint32_t word;
        std::memcpy(&word, &f, sizeof word);
        words.push_back(word);
        kinds.push_back(ValueKind::kFloat);
        return;
      }
    }
    AddOtherNumber(number, integer);
  }
  void AddString(std::string_view text);

 private:
  void AddOtherNumber(double number, bool integer);
};

struct TemplateMember {
  std::string type;
  std::string name;
  bool array = false;
  std::vector<std::string> dimensions;
};
struct Template {
  std::string name;
  std::vector<TemplateMember> members;
  bool open = false;
};

class File {
 public:
  std::vector<DataObject*> topLevel;
  std::vector<std::unique_ptr<DataObject>> objects;  // every object, in file order
  std::vector<Template> templates;                   // the file's own declarations
  bool binary = false;
  bool compressed = false;
  int32_t floatBits = 32;

  // The file's last declaration of that name, else the built-in template; null when none.
  const Template* FindTemplate(const std::string& name) const;
  // The object a reference names (the last object of that name); null when none.
  // With a template name only objects of that template count, so that a frame
  // and a material may share a name: "{ roof }" in a material list is the
  // material roof, whatever else is called roof.
  DataObject* Resolve(const std::string& name, std::string_view templateName = {}) const;
};

// Parses a whole file; null with a reason in `error` when it is refused.
std::unique_ptr<File> Parse(const uint8_t* data, size_t size, std::string* error = nullptr);

// A file as Parse starts one: no templates of its own, text form, 32-bit
// floats; for writers that build the tree of data objects themselves.
std::unique_ptr<File> NewTextFile();
// Whether `text` stands in a text file as one name (of a data object, or in
// a reference): false for what the reader takes as a number, a keyword or
// more than one token.
bool IsName(std::string_view text);

// Reads a data object's values in order; every read past the end fails the cursor.
class Cursor {
 public:
  explicit Cursor(const DataObject& object) : object_(object) {}
  bool ok() const { return ok_; }
  size_t left() const { return at_ < object_.words.size() ? object_.words.size() - at_ : 0; }
  double Number();
  float Float() {
    // The common case in line: a float kept in its 32 bits.
    if (ok_ && at_ < object_.words.size() && object_.kinds[at_] == ValueKind::kFloat) {
      float f;
      std::memcpy(&f, &object_.words[at_++], sizeof f);
      return f;
    }
    return OtherFloat();
  }
  // n values read as Float() reads each, into `out`.
  void Floats(float* out, size_t n);
  // A count: a non-negative integer no larger than `limit`.
  uint32_t Count(uint64_t limit) {
    if (ok_ && at_ < object_.words.size() && object_.kinds[at_] == ValueKind::kInteger && object_.words[at_] <= limit)
      return object_.words[at_++];
    return OtherCount(limit);
  }
  uint32_t Bits();  // the 32 bits of a DWORD (a float stored as a DWORD keeps its bits)
  std::string Text();

 private:
  float OtherFloat();
  uint32_t OtherCount(uint64_t limit);
  // The next value when it is a number; fails the cursor otherwise.
  bool NextNumber(ValueKind* kind, uint32_t* word);

  const DataObject& object_;
  size_t at_ = 0;
  bool ok_ = true;
};

// ---- Writing (text form) ----
// Numbers are written without regard to the locale, with enough digits to read back the same float.
std::string FormatFloat(float value);
// The 16-byte header of a text file with 32-bit floats.
std::string TextHeader();

}  // namespace platform::xfile
