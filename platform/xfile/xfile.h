#pragma once
// Our reader of X model files: text ("txt "), binary ("bin ") and their
// compressed forms ("tzip", "bzip": MSZIP blocks, each inflated with the
// previous block as its dictionary), with 32- or 64-bit floats.
//
// One parse builds a tree of data objects; the callers walk it as often as
// they need. Template declarations in the file are parsed and kept beside the
// built-in standard ones (retained-mode, skinning and vertex-data templates).
// A data object keeps its member values as one flat run in file order
// (numbers and strings); the callers read it with a checked cursor, so a
// count that announces more values than the object holds is refused there.
// Numbers are read without regard to the locale.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::xfile {

// The largest inflated size a compressed file may announce.
constexpr uint64_t kMaxInflatedSize = 256ull << 20;
// Data objects nest at most this deep.
constexpr int32_t kMaxNesting = 1000;

// One member value; a string's text lies in its object's string list.
struct Value {
  double number = 0;
  uint32_t bits = 0;  // an integer's 32 bits (DWORD data carrying floats); a string's index
  bool isString = false;
  bool isInteger = false;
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
  std::vector<Value> values;
  std::vector<std::string> strings;
  std::vector<Child> children;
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
  std::vector<Template> templates;                   // built-in ones first
  bool binary = false;
  bool compressed = false;
  int32_t floatBits = 32;

  const Template* FindTemplate(const std::string& name) const;
  // The object a reference names (the last object of that name); null when none.
  // With a template name only objects of that template count, so that a frame
  // and a material may share a name: "{ roof }" in a material list is the
  // material roof, whatever else is called roof.
  DataObject* Resolve(const std::string& name, std::string_view templateName = {}) const;
};

// Parses a whole file; null with a reason in `error` when it is refused.
std::unique_ptr<File> Parse(const uint8_t* data, size_t size, std::string* error = nullptr);

// Reads a data object's values in order; every read past the end fails the cursor.
class Cursor {
 public:
  explicit Cursor(const DataObject& object) : values_(object.values), strings_(object.strings) {}
  bool ok() const { return ok_; }
  size_t left() const { return at_ < values_.size() ? values_.size() - at_ : 0; }
  double Number();
  float Float() { return static_cast<float>(Number()); }
  // A count: a non-negative integer no larger than `limit`.
  uint32_t Count(uint64_t limit);
  uint32_t Bits();  // the 32 bits of a DWORD (a float stored as a DWORD keeps its bits)
  std::string Text();

 private:
  const std::vector<Value>& values_;
  const std::vector<std::string>& strings_;
  size_t at_ = 0;
  bool ok_ = true;
};

// ---- Writing (text form) ----
// Numbers are written without regard to the locale, with enough digits to read back the same float.
std::string FormatFloat(float value);
// The 16-byte header of a text file with 32-bit floats.
std::string TextHeader();

}  // namespace platform::xfile
