/*
 * Turns effect source text into an EffectFile: parameters, techniques with their passes, and the
 * HLSL text for a shader compiler. ReadEffectFile supplies file and include reading to
 * ReadEffectText, which preprocesses the text into tokens, runs Parser over them in one forward
 * pass and then checks references, when the names are all known. The parser's methods share one
 * cursor, and functions, structs, typedefs and non-object globals are also rebuilt as HLSL text in
 * source order. A ReadError thrown at any step ends the read with one formatted message and no
 * partial result.
 */
#include "engine/effects/effect_file.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "engine/effects/effect_lexer.h"
#include "engine/effects/effect_states.h"
#include "platform/fs.h"

namespace engine::effects {
namespace {

using detail::ReadError;
using detail::Token;
using detail::TokenKind;

std::string LowerWord(std::string s) {
  // The cast keeps bytes above 127 from reaching tolower as negative values, which would be
  // undefined behaviour.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// What a type name says about a parameter before any array size is applied: bytes is the size of
// one element. The defaults describe void.
struct TypeInfo {
  ParameterClass klass = ParameterClass::Scalar;
  ParameterType type = ParameterType::Void;
  uint32_t rows = 1, columns = 1;
  uint32_t bytes = 0;
  const std::vector<Parameter>* members = nullptr;
};

// Scalar, vector and matrix types: bool2, int3x3, float4x4, half ..
std::optional<TypeInfo> NumericType(const std::string& name) {
  static const std::pair<const char*, ParameterType> kBases[] = {
      {"bool", ParameterType::Bool}, {"int", ParameterType::Int},     {"uint", ParameterType::Int},
      {"dword", ParameterType::Int}, {"half", ParameterType::Float},  {"float", ParameterType::Float},
      {"double", ParameterType::Float}};
  // A base that matches as a prefix but leaves an unknown rest does not end the search, so a
  // struct called "floatPair" gets no numeric type here and can still be found among the structs.
  for (const auto& [base, type] : kBases) {
    const size_t n = std::char_traits<char>::length(base);
    if (name.compare(0, n, base) != 0) continue;
    const std::string rest = name.substr(n);
    TypeInfo t;
    t.type = type;
    if (rest.empty()) {
      t.bytes = 4;
      return t;
    }
    // "float1" is a vector of one column, unlike plain "float", which stays a scalar.
    if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '4') {
      t.klass = ParameterClass::Vector;
      t.columns = static_cast<uint32_t>(rest[0] - '0');
      t.bytes = 4 * t.columns;
      return t;
    }
    // For "float4x3" the rest is "4x3": 4 rows, 3 columns and 4 * 4 * 3 = 48 bytes. A component
    // counts as 4 bytes for each base, half and double included.
    if (rest.size() == 3 && rest[0] >= '1' && rest[0] <= '4' && rest[1] == 'x' && rest[2] >= '1' && rest[2] <= '4') {
      t.klass = ParameterClass::MatrixColumns;
      t.rows = static_cast<uint32_t>(rest[0] - '0');
      t.columns = static_cast<uint32_t>(rest[2] - '0');
      t.bytes = 4 * t.rows * t.columns;
      return t;
    }
  }
  return std::nullopt;
}

// Object names match in any case, unlike the numeric names above, so "Texture2D" and "texture2d"
// are the same type.
std::optional<TypeInfo> ObjectType(const std::string& name) {
  static const std::pair<const char*, ParameterType> kObjects[] = {
      {"string", ParameterType::String},        {"texture", ParameterType::Texture},
      {"texture1d", ParameterType::Texture1D},  {"texture2d", ParameterType::Texture2D},
      {"texture3d", ParameterType::Texture3D},  {"texturecube", ParameterType::TextureCube},
      {"sampler", ParameterType::Sampler},      {"sampler1d", ParameterType::Sampler1D},
      {"sampler2d", ParameterType::Sampler2D},  {"sampler3d", ParameterType::Sampler3D},
      {"samplercube", ParameterType::SamplerCube}, {"pixelshader", ParameterType::PixelShader},
      {"vertexshader", ParameterType::VertexShader}};
  const std::string lower = LowerWord(name);
  for (const auto& [n, type] : kObjects)
    if (lower == n) {
      TypeInfo t;
      t.klass = ParameterClass::Object;
      t.type = type;
      t.bytes = 4;
      return t;
    }
  return std::nullopt;
}

// A range test, so the sampler enumerators must stay next to each other, with Sampler first and
// SamplerCube last.
bool IsSampler(ParameterType t) { return t >= ParameterType::Sampler && t <= ParameterType::SamplerCube; }
bool IsShaderType(ParameterType t) { return t == ParameterType::PixelShader || t == ParameterType::VertexShader; }

// Recursive descent over the token list, writing into the caller's EffectFile as it goes. The list
// has to end with an End token: AtEnd, Peek and Next rely on it to stay in range. The tokens are
// not changed while parsing, so references returned by Peek and Next stay valid for later error
// messages.
class Parser {
 public:
  Parser(detail::Preprocessed pre, EffectFile& out) : pre_(std::move(pre)), out_(out) {}

  void Run() {
    // Each round consumes one top-level item. Whatever is not a technique, struct, typedef or
    // stray semicolon is taken as a declaration, which may turn out to be a function.
    while (!AtEnd()) {
      const Token& t = Peek();
      const std::string lower = LowerWord(t.text);
      if (t.kind == TokenKind::Ident && (lower == "technique" || lower == "technique9")) {
        ParseTechnique();
      } else if (t.kind == TokenKind::Ident && t.text == "struct") {
        ParseStruct();
      } else if (t.kind == TokenKind::Ident && t.text == "typedef") {
        // A typedef is kept as HLSL text and adds nothing to structs_.
        size_t b = pos_;
        while (!AtEnd() && Peek().text != ";") Next();
        Expect(";");
        KeepCode("", b, pos_);
      } else if (t.kind == TokenKind::Punct && t.text == ";") {
        Next();
      } else {
        ParseDeclaration();
      }
    }
  }

 private:
  // ---- token cursor -------------------------------------------------------
  bool AtEnd() const { return pre_.tokens[pos_].kind == TokenKind::End; }
  // Looking past the end gives the End token again, so callers can peek two tokens ahead without a
  // bounds check.
  const Token& Peek(size_t ahead = 0) const {
    const size_t i = std::min(pos_ + ahead, pre_.tokens.size() - 1);
    return pre_.tokens[i];
  }
  // Returns the current token and steps on, except at End, where the cursor stays. Loops that call
  // this must therefore test AtEnd or expect a token, or they would not finish.
  const Token& Next() {
    const Token& t = pre_.tokens[pos_];
    if (t.kind != TokenKind::End) ++pos_;
    return t;
  }
  SourcePlace Place(const Token& t) const { return {pre_.files[static_cast<size_t>(t.file)], t.line}; }
  // Throws out of the whole parse, so no caller has to unwind depth_ or pos_. Being noreturn, it
  // also lets ParseType and Factor end without a return value.
  [[noreturn]] void Fail(const Token& at, const std::string& message, const char* code = "X3000") const {
    throw ReadError(Place(at), code, message);
  }
  std::string Describe(const Token& t) const {
    if (t.kind == TokenKind::End) return "end of file";
    if (t.kind == TokenKind::Asm) return "asm block";
    return "'" + t.text + "'";
  }
  bool Accept(const char* text) {
    // The kind is tested as well as the text, so a quoted string that holds ";" is not mistaken
    // for the punctuation mark.
    if ((Peek().kind == TokenKind::Punct || Peek().kind == TokenKind::Ident) && Peek().text == text) {
      Next();
      return true;
    }
    return false;
  }
  void Expect(const char* text) {
    if (!Accept(text)) Fail(Peek(), "syntax error: unexpected " + Describe(Peek()) + ", expected '" + text + "'");
  }
  std::string ExpectIdent(const char* what) {
    if (Peek().kind != TokenKind::Ident) Fail(Peek(), std::string("syntax error: expected ") + what + ", found " + Describe(Peek()));
    return Next().text;
  }
  // Counts open struct and sampler_state bodies and needs a matching Leave. Values and expressions
  // bound their recursion with a depth argument instead.
  void Enter(const Token& at) {
    if (++depth_ > kMaxNesting) Fail(at, "nested too deeply", "X3004");
  }
  void Leave() { --depth_; }

  // ---- code kept as text --------------------------------------------------
  // Rebuilds tokens [b, e) as text, with line breaks where the source had
  // them and "#line" directives where a file or a long gap starts.
  std::string Text(size_t b, size_t e, SourcePlace* place) const {
    std::string s;
    int file = -1, line = 0;
    for (size_t i = b; i < e; ++i) {
      const Token& t = pre_.tokens[i];
      if (t.file != file || t.line < line || t.line - line > 8) {
        if (!s.empty()) s += '\n';
        s += "#line " + std::to_string(t.line) + " \"" + pre_.files[static_cast<size_t>(t.file)] + "\"\n";
        file = t.file;
        line = t.line;
      }
      while (line < t.line) {
        s += '\n';
        ++line;
      }
      // Tokens are parted by one space whatever the source had, so names and numbers cannot run
      // together.
      if (!s.empty() && s.back() != '\n') s += ' ';
      if (t.kind == TokenKind::String) {
        s += '"' + t.text + '"';
      } else if (t.kind == TokenKind::Asm) {
        s += "asm {" + t.text + "}";
        // Line breaks inside the asm text are already in the output, so they are counted here;
        // otherwise the loop above would add them a second time before the next token.
        for (char c : t.text)
          if (c == '\n') ++line;
      } else {
        s += t.text;
      }
    }
    if (place && b < e) *place = Place(pre_.tokens[b]);
    return s + "\n";
  }
  // Stores a piece of source twice: as its own block and at the end of the HLSL text, whose order
  // thus follows the source. Structs and typedefs pass an empty name, which keeps them out of the
  // function count and out of entry lookups.
  void KeepCode(const std::string& name, size_t b, size_t e) {
    if (out_.functions.size() >= kMaxParameters) Fail(pre_.tokens[b], "too many functions", "X3004");
    CodeBlock block;
    block.name = name;
    block.text = Text(b, e, &block.place);
    out_.hlsl += block.text;
    out_.functions.push_back(std::move(block));
  }
  // Skips a balanced block from its opening brace.
  void SkipBraces() {
    // Held for the error message, so that a missing brace is reported where the block opened and
    // not at the end of the file.
    const Token& open = Peek();
    Expect("{");
    int level = 1;
    while (level > 0) {
      if (AtEnd()) Fail(open, "'{' without its '}'");
      const Token& t = Next();
      // Braces inside string or asm tokens do not count towards the level.
      if (t.kind != TokenKind::Punct) continue;
      if (t.text == "{" && ++level > kMaxNesting) Fail(t, "nested too deeply", "X3004");
      if (t.text == "}") --level;
    }
  }

  // ---- types ----------------------------------------------------------------
  TypeInfo ParseType(std::string* written) {
    const Token& at = Peek();
    std::string name = ExpectIdent("a type");
    *written = name;
    const std::string lower = LowerWord(name);
    // The template spelling is rewritten to the short one and looked up again: vector<float, 3>
    // becomes "float3" and matrix<float, 4, 3> becomes "float4x3". Sizes left out count as 4.
    if ((lower == "vector" || lower == "matrix") && Accept("<")) {
      std::string base = ExpectIdent("a component type");
      uint32_t dims[2] = {4, 4};
      int count = 0;
      while (Accept(",")) {
        if (Peek().kind != TokenKind::Number || count >= 2) Fail(Peek(), "syntax error: bad " + lower + " size");
        dims[count++] = static_cast<uint32_t>(std::strtoul(Next().text.c_str(), nullptr, 10));
      }
      Expect(">");
      for (uint32_t d : dims)
        if (d < 1 || d > 4) Fail(at, "syntax error: bad " + lower + " size");
      std::string spelled = base + std::to_string(dims[0]);
      if (lower == "matrix") spelled += "x" + std::to_string(dims[1]);
      *written = spelled;
      auto t = NumericType(spelled);
      if (!t) Fail(at, "unknown type '" + base + "'", "X3000");
      return *t;
    }
    // Built-in names are tried before structs, so a struct that shares a built-in name is not
    // reached through ParseType.
    if (lower == "vector") return *NumericType("float4");
    if (lower == "matrix") return *NumericType("float4x4");
    if (auto t = NumericType(name)) return *t;
    if (auto t = ObjectType(name)) return *t;
    if (lower == "void") return TypeInfo{};
    auto s = structs_.find(name);
    if (s != structs_.end()) {
      TypeInfo t;
      t.klass = ParameterClass::Struct;
      t.type = ParameterType::Void;
      t.members = &s->second;
      // The size is the plain sum of the members, arrays included, with no padding for registers.
      for (const Parameter& m : s->second) t.bytes += m.bytes;
      return t;
    }
    Fail(at, "unknown type '" + name + "'", "X3000");
  }

  // Tells a type name from a parameter name without consuming it. ParseValue and ParseNumbers use
  // it to separate float4(..) from a reference, so a type that ParseType learns has to be added
  // here too.
  bool IsTypeStart(const Token& t) const {
    if (t.kind != TokenKind::Ident) return false;
    const std::string lower = LowerWord(t.text);
    return lower == "vector" || lower == "matrix" || lower == "void" || NumericType(t.text) || ObjectType(t.text) ||
           structs_.count(t.text);
  }

  // ---- struct -------------------------------------------------------------
  void ParseStruct() {
    // Remembers where the struct starts, as the whole definition is copied into the HLSL text once
    // it has been parsed.
    const size_t b = pos_;
    Next();
    const std::string name = ExpectIdent("a struct name");
    std::vector<Parameter> members;
    Expect("{");
    Enter(Peek());
    while (!Accept("}")) {
      if (AtEnd()) Fail(pre_.tokens[b], "struct without its '}'");
      // Modifiers have no effect on the member's record; they survive in the kept text.
      while (Peek().kind == TokenKind::Ident &&
             (Peek().text == "row_major" || Peek().text == "column_major" || Peek().text == "linear" ||
              Peek().text == "centroid" || Peek().text == "nointerpolation"))
        Next();
      std::string written;
      TypeInfo type = ParseType(&written);
      // Names parted by commas share one type, but each has its own array size and semantic.
      do {
        Parameter m;
        m.place = Place(Peek());
        m.name = ExpectIdent("a member name");
        Apply(m, type, written);
        ParseArray(m);
        if (Accept(":")) m.semantic = ExpectIdent("a semantic");
        if (members.size() >= kMaxParameters) Fail(Peek(), "too many members", "X3004");
        members.push_back(std::move(m));
      } while (Accept(","));
      Expect(";");
    }
    Leave();
    Accept(";");
    // Registered after its body, so a struct cannot use itself as a member type on its first
    // definition. A second definition of the same name replaces the first.
    structs_[name] = std::move(members);
    KeepCode("", b, pos_);
  }

  // Copies the size of one element, so it has to run before ParseArray, which multiplies bytes by
  // the element count.
  void Apply(Parameter& p, const TypeInfo& t, const std::string& written) {
    p.typeName = written;
    p.klass = t.klass;
    p.type = t.type;
    p.rows = t.rows;
    p.columns = t.columns;
    p.bytes = t.bytes;
  }

  // Without a bracket elements stays as it was, and other code reads 0 there as "not an array".
  // For float4x4 m[60], bytes grows from 64 to 3840.
  void ParseArray(Parameter& p) {
    if (!Accept("[")) return;
    const Token& at = Peek();
    if (at.kind != TokenKind::Number) Fail(at, "array size must be a literal number", "X3058");
    // Base 0 accepts hexadecimal as well, and a leading 0 means octal: [0x10] is 16 elements and
    // [010] is 8.
    const unsigned long n = std::strtoul(Next().text.c_str(), nullptr, 0);
    if (n < 1 || n > kMaxArrayElements) Fail(at, "array size out of range", "X3059");
    p.elements = static_cast<uint32_t>(n);
    // Multiplied in 64 bits, so a large struct times a large count cannot wrap round and slip
    // under the limit of 16777216 bytes.
    const uint64_t bytes = static_cast<uint64_t>(p.bytes) * n;
    if (bytes > (1u << 24)) Fail(at, "array too large", "X3059");
    p.bytes = static_cast<uint32_t>(bytes);
    Expect("]");
    if (Peek().text == "[") Fail(Peek(), "arrays of arrays are not supported", "X3059");
  }

  // ---- annotations --------------------------------------------------------
  std::vector<Annotation> ParseAnnotations() {
    std::vector<Annotation> list;
    // Annotations are optional wherever this is called; without a "<" nothing is consumed and the
    // list is empty.
    if (!Accept("<")) return list;
    while (!Accept(">")) {
      if (AtEnd()) Fail(Peek(), "annotations without their '>'");
      std::string written;
      TypeInfo type = ParseType(&written);
      Annotation a;
      a.type = type.type;
      a.name = ExpectIdent("an annotation name");
      Expect("=");
      a.value = ParseValue(type.type == ParameterType::String);
      Expect(";");
      if (list.size() >= kMaxAnnotations) Fail(Peek(), "too many annotations", "X3004");
      list.push_back(std::move(a));
    }
    return list;
  }

  // ---- values ---------------------------------------------------------------
  // A value: a string, a number expression, a list in braces, a constructor
  // such as float4(..), NULL, a reference <name> / (name) / name, compile or asm.
  EffectValue ParseValue(bool stringWanted) {
    // The order of the tests below matters. Strings, asm, compile and NULL are settled first, then
    // the forms of a reference, and what is left must be numbers. Moving the plain name test up
    // would turn "compile" and "NULL" into references.
    EffectValue v;
    const Token& at = Peek();
    v.place = Place(at);
    if (at.kind == TokenKind::String) {
      v.kind = EffectValue::Kind::String;
      v.text = Next().text;
      // Adjacent strings join.
      while (Peek().kind == TokenKind::String) {
        v.text += Next().text;
        if (v.text.size() > kMaxStringLength) Fail(at, "string too long", "X3004");
      }
      return v;
    }
    if (stringWanted) Fail(at, "a string was expected, found " + Describe(at));
    if (at.kind == TokenKind::Asm) {
      v.kind = EffectValue::Kind::Asm;
      v.text = Next().text;
      return v;
    }
    if (at.kind == TokenKind::Ident && at.text == "compile") {
      Next();
      v.kind = EffectValue::Kind::Compile;
      v.profile = ExpectIdent("a shader profile");
      v.entry = ExpectIdent("an entry function");
      Expect("(");
      std::string argument;
      int level = 0;
      // Arguments are kept as text and split at commas outside inner parentheses: Main(2, f(1, 2))
      // gives "2" and "f ( 1 , 2 )". The ")" at level 0 ends the list and is consumed after the
      // loop.
      while (true) {
        const Token& t = Peek();
        if (AtEnd()) Fail(at, "compile arguments without ')'");
        if (t.kind == TokenKind::Punct && t.text == ")" && level == 0) break;
        if (t.kind == TokenKind::Punct && t.text == "," && level == 0) {
          v.arguments.push_back(argument);
          argument.clear();
          Next();
          continue;
        }
        if (t.text == "(") ++level;
        if (t.text == ")") --level;
        if (level > kMaxNesting) Fail(t, "nested too deeply", "X3004");
        if (!argument.empty()) argument += ' ';
        argument += t.kind == TokenKind::String ? '"' + t.text + '"' : t.text;
        Next();
      }
      // The last argument has no comma behind it, so it is added here; an empty pair of
      // parentheses adds none.
      if (!argument.empty()) v.arguments.push_back(argument);
      Expect(")");
      return v;
    }
    if (at.kind == TokenKind::Ident && (at.text == "NULL" || at.text == "null")) {
      Next();
      v.kind = EffectValue::Kind::Null;
      return v;
    }
    if (at.text == "<") {
      Next();
      v.kind = EffectValue::Kind::Reference;
      v.text = ExpectIdent("a parameter name");
      if (Accept("[")) {
        v.text += "[" + Next().text + "]";
        Expect("]");
      }
      Expect(">");
      return v;
    }
    // Three tokens are examined before any is consumed, because "(" can also open an expression:
    // (name) is a reference, while (1 + 2) falls through to the numbers.
    if (at.text == "(" && Peek(1).kind == TokenKind::Ident && Peek(2).text == ")" && !NumericType(Peek(1).text)) {
      Next();
      v.kind = EffectValue::Kind::Reference;
      v.text = Next().text;
      Next();
      return v;
    }
    if (at.kind == TokenKind::Ident && LowerWord(at.text) != "true" && LowerWord(at.text) != "false" && !IsTypeStart(at)) {
      v.kind = EffectValue::Kind::Reference;
      v.text = Next().text;
      if (Accept("[")) {
        // The index stays part of the text, as in "lights[2]"; CheckReferences cuts it off again
        // to find the parameter.
        v.text += "[" + Next().text + "]";
        Expect("]");
      }
      return v;
    }
    v.kind = EffectValue::Kind::Numbers;
    ParseNumbers(v.numbers, 0);
    return v;
  }

  // Numbers of a list or constructor, flattened; scalars through Expression.
  void ParseNumbers(std::vector<float>& out, int depth) {
    // Nesting is not recorded: {{1, 2}, {3, 4}} gives 1, 2, 3, 4. The depth bounds the recursion,
    // so deeply nested input ends in an error and not in a stack overflow.
    if (depth > kMaxNesting) Fail(Peek(), "nested too deeply", "X3004");
    if (Accept("{")) {
      if (Accept("}")) return;
      do {
        if (Peek().text == "}") break;  // a trailing comma
        ParseNumbers(out, depth + 1);
      } while (Accept(","));
      Expect("}");
      return;
    }
    // Both tokens are needed to recognise a constructor. Its arguments go through this method
    // again, so float4(float3(1, 0, 0), 1) adds 1, 0, 0 and 1.
    if (IsTypeStart(Peek()) && Peek(1).text == "(") {
      Next();
      Next();
      if (!Accept(")")) {
        do ParseNumbers(out, depth + 1);
        while (Accept(","));
        Expect(")");
      }
      return;
    }
    out.push_back(static_cast<float>(Expression(depth + 1)));
    // Tested after each number, so an oversized list stops the parse as soon as it passes the
    // limit.
    if (out.size() > kMaxArrayElements * 16u) Fail(Peek(), "initial value too large", "X3004");
  }

  // Folds sums from left to right, so 8 - 3 - 2 gives 3. Products are finished inside Term first,
  // so 1 + 2 * 3 gives 7.
  double Expression(int depth) {
    double v = Term(depth);
    while (Peek().kind == TokenKind::Punct && (Peek().text == "+" || Peek().text == "-")) {
      const bool add = Next().text == "+";
      const double r = Term(depth);
      v = add ? v + r : v - r;
    }
    return v;
  }
  double Term(int depth) {
    double v = Factor(depth);
    while (Peek().kind == TokenKind::Punct && (Peek().text == "*" || Peek().text == "/")) {
      const bool mul = Next().text == "*";
      const double r = Factor(depth);
      v = mul ? v * r : v / r;
    }
    return v;
  }
  double Factor(int depth) {
    // A long run of signs or parentheses recurses through here, and this test is what stops it.
    if (depth > kMaxNesting) Fail(Peek(), "nested too deeply", "X3004");
    const Token& t = Peek();
    if (t.text == "-") {
      Next();
      return -Factor(depth + 1);
    }
    if (t.text == "+") {
      Next();
      return Factor(depth + 1);
    }
    if (t.text == "(") {
      Next();
      const double v = Expression(depth + 1);
      Expect(")");
      return v;
    }
    if (t.kind == TokenKind::Number) {
      Next();
      // Type suffixes are stripped from a copy, so "1.5f" is read as 1.5. A literal starting with
      // 0x is left whole, because F is a digit there: 0xFF must stay 255.
      std::string text = t.text;
      while (!text.empty() && std::strchr("fFhHuUlL", text.back()) && !(text.size() > 1 && text[1] == 'x')) text.pop_back();
      if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return static_cast<double>(std::strtoull(text.c_str(), nullptr, 16));
      char* end = nullptr;
      const double v = std::strtod(text.c_str(), &end);
      // strtod leaves its end pointer at the start when it could read nothing, which marks the
      // token as malformed.
      if (end == text.c_str()) Fail(t, "bad number '" + t.text + "'");
      return v;
    }
    if (t.kind == TokenKind::Ident && LowerWord(t.text) == "true") {
      Next();
      return 1;
    }
    if (t.kind == TokenKind::Ident && LowerWord(t.text) == "false") {
      Next();
      return 0;
    }
    Fail(t, "syntax error: unexpected " + Describe(t) + " in a value");
  }

  // A state's value: named values of its set (combined with '|'), numbers,
  // or the value kinds above.
  StateAssignment ParseState(bool inSampler) {
    StateAssignment s;
    const Token& at = Peek();
    s.place = Place(at);
    s.name = ExpectIdent("a state name");
    // The state table decides how the rest of the line is read: which kind and code are stored,
    // whether an index may follow, and which values fit.
    auto info = FindState(s.name);
    if (!info) Fail(at, "unrecognized state '" + s.name + "'", "X3000");
    s.kind = info->kind;
    s.code = info->code;
    if (Accept("[")) {
      const Token& n = Peek();
      if (n.kind != TokenKind::Number) Fail(n, "state index must be a literal number");
      const unsigned long index = std::strtoul(Next().text.c_str(), nullptr, 0);
      Expect("]");
      // The upper bound depends on the kind: lights allow 0 to 7, vertex shader constants 0 to
      // 255, pixel shader constants 0 to 223, and kinds not named here 0 to 15.
      const unsigned long limit = s.kind == StateKind::Light || s.kind == StateKind::LightEnable ? 8
                                  : s.kind == StateKind::VertexShaderConstant                        ? 256
                                  : s.kind == StateKind::PixelShaderConstant                         ? 224
                                  : s.kind == StateKind::Transform && s.code == 256                  ? 256
                                  : s.kind == StateKind::Transform                                   ? 8
                                                                                                     : 16;
      if (!info->indexed || index >= limit) Fail(n, "state index out of range for '" + s.name + "'", "X3059");
      s.index = static_cast<uint32_t>(index);
    } else if (info->indexed && !inSampler && s.kind != StateKind::Texture && s.kind != StateKind::Sampler) {
      // Stage, light and constant states name their index; without one, the first.
      s.index = 0;
    }
    // Inside a sampler_state block just sampler and texture states make sense; a pass accepts the
    // other kinds too.
    if (inSampler && s.kind != StateKind::Sampler && s.kind != StateKind::Texture)
      Fail(at, "'" + s.name + "' is not a sampler state", "X3000");
    Expect("=");
    const Token& v = Peek();
    // States with a set of named values take this branch when the value starts with a word. A
    // leading number, or null in any case, goes to ParseValue instead.
    if (info->values != ValueSet::Number && info->values != ValueSet::Reference && info->values != ValueSet::Shader &&
        v.kind == TokenKind::Ident && LowerWord(v.text) != "null") {
      uint32_t bits = 0;
      do {
        const Token& name = Peek();
        if (name.kind == TokenKind::Number) {
          bits |= static_cast<uint32_t>(std::strtoul(Next().text.c_str(), nullptr, 0));
          // In a do-while loop continue jumps to the condition, so a "|" after the number is still
          // consumed and the next value read.
          continue;
        }
        auto value = FindStateValue(info->values, ExpectIdent("a state value"));
        if (!value) Fail(name, "unrecognized value '" + name.text + "' for '" + s.name + "'", "X3000");
        bits |= *value;
      } while (Accept("|"));
      s.value.kind = EffectValue::Kind::Numbers;
      // The combined bits are stored as one number, the same form a literal value gets. A float
      // holds whole numbers exactly up to 16777216.
      s.value.numbers = {static_cast<float>(bits)};
      s.value.place = Place(v);
    } else {
      s.value = ParseValue(false);
      // Fewer values than the state takes are accepted; only a surplus is an error.
      if (s.value.kind == EffectValue::Kind::Numbers && info->values == ValueSet::Number &&
          s.value.numbers.size() > info->count)
        Fail(v, "too many values for '" + s.name + "'", "X3000");
      if (info->values == ValueSet::Shader && s.value.kind == EffectValue::Kind::Numbers)
        Fail(v, "a shader was expected for '" + s.name + "'", "X3000");
    }
    Expect(";");
    return s;
  }

  // ---- declarations ---------------------------------------------------------
  void ParseDeclaration() {
    // Marks the first modifier, so the text kept later includes words such as static and
    // row_major.
    const size_t b = pos_;
    bool isStatic = false, isShared = false, rowMajor = false, columnMajor = false, isConst = false;
    // Modifiers may come in any order and may repeat; the first other word has to be the type.
    while (Peek().kind == TokenKind::Ident) {
      const std::string& w = Peek().text;
      if (w == "static") isStatic = true;
      else if (w == "shared") isShared = true;
      else if (w == "row_major") rowMajor = true;
      else if (w == "column_major") columnMajor = true;
      else if (w == "const") isConst = true;
      else if (w == "uniform" || w == "extern" || w == "volatile" || w == "inline") {
      } else
        break;
      Next();
    }
    (void)isConst;
    (void)columnMajor;
    std::string written;
    TypeInfo type = ParseType(&written);
    const Token& nameToken = Peek();
    const std::string name = ExpectIdent("a name");
    // A function and a variable both start with a type and a name, so they can be told apart only
    // here.
    if (Peek().text == "(") {
      ParseFunction(name, b);
      return;
    }
    // Without row_major a matrix counts as column-major. The choice decides how many registers
    // ParameterRegisters reports.
    if (rowMajor && type.klass == ParameterClass::MatrixColumns) type.klass = ParameterClass::MatrixRows;
    bool first = true;
    // One round for each name in a list such as "float a = 1, b = 2;". Type and modifiers are
    // shared; array size, semantic, annotations and value belong to the single name.
    while (true) {
      Parameter p;
      p.place = Place(first ? nameToken : Peek());
      p.name = first ? name : ExpectIdent("a name");
      first = false;
      Apply(p, type, written);
      p.isStatic = isStatic;
      p.isShared = isShared;
      ParseArray(p);
      while (Accept(":")) {
        // The register is checked for syntax but not stored in the parameter. If several semantics
        // follow, the last one stays.
        if (Peek().text == "register") {
          Next();
          Expect("(");
          ExpectIdent("a register");
          Expect(")");
        } else {
          p.semantic = ExpectIdent("a semantic");
        }
      }
      p.annotations = ParseAnnotations();
      if (Accept("=")) {
        const Token& at = Peek();
        if (at.kind == TokenKind::Ident && LowerWord(at.text) == "sampler_state") {
          if (!IsSampler(p.type)) Fail(at, "sampler_state for a parameter that is not a sampler", "X3000");
          Next();
          Expect("{");
          Enter(at);
          while (!Accept("}")) {
            if (AtEnd()) Fail(at, "sampler_state without its '}'");
            if (p.samplerStates.size() >= kMaxStatesPerPass) Fail(Peek(), "too many sampler states", "X3004");
            p.samplerStates.push_back(ParseState(true));
          }
          Leave();
        } else {
          p.initial = ParseValue(p.type == ParameterType::String);
          CheckInitial(p, at);
        }
      }
      // Compared with the parameters read so far, including earlier names of the same declaration,
      // so "float a, a;" is refused as well.
      for (const Parameter& q : out_.parameters)
        if (q.name == p.name) Fail(nameToken, "redefinition of '" + p.name + "'", "X3003");
      if (out_.parameters.size() >= kMaxParameters) Fail(nameToken, "too many parameters", "X3004");
      parameterTokens_.push_back({b, 0});
      out_.parameters.push_back(std::move(p));
      if (!Accept(",")) break;
    }
    Expect(";");
    // Non-object globals are part of the HLSL text too.
    if (type.klass != ParameterClass::Object || IsSampler(type.type)) KeepGlobal(b, pos_, type);
  }

  void CheckInitial(const Parameter& p, const Token& at) {
    const EffectValue& v = p.initial;
    const bool shader = IsShaderType(p.type);
    if (shader && v.kind != EffectValue::Kind::Compile && v.kind != EffectValue::Kind::Asm &&
        v.kind != EffectValue::Kind::Null)
      Fail(at, "a shader parameter needs 'compile' or 'asm'", "X3000");
    if (!shader && (v.kind == EffectValue::Kind::Compile || v.kind == EffectValue::Kind::Asm))
      Fail(at, "'compile' or 'asm' for a parameter that is not a shader", "X3000");
    // Object parameters have no components to count, so they skip the test.
    if (v.kind == EffectValue::Kind::Numbers && p.klass != ParameterClass::Object) {
      // bytes already covers the whole array, so it is divided by the element count first: float4
      // c[2] has 32 bytes, which gives 2 * (32 / 4 / 2) = 8 components. A single number is
      // accepted for a parameter of any size.
      const uint64_t components = static_cast<uint64_t>(std::max(p.elements, 1u)) * (p.bytes / 4 / std::max(p.elements, 1u));
      if (v.numbers.size() != 1 && v.numbers.size() > components)
        Fail(at, "too many initial values for '" + p.name + "'", "X3017");
    }
  }

  // Keeps a global's declaration for the HLSL compiler (samplers without
  // their state block, which the effect applies itself).
  void KeepGlobal(size_t b, size_t e, const TypeInfo& type) {
    if (IsSampler(type.type)) {
      // The text ends before the first "=" or "<", so "sampler s = sampler_state { .. };" goes to
      // the compiler as "sampler s;".
      size_t cut = b;
      while (cut < e && pre_.tokens[cut].text != "=" && pre_.tokens[cut].text != "<") ++cut;
      std::string text = Text(b, cut, nullptr);
      while (!text.empty() && text.back() == '\n') text.pop_back();
      out_.hlsl += text + ";\n";
      return;
    }
    // Annotations are the effect's own: they go out of the HLSL text.
    std::string text;
    size_t i = b, start = b;
    while (i < e) {
      // A "<" behind a name or a "]" opens an annotation block, and the tokens up to its ">" are
      // left out. "float c < string n = "x"; > = 1;" keeps "float c" and "= 1 ;".
      if (pre_.tokens[i].text == "<" && i > b && (pre_.tokens[i - 1].kind == TokenKind::Ident ||
                                                  pre_.tokens[i - 1].text == "]")) {
        text += Text(start, i, nullptr);
        while (i < e && pre_.tokens[i].text != ">") ++i;
        start = ++i;
        continue;
      }
      ++i;
    }
    // The rest after the last annotation block. Each piece starts with its own "#line", so line
    // numbers stay right across the cut.
    text += Text(start, e, nullptr);
    out_.hlsl += text;
  }

  void ParseFunction(const std::string& name, size_t b) {
    // Parameters are not analysed; the loop just finds the matching ")". Their checking is left to
    // the HLSL compiler, which gets the text as it stands.
    Expect("(");
    int level = 1;
    while (level > 0) {
      if (AtEnd()) Fail(pre_.tokens[b], "function '" + name + "' without ')'");
      const Token& t = Next();
      if (t.text == "(") ++level;
      if (t.text == ")") --level;
    }
    while (Accept(":")) ExpectIdent("a semantic");
    if (Peek().text == ";") {  // a declaration only
      Next();
      KeepCode(name, b, pos_);
      return;
    }
    if (Peek().text != "{") Fail(Peek(), "syntax error: unexpected " + Describe(Peek()) + " after a function header");
    SkipBraces();
    // The kept range runs from the first modifier or return type to the closing brace, under the
    // function's name, so that compile can find it as an entry.
    KeepCode(name, b, pos_);
  }

  void ParseTechnique() {
    const Token& at = Next();
    Technique t;
    t.place = Place(at);
    // Technique and pass names are optional; without one the name stays empty.
    if (Peek().kind == TokenKind::Ident) t.name = Next().text;
    t.annotations = ParseAnnotations();
    Expect("{");
    while (!Accept("}")) {
      const Token& p = Peek();
      if (AtEnd()) Fail(at, "technique without its '}'");
      // A technique body holds passes and nothing else, so a state written outside a pass is
      // reported here.
      if (p.kind != TokenKind::Ident || LowerWord(p.text) != "pass")
        Fail(p, "syntax error: unexpected " + Describe(p) + ", expected 'pass'");
      Next();
      Pass pass;
      pass.place = Place(p);
      if (Peek().kind == TokenKind::Ident) pass.name = Next().text;
      pass.annotations = ParseAnnotations();
      Expect("{");
      while (!Accept("}")) {
        if (AtEnd()) Fail(p, "pass without its '}'");
        if (pass.states.size() >= kMaxStatesPerPass) Fail(Peek(), "too many states in a pass", "X3004");
        pass.states.push_back(ParseState(false));
      }
      if (t.passes.size() >= kMaxPasses) Fail(p, "too many passes", "X3004");
      t.passes.push_back(std::move(pass));
    }
    // Added once complete, so out_ does not hold a half-read technique.
    if (out_.techniques.size() >= kMaxTechniques) Fail(at, "too many techniques", "X3004");
    out_.techniques.push_back(std::move(t));
  }

  detail::Preprocessed pre_;
  EffectFile& out_;
  // Index of the current token. Next moves it forward and nothing moves it back, which is why
  // choices are made by peeking.
  size_t pos_ = 0;
  int depth_ = 0;
  // Members by struct name, filled by ParseStruct. A map keeps its elements in place when others
  // are added, so pointers to them stay valid.
  std::map<std::string, std::vector<Parameter>> structs_;
  std::vector<std::pair<size_t, size_t>> parameterTokens_;
};

// References from states must name parameters of the right kind.
void CheckReferences(const EffectFile& file) {
  // Runs after the whole file has been parsed, so a technique may refer to parameters and
  // functions written below it.
  auto find = [&](const std::string& name) -> const Parameter* {
    // "lights[2]" is looked up as "lights"; a name without a bracket is used whole, since find
    // then gives npos.
    const std::string base = name.substr(0, name.find('['));
    for (const Parameter& p : file.parameters)
      if (p.name == base) return &p;
    return nullptr;
  };
  auto check = [&](const StateAssignment& s) {
    if (s.value.kind != EffectValue::Kind::Reference) return;
    const Parameter* p = find(s.value.text);
    if (!p) throw ReadError(s.value.place, "X3004", "undeclared identifier '" + s.value.text + "'");
    // Another range test on the enumerators: Texture to TextureCube have to stay next to each
    // other.
    const bool texture = p->type >= ParameterType::Texture && p->type <= ParameterType::TextureCube;
    bool fits = true;
    // A texture state also accepts a sampler, and the shader states need their own type. The
    // remaining states take their value from a float scalar, vector or matrix, not from an int or
    // bool.
    if (s.kind == StateKind::Texture) fits = texture || IsSampler(p->type);
    else if (s.kind == StateKind::VertexShader) fits = p->type == ParameterType::VertexShader;
    else if (s.kind == StateKind::PixelShader) fits = p->type == ParameterType::PixelShader;
    else fits = p->klass != ParameterClass::Object && p->type == ParameterType::Float;
    if (!fits) throw ReadError(s.value.place, "X3020", "'" + s.value.text + "' does not fit '" + s.name + "'");
  };
  // Only compile values name an entry; it must match a kept function exactly, case included.
  auto function = [&](const EffectValue& v) {
    if (v.kind != EffectValue::Kind::Compile) return;
    for (const CodeBlock& f : file.functions)
      if (f.name == v.entry) return;
    throw ReadError(v.place, "X3501", "'" + v.entry + "': entrypoint not found");
  };
  for (const Parameter& p : file.parameters) {
    for (const StateAssignment& s : p.samplerStates) check(s);
    function(p.initial);
  }
  for (const Technique& t : file.techniques)
    for (const Pass& pass : t.passes)
      for (const StateAssignment& s : pass.states) {
        check(s);
        function(s.value);
      }
}

}  // namespace

// Gives for example "a.fx(12): error X3000: bad value", the same form the HLSL compiler's messages
// are expected to have.
std::string FormatMessage(const SourcePlace& place, const std::string& code, const std::string& message) {
  return place.file + "(" + std::to_string(place.line) + "): error " + code + ": " + message;
}

// A float4x3 takes 3 registers by columns and 4 as row_major, so an array of 60 takes 180 or 240.
// A scalar or vector takes one for each element; objects and structs report 0.
uint32_t ParameterRegisters(const Parameter& p) {
  const uint32_t elements = std::max(p.elements, 1u);
  if (p.klass == ParameterClass::Object || p.klass == ParameterClass::Struct) return 0;
  const uint32_t each = p.klass == ParameterClass::MatrixRows      ? p.rows
                        : p.klass == ParameterClass::MatrixColumns ? p.columns
                                                                   : 1;
  return each * elements;
}

EffectDescription Describe(const EffectFile& file) {
  EffectDescription d;
  d.creator = "valtoria effect reader";
  d.parameters = static_cast<uint32_t>(file.parameters.size());
  d.techniques = static_cast<uint32_t>(file.techniques.size());
  // Blocks without a name are structs and typedefs. A function that is declared first and defined
  // later counts twice, since both blocks carry its name.
  for (const CodeBlock& f : file.functions)
    if (!f.name.empty()) ++d.functions;
  return d;
}

// Reports source errors through the return value: nullopt, with the message in error unless that
// is null. Exceptions other than ReadError pass through to the caller, and error is left alone on
// success.
std::optional<EffectFile> ReadEffectText(const std::string& text, const std::string& name, const IncludeReader& includes,
                                         std::string* error) {
  try {
    EffectFile file;
    file.name = name;
    Parser parser(detail::Preprocess(text, name, includes), file);
    parser.Run();
    CheckReferences(file);
    return file;
  } catch (const ReadError& e) {
    if (error) *error = FormatMessage(e.place, e.code, e.what());
    return std::nullopt;
  }
}

std::optional<EffectFile> ReadEffectFile(const std::string& gamePath, std::string* error) {
  auto readFile = [](const std::string& path, std::string& text) {
    std::vector<uint8_t> bytes;
    if (!platform::fs::IsFile(path) || !platform::fs::ReadWholeFile(path, bytes)) return false;
    // A longer file is cut to one byte over the limit and not to the limit itself, so its length
    // still shows that it was too long.
    if (bytes.size() > kMaxEffectFileSize) bytes.resize(kMaxEffectFileSize + 1);
    text.assign(bytes.begin(), bytes.end());
    return true;
  };
  IncludeReader includes = [&](const std::string& from, const std::string& name, std::string& path,
                               std::string& text) {
    // The name comes from the effect's text, so it is tested before any path is built from it.
    if (!platform::fs::IsSafeRelativePath(name)) return false;
    const size_t slash = from.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : from.substr(0, slash + 1);
    // The including file's folder goes first: "b.fxh" included from "fx/a.fx" is tried as
    // "fx/b.fxh" and then as "b.fxh". The path that worked is handed back, so includes inside that
    // file can start from its folder.
    for (const std::string& candidate : {folder + name, name}) {
      if (readFile(candidate, text)) {
        path = candidate;
        return true;
      }
    }
    return false;
  };
  std::string text;
  if (!readFile(gamePath, text)) {
    if (error) *error = FormatMessage({gamePath, 0}, "X1507", "failed to open source file");
    return std::nullopt;
  }
  return ReadEffectText(text, gamePath, includes, error);
}

}  // namespace engine::effects
