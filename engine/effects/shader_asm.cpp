/*
 * Translates Direct3D shader assembly of models 1.x and 2.x into GLSL 1.30 source. The text is cut
 * into lines, the version sets the register limits, and then each instruction is parsed, checked
 * and appended as GLSL to a code buffer. Along the way the assembler notes which registers,
 * samplers and outputs are used. Only at the end does it write the declarations, from those notes,
 * in front of the code. The version must come first because the operand checks depend on it. An
 * error at any depth is thrown with its line number and becomes a message at the public entry
 * point.
 */
#include "engine/effects/shader_asm.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "engine/effects/effect_file.h"

namespace engine::effects {
namespace {

// Thrown from any depth of the assembler and caught in AssembleShader, which joins it with the
// file name. The line is the one being translated when the error arose.
struct AsmError {
  int line;
  std::string code, message;
};

// The cast to unsigned char matters: tolower is undefined for negative values, which a plain char
// can hold for bytes above 127.
std::string LowerToken(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}
// Writes a number as a GLSL float literal. Scientific form always has a point and an exponent, so
// 1 becomes 1.000000000e+00 and cannot be read as an integer, and nine decimals are enough to keep
// a 32-bit float exact. GLSL has no literal for infinity or NaN, so these become plus or minus
// 1e38 and 0.0.
std::string Float(double v) {
  if (!std::isfinite(v)) return v > 0 ? "1e38" : v < 0 ? "-1e38" : "0.0";
  std::ostringstream o;
  o.precision(9);
  o << std::scientific << v;
  return o.str();
}

// A register operand as written.
struct Operand {
  // The letter selects the case in CheckRange, Register and Write. The loop counter aL is stored
  // as 'l', and every output register is 'o' with its kind in the next field.
  char type = 0;        // r c v t s a o(utput) i b l(oop) p(redicate)
  std::string output;   // for outputs: pos, d, t, fog, pts, c, depth
  // For a relative constant this is the fixed part of the address: c4[a0.x + 3] gives 7.
  int index = 0;
  bool relative = false;  // c[a0.x + n] / c[aL + n]
  std::string relativeReg;  // "a0.x", "aL"
  // ParseOperand fills the swizzle for sources and the mask for destinations; the other one keeps
  // its full default. A parsed swizzle always has four letters.
  std::string swizzle = "xyzw";
  std::string mask = "xyzw";
  bool negate = false, complement = false, bias = false, bx2 = false, x2 = false, abs = false, dz = false,
       dw = false;
};

// The position in this array is the usage code stored in InputSemantic, in the order of Direct3D's
// declaration usages. AttributeName switches on the same numbers, so the order must not change.
const char* kUsageNames[] = {"position", "blendweight", "blendindices", "normal", "psize", "texcoord", "tangent",
                             "binormal", "tessfactor", "positiont", "color", "fog", "depth", "sample"};

// Returns the vertex attribute that feeds an input, or null when the usage and index have none;
// Finish then gives the shader a zero vector. Usages 0 and 9 (position and positiont) share one
// name, so two registers can lead to the same attribute.
const char* AttributeName(uint8_t usage, uint8_t index) {
  static const char* kTex[] = {"vTexCoord0", "vTexCoord1", "vTexCoord2", "vTexCoord3",
                               "vTexCoord4", "vTexCoord5", "vTexCoord6", "vTexCoord7"};
  switch (usage) {
    case 0: case 9: return index == 0 ? "vPosition" : nullptr;
    case 1: return index == 0 ? "vBlendWeight" : nullptr;
    case 2: return index == 0 ? "vBlendIndices" : nullptr;
    case 3: return index == 0 ? "vNormal" : nullptr;
    case 5: return index < 8 ? kTex[index] : nullptr;
    case 6: return index == 0 ? "vTangent" : nullptr;
    case 7: return index == 0 ? "vBinormal" : nullptr;
    case 10: return index == 0 ? "vColor0" : index == 1 ? "vColor1" : nullptr;
    default: return nullptr;
  }
}

// Holds the state of one translation. It serves for a single Run: the notes about used registers
// only grow, and Finish moves the result out. The options are kept by reference and must outlive
// the object.
class Assembler {
 public:
  Assembler(const AssembleOptions& o, int firstLine) : options_(o), line_(firstLine) {}

  AssembledShader Run(const std::string& text) {
    // Each entry keeps its source line number, so that errors still point to the right line after
    // comments are removed.
    std::vector<std::pair<int, std::string>> lines;
    {
      std::string current;
      int line = line_;
      // The loop goes one step past the end and treats that position as a newline, which stores a
      // last line that has no newline of its own.
      for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '\n';
        if (c == '\n') {
          lines.emplace_back(line, current);
          current.clear();
          ++line;
          continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
          size_t end = text.find("*/", i + 2);
          if (end == std::string::npos) throw AsmError{line, "X5000", "comment without its end"};
          // Newlines inside a block comment still end a line, which keeps the numbering right. As
          // a result an instruction cannot continue across a comment that spans lines.
          for (size_t k = i; k < end; ++k)
            if (text[k] == '\n') {
              lines.emplace_back(line, current);
              current.clear();
              ++line;
            }
          // Lands on the closing slash; the loop's own increment then steps past it.
          i = end + 1;
          continue;
        }
        current.push_back(c);
      }
    }
    if (text.size() > kMaxEffectFileSize) throw AsmError{line_, "X5000", "shader text too large"};
    bool haveVersion = false;
    for (auto& [line, raw] : lines) {
      line_ = line;
      std::string s = raw;
      // Both // and ; start a comment that runs to the end of the line.
      for (const char* comment : {"//", ";"}) {
        size_t c = s.find(comment);
        if (c != std::string::npos) s.resize(c);
      }
      s = Trim(s);
      if (s.empty()) continue;
      if (!haveVersion) {
        // The version may share its line with the first instruction.
        size_t end = 0;
        while (end < s.size() && !std::isspace(static_cast<unsigned char>(s[end]))) ++end;
        auto v = ParseShaderVersion(s.substr(0, end));
        if (!v) throw AsmError{line_, "X5001", "the shader does not start with its version (vs_2_0, ps.1.1 ..)"};
        // The version is the major number times 256 plus the minor, so the shift yields the major.
        // Model 3.0 is recognised by the parser just so that it can be refused here with a message
        // of its own.
        if ((v->second >> 8) >= 3)
          throw AsmError{line_, "X5002", "shader model 3.0 is not supported (" + s.substr(0, end) + ")"};
        out_.stage = v->first;
        out_.version = v->second;
        haveVersion = true;
        // Must run before the first operand is parsed, because CheckRange compares against the
        // limits set here.
        Limits();
        s = Trim(s.substr(end));
        if (s.empty()) continue;
      }
      // Declarations may follow one another on one line ("dcl_position v0 dcl_normal v3").
      while (s.rfind("dcl_", 0) == 0) {
        const size_t next = s.find(" dcl_");
        if (next == std::string::npos) break;
        if (++instructions_ > 4096) throw AsmError{line_, "X5003", "too many instructions"};
        Instruction(Trim(s.substr(0, next)));
        s = Trim(s.substr(next + 1));
      }
      // Declarations and definitions count towards this limit as well, which bounds the size of
      // the generated source.
      if (++instructions_ > 4096) throw AsmError{line_, "X5003", "too many instructions"};
      Instruction(s);
    }
    if (!haveVersion) throw AsmError{line_, "X5001", "the shader has no version"};
    // The last instruction's register write is still held back at this point; without this call it
    // would be lost.
    FlushPending();
    if (!blocks_.empty()) throw AsmError{line_, "X5004", "'" + blocks_.back() + "' without its end"};
    return Finish();
  }

 private:
  bool Vertex() const { return out_.stage == ShaderStage::Vertex; }
  // These tests separate the instruction sets: pixel shaders 1.1 to 1.3 have writable t registers
  // and their own texture instructions, 1.4 samples into r registers, and 2.0 uses s registers.
  bool Ps1x() const { return !Vertex() && out_.version < 0x0200; }
  bool Ps14() const { return !Vertex() && out_.version == 0x0104; }
  // True for the extended 2.x profiles, which ParseShaderVersion stores as 0x0201. Plain 2.0 is
  // 0x0200 and has a zero low byte, so it does not count.
  bool Is2x() const { return (out_.version & 0xFF) != 0 && out_.version >= 0x0200; }
  [[noreturn]] void Fail(const std::string& message, const char* code = "X5005") const {
    throw AsmError{line_, code, message};
  }

  // Sets the size of each register file for the stage and version. The constant count is also
  // capped by what the caller offers, so a constant index that passes CheckRange fits the uniform
  // array that Finish declares.
  void Limits() {
    if (Vertex()) {
      temps_ = Is2x() ? 32 : 12;
      constants_ = std::min<uint32_t>(256, options_.vertexConstants);
      inputs_ = 16;
      texcoords_ = 8;
    } else if (Ps1x()) {
      temps_ = Ps14() ? 6 : 2;
      constants_ = 8;
      texcoords_ = Ps14() ? 6 : 4;
    } else {
      temps_ = Is2x() ? 32 : 12;
      constants_ = 32;
      texcoords_ = 8;
    }
    if (!Vertex()) constants_ = std::min(constants_, options_.pixelConstants);
    // The caller's sampler kinds are the starting values. A dcl replaces them in 2.0 shaders;
    // pixel shaders 1.x cannot declare samplers and depend on these.
    for (int i = 0; i < 16; ++i) out_.samplerKinds[i] = options_.samplerKinds[i];
  }

  // ---- operands ---------------------------------------------------------------
  Operand ParseOperand(std::string s, bool destination) {
    Operand o;
    s = Trim(s);
    if (s.empty()) Fail("missing operand");
    if (!destination) {
      if (s[0] == '-') {
        o.negate = true;
        s = Trim(s.substr(1));
      } else if (s.size() > 2 && s[0] == '1' && s[1] == '-') {
        o.complement = true;
        s = Trim(s.substr(2));
      }
    }
    // Swizzle or mask after the last '.' that follows the register.
    std::string body = s, select;
    // A dot inside the brackets belongs to the address register. In "c[a0.x + 1]" the last dot
    // stands before the bracket closes, so there is no swizzle.
    const size_t close = s.rfind(']');
    const size_t dot = s.rfind('.');
    if (dot != std::string::npos && (close == std::string::npos || dot > close)) {
      body = s.substr(0, dot);
      select = LowerToken(s.substr(dot + 1));
    }
    // Modifiers written as suffixes: _bias, _bx2, _x2, _abs, _dz, _db, _dw, _da.
    std::string lowerBody = LowerToken(body);
    // Repeats until no suffix matches, so several modifiers can be stacked on one register in any
    // order. Source applies them in its own fixed order, not in the order written.
    for (bool again = true; again;) {
      again = false;
      static const char* kSuffixes[] = {"_bias", "_bx2", "_x2", "_abs", "_dz", "_db", "_dw", "_da"};
      for (const char* suffix : kSuffixes) {
        const size_t n = std::strlen(suffix);
        if (lowerBody.size() > n && lowerBody.compare(lowerBody.size() - n, n, suffix) == 0) {
          if (destination) Fail("a source modifier on a destination");
          const std::string m = suffix;
          if (m == "_bias") o.bias = true;
          else if (m == "_bx2") o.bx2 = true;
          else if (m == "_x2") o.x2 = true;
          else if (m == "_abs") o.abs = true;
          else if (m == "_dz" || m == "_db") o.dz = true;
          else o.dw = true;
          lowerBody.resize(lowerBody.size() - n);
          again = true;
        }
      }
    }
    if (o.abs && Ps1x()) Fail("_abs needs a 2.0 shader");
    // Register: type letters, a number, optional [relative].
    std::string reg = lowerBody;
    std::string relative;
    const size_t open = reg.find('[');
    if (open != std::string::npos) {
      if (reg.back() != ']') Fail("bad relative address '" + body + "'");
      relative = reg.substr(open + 1, reg.size() - open - 2);
      reg.resize(open);
    }
    // Splits name and number from the right: "ot3" gives the letters "ot" and the number 3. The
    // text was lowered before, so the names below are in lower case.
    size_t digits = reg.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(reg[digits - 1]))) --digits;
    const std::string letters = reg.substr(0, digits);
    std::string number = reg.substr(digits);
    // Four digits at most keep the conversion far from integer overflow; the real limit is checked
    // by CheckRange.
    if (number.size() > 4) Fail("register number out of range in '" + body + "'");
    // -1 stands for "no number written". Outputs such as oPos turn it into 0, a relative address
    // counts it as 0, and any other register is refused further down.
    int index = number.empty() ? -1 : std::atoi(number.c_str());
    if (letters == "r" || letters == "c" || letters == "v" || letters == "t" || letters == "s" || letters == "a" ||
        letters == "i" || letters == "b" || letters == "p") {
      o.type = letters[0];
    } else if (letters == "al") {
      o.type = 'l';
      index = 0;
    } else if (letters == "opos" || letters == "ofog" || letters == "opts" || letters == "od" || letters == "ot" ||
               letters == "oc" || letters == "odepth") {
      o.type = 'o';
      o.output = letters.substr(1);
      if (index < 0) index = 0;
    } else {
      Fail("unknown register '" + body + "'");
    }
    if (!relative.empty()) {
      if (o.type != 'c') Fail("relative addressing of '" + body + "'");
      // c[a0.x + n], c[n + a0.x], cN[a0.x], c[aL], cN[aL + n].
      std::string r = relative;
      r.erase(std::remove_if(r.begin(), r.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
              r.end());
      // The number before the bracket and the one inside it are added. For c4[a0.x + 3] the offset
      // starts at 4, the 3 is added below, and the index becomes 7.
      int offset = index < 0 ? 0 : index;
      std::string regPart;
      size_t plus = r.find('+');
      std::string a = plus == std::string::npos ? r : r.substr(0, plus);
      std::string b = plus == std::string::npos ? "" : r.substr(plus + 1);
      auto isNumber = [](const std::string& x) {
        return !x.empty() && std::all_of(x.begin(), x.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
      };
      // Accepts the number on either side of the plus: "3 + a0.x" is swapped so that the register
      // is in a and the number in b.
      if (isNumber(a)) std::swap(a, b);
      if (!b.empty()) {
        if (!isNumber(b) || b.size() > 4) Fail("bad relative address '" + body + "'");
        offset += std::atoi(b.c_str());
      }
      if (a == "a0" || a == "a0.x") regPart = "a0.x";
      else if (a == "a0.y") regPart = "a0.y";
      else if (a == "a0.z") regPart = "a0.z";
      else if (a == "a0.w") regPart = "a0.w";
      else if (a == "al") regPart = "aL";
      else Fail("bad relative address '" + body + "'");
      // vs_1_1 has just a0.x. The other components and aL need a 2.0 vertex shader or a 2.x
      // profile.
      if (regPart != "a0.x" && !Is2x() && !(Vertex() && out_.version >= 0x0200)) Fail("bad relative address '" + body + "'");
      // Finish declares aL and a0 only when these flags are set, so every path that emits either
      // name must set its flag.
      if (regPart == "aL") usesLoop_ = true;
      usesAddress_ = usesAddress_ || regPart != "aL";
      o.relative = true;
      o.relativeReg = regPart;
      index = offset;
    }
    if (index < 0) Fail("register '" + body + "' needs a number");
    o.index = index;
    CheckRange(o, body);
    if (!select.empty()) {
      // Colour letters are rewritten to position letters, so the rest of the code deals with xyzw
      // alone.
      for (char& c : select) {
        if (c == 'r') c = 'x';
        else if (c == 'g') c = 'y';
        else if (c == 'b') c = 'z';
        else if (c == 'a') c = 'w';
        if (c != 'x' && c != 'y' && c != 'z' && c != 'w') Fail("bad swizzle or mask '." + select + "'");
      }
      if (select.size() > 4) Fail("bad swizzle or mask '." + select + "'");
      if (destination) {
        // Masks name components in order, each once.
        std::string ordered;
        // Rebuilds the mask in xyzw order and compares: "xz" passes, while "zx" and "xx" differ
        // from the rebuilt form and fail.
        for (char c : std::string("xyzw"))
          if (select.find(c) != std::string::npos) ordered.push_back(c);
        if (ordered.size() != select.size() || ordered != select) Fail("bad write mask '." + select + "'");
        o.mask = select;
      } else {
        while (select.size() < 4) select.push_back(select.back());
        o.swizzle = select;
      }
    }
    return o;
  }

  // Refuses registers outside the file of this stage and version. For a relative constant it
  // checks the fixed offset; the sum with the address register is known only at run time and is
  // clamped in the text Register emits. The matrix instructions call this again for each further
  // row.
  void CheckRange(const Operand& o, const std::string& written) {
    auto limit = [&](int n) {
      if (o.index >= n && !o.relative) Fail("register '" + written + "' is outside the shader's file", "X5006");
      if (o.relative && o.index >= n) Fail("register '" + written + "' is outside the shader's file", "X5006");
    };
    switch (o.type) {
      case 'r': limit(temps_); break;
      case 'c': limit(static_cast<int>(constants_)); break;
      case 'v': limit(Vertex() ? 16 : 2); break;
      case 't':
        if (Vertex()) Fail("t registers in a vertex shader");
        limit(texcoords_);
        break;
      case 's':
        if (Vertex() || Ps1x()) Fail("s registers need a 2.0 pixel shader");
        limit(16);
        break;
      case 'a':
        if (!Vertex()) Fail("a0 in a pixel shader");
        limit(1);
        break;
      case 'i': case 'b': limit(16); break;
      case 'p': Fail("predicate registers are not supported"); break;
      case 'o':
        if (o.output == "pos" || o.output == "fog" || o.output == "pts") {
          if (!Vertex()) Fail("vertex output in a pixel shader");
          limit(1);
        } else if (o.output == "d") {
          if (!Vertex()) Fail("vertex output in a pixel shader");
          limit(2);
        } else if (o.output == "t") {
          if (!Vertex()) Fail("vertex output in a pixel shader");
          limit(8);
        } else if (o.output == "c" || o.output == "depth") {
          if (Vertex() || Ps1x()) Fail("pixel outputs need a 2.0 pixel shader");
          limit(o.output == "c" ? 4 : 1);
        }
        break;
      default: break;
    }
  }

  // The GLSL expression of a register as a vec4 (before swizzle and modifiers).
  std::string Register(const Operand& o) {
    const int n = o.index;
    switch (o.type) {
      case 'r': temps_used_ = std::max(temps_used_, n + 1); return "r" + std::to_string(n);
      case 'c': {
        if (o.relative) {
          // The index is unknown until the shader runs, so the read goes through the local array
          // C, every constant counts as used, and the clamp keeps the index between 0 and the last
          // constant.
          usesConstantArray_ = true;
          const int last = static_cast<int>(constants_) - 1;
          out_.constantsUsed = constants_;
          return "C[clamp(" + o.relativeReg + " + " + std::to_string(n) + ", 0, " + std::to_string(last) + ")]";
        }
        // The highest index plus one, so a shader that reads only c5 reports 6 constants.
        out_.constantsUsed = std::max(out_.constantsUsed, static_cast<uint32_t>(n + 1));
        // A constant from def is read from its own local. The lookup happens while translating, so
        // the def has to stand before the instructions that are to see it.
        if (defined_.count(n)) return "d" + std::to_string(n);
        return std::string(Vertex() ? "vc[" : "pc[") + std::to_string(n) + "]";
      }
      case 'v':
        if (Vertex()) {
          // Finish declares and fills the V locals only for inputs marked here.
          inputUsed_[n] = true;
          return "V" + std::to_string(n);
        }
        return n == 0 ? "gl_Color" : "gl_SecondaryColor";
      case 't':
        // In versions 1.1 to 1.3 a t register is a local that receives texture results. In the
        // later versions it is the interpolated coordinate itself and cannot be written.
        if (Ps1x() && !Ps14()) {
          tUsed_ = std::max(tUsed_, n + 1);
          return "t" + std::to_string(n);
        }
        return "gl_TexCoord[" + std::to_string(n) + "]";
      case 'i':
        // Integer and boolean registers have no uniform behind them, so their values must come
        // from defi or defb in the shader text.
        if (!intDefined_.count(n)) Fail("i" + std::to_string(n) + " is not defined by defi", "X5007");
        return "vec4(i" + std::to_string(n) + ")";
      case 'b':
        if (!boolDefined_.count(n)) Fail("b" + std::to_string(n) + " is not defined by defb", "X5007");
        return "vec4(b" + std::to_string(n) + " ? 1.0 : 0.0)";
      case 'a': return "vec4(a0)";
      case 'l': usesLoop_ = true; return "vec4(float(aL))";
      case 'o': Fail("an output register cannot be read");
      case 's': Fail("a sampler is not a value");
      default: Fail("bad register");
    }
  }

  // Wraps the register text in its swizzle and modifiers, from the inside out: -r1_bx2.x becomes
  // (-(2.0 * (r1).xxxx - 1.0)). Each added arithmetic step brings its own parentheses, which lets
  // Emit paste the result into an expression without adding more.
  std::string Source(const Operand& o) {
    std::string e = Register(o);
    if (o.swizzle != "xyzw") e = "(" + e + ")." + o.swizzle;
    if (o.abs) e = "abs(" + e + ")";
    if (o.bias) e = "(" + e + " - 0.5)";
    if (o.bx2) e = "(2.0 * " + e + " - 1.0)";
    if (o.x2) e = "(2.0 * " + e + ")";
    if (o.complement) e = "(1.0 - " + e + ")";
    if (o.negate) e = "(-" + e + ")";
    return e;
  }

  // ---- instructions -------------------------------------------------------------
  struct Modifiers {
    bool sat = false;
    float scale = 1;
  };

  // Splits one statement into its name and operands and routes it. Declarations and definitions
  // are handled first, then comparisons are separated from their base instruction, then modifiers
  // are stripped, and the bare name goes to Emit.
  void Instruction(std::string s) {
    bool coissue = false;
    if (s[0] == '+') {
      if (!Ps1x()) Fail("co-issue needs a 1.x pixel shader");
      // A leading plus pairs this instruction with the one before it. Both must read the registers
      // as they were before either writes.
      coissue = true;
      s = Trim(s.substr(1));
    }
    size_t space = 0;
    while (space < s.size() && !std::isspace(static_cast<unsigned char>(s[space]))) ++space;
    std::string op = LowerToken(s.substr(0, space));
    std::vector<std::string> args;
    {
      std::string rest = s.substr(space), current;
      int level = 0;
      for (char c : rest) {
        // Commas inside brackets do not separate operands.
        if (c == '[') ++level;
        if (c == ']') --level;
        if (c == ',' && level == 0) {
          args.push_back(Trim(current));
          current.clear();
          continue;
        }
        current.push_back(c);
      }
      // An operand left empty after a comma is kept, so it is reported as a missing operand. An
      // instruction with nothing after its name gets an empty list.
      if (!Trim(current).empty() || !args.empty()) args.push_back(Trim(current));
    }
    // Writes out the previous instruction's result before anything new is emitted. Flow control
    // and texkill append to the code directly, and a write still held back would otherwise land
    // after the brace or test that follows it.
    if (!coissue) FlushPending();
    // Declarations and definitions.
    if (op.rfind("dcl", 0) == 0) return Declare(op, args);
    if (op == "def") return Define(args);
    if (op == "defi" || op == "defb") return DefineInt(op, args);
    if (op == "phase") {
      if (!Ps14()) Fail("phase needs a 1.4 pixel shader");
      return;
    }
    if (op == "nop") return;
    // Instruction modifiers.
    Modifiers mods;
    std::string base = op;
    // if_gt becomes ifc with the comparison "gt" set aside for Flow. This has to come before the
    // modifier loop, which would take _gt for an unknown modifier.
    if (base.rfind("if_", 0) == 0 || base.rfind("break_", 0) == 0 || base.rfind("setp_", 0) == 0) {
      compare_ = base.substr(base.find('_') + 1);
      return Emit(base.substr(0, base.find('_')) + "c", args, mods, coissue);
    }
    // Removes one modifier per pass from the middle of the name: mul_x2_sat becomes mul_sat with
    // scale 2, then mul with saturation. Scales multiply, and which ones are allowed depends on
    // the version.
    for (size_t u = base.find('_'); u != std::string::npos; u = base.find('_')) {
      std::string rest = base.substr(u + 1);
      size_t next = rest.find('_');
      std::string m = next == std::string::npos ? rest : rest.substr(0, next);
      base = base.substr(0, u) + (next == std::string::npos ? "" : "_" + rest.substr(next + 1));
      if (m == "sat") mods.sat = true;
      else if (m == "x2" && Ps1x()) mods.scale *= 2;
      else if (m == "x4" && Ps1x()) mods.scale *= 4;
      else if (m == "x8" && Ps14()) mods.scale *= 8;
      else if (m == "d2" && Ps1x()) mods.scale /= 2;
      else if (m == "d4" && Ps14()) mods.scale /= 4;
      else if (m == "d8" && Ps14()) mods.scale /= 8;
      else if (m == "pp" || m == "centroid") {
      } else
        Fail("unknown instruction modifier '_" + m + "' on '" + op + "'");
    }
    Emit(base, args, mods, coissue);
  }

  void Need(const std::vector<std::string>& args, size_t n, const std::string& op) {
    if (args.size() != n)
      Fail("'" + op + "' takes " + std::to_string(n) + " operands, found " + std::to_string(args.size()));
  }
  void NeedVersion(bool ok, const std::string& op) {
    if (!ok) Fail("'" + op + "' is not an instruction of this shader version");
  }

  // Records samplers for a 2.0 pixel shader and input semantics for a vertex shader. Colour and
  // coordinate declarations of pixel shaders are checked and then dropped, because the GLSL
  // built-in inputs need none.
  void Declare(const std::string& op, const std::vector<std::string>& args) {
    Need(args, 1, op);
    std::string usage = op.size() > 3 ? op.substr(4) : "";
    if (!Vertex() && Ps1x()) Fail("dcl needs a 2.0 pixel shader or a vertex shader");
    Operand o = ParseOperand(args[0], true);
    if (o.type == 's') {
      SamplerKind kind = SamplerKind::Flat;
      if (usage == "2d" || usage.empty()) kind = SamplerKind::Flat;
      else if (usage == "cube") kind = SamplerKind::Cube;
      else if (usage == "volume") kind = SamplerKind::Volume;
      else Fail("unknown sampler type 'dcl_" + usage + "'");
      out_.samplerKinds[o.index] = kind;
      // Finish refuses a 2.0 shader that samples a register whose bit is missing here.
      declaredSamplers_ |= 1u << o.index;
      return;
    }
    if (!Vertex()) {
      if (o.type != 't' && o.type != 'v') Fail("only t, v and s registers are declared in a pixel shader");
      return;
    }
    if (o.type == 'o') return;  // output declarations say nothing more here
    if (o.type != 'v') Fail("only inputs are declared in a vertex shader");
    // Splits the usage from its index: "texcoord3" gives texcoord and 3, and "normal" gets index
    // 0.
    size_t digits = usage.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(usage[digits - 1]))) --digits;
    const std::string name = usage.substr(0, digits);
    const int index = digits < usage.size() ? std::atoi(usage.substr(digits).c_str()) : 0;
    int code = -1;
    for (int i = 0; i < static_cast<int>(std::size(kUsageNames)); ++i)
      if (name == kUsageNames[i]) code = i;
    if (code < 0 || index > 15) Fail("unknown input use 'dcl_" + usage + "'");
    for (const InputSemantic& s : out_.inputs)
      if (s.reg == o.index) Fail("v" + std::to_string(o.index) + " is declared twice");
    out_.inputs.push_back({static_cast<uint8_t>(code), static_cast<uint8_t>(index), static_cast<uint8_t>(o.index)});
  }

  // Accepts a number with an optional f after it. The whole token must be used up, so "1.0abc"
  // fails, and infinity or NaN fails as well.
  static bool ParseFloat(const std::string& s, double& v) {
    const std::string t = Trim(s);
    if (t.empty()) return false;
    char* end = nullptr;
    v = std::strtod(t.c_str(), &end);
    while (end && (*end == 'f' || *end == 'F')) ++end;
    return end && *end == 0 && std::isfinite(v);
  }

  // Stores the constant as finished GLSL text. Finish emits it as a local named d plus the number,
  // and Register reads that name instead of the uniform.
  void Define(const std::vector<std::string>& args) {
    Need(args, 5, "def");
    Operand o = ParseOperand(args[0], true);
    if (o.type != 'c' || o.relative) Fail("def needs a constant register");
    double v[4];
    for (int i = 0; i < 4; ++i)
      if (!ParseFloat(args[static_cast<size_t>(i) + 1], v[i])) Fail("def needs four numbers");
    if (defined_.count(o.index)) Fail("c" + std::to_string(o.index) + " is defined twice");
    defined_[o.index] = "vec4(" + Float(v[0]) + ", " + Float(v[1]) + ", " + Float(v[2]) + ", " + Float(v[3]) + ")";
  }

  // Handles defi and defb. Finish writes one constant per register at the top of main, so a
  // repeated definition replaces the earlier one for the whole shader, whereas a repeated def is
  // an error.
  void DefineInt(const std::string& op, const std::vector<std::string>& args) {
    NeedVersion(out_.version >= 0x0200, op);
    if (op == "defb") {
      Need(args, 2, op);
      Operand o = ParseOperand(args[0], true);
      if (o.type != 'b') Fail("defb needs a b register");
      const std::string v = LowerToken(Trim(args[1]));
      if (v != "true" && v != "false") Fail("defb needs true or false");
      boolDefined_[o.index] = v == "true";
      return;
    }
    Need(args, 5, op);
    Operand o = ParseOperand(args[0], true);
    if (o.type != 'i') Fail("defi needs an i register");
    int v[4];
    for (int i = 0; i < 4; ++i) {
      // The number is read as floating point, so "2.0" passes and "2.5" is refused by the
      // comparison with its floor.
      double d;
      if (!ParseFloat(args[static_cast<size_t>(i) + 1], d) || d != std::floor(d) || std::fabs(d) > 255)
        Fail("defi needs four integers from -255 to 255");
      v[i] = static_cast<int>(d);
    }
    intDefined_[o.index] = {v[0], v[1], v[2], v[3]};
  }

  // Writes an expression (a vec4) through a destination with its mask and modifiers.
  std::string Write(const Operand& d, const std::string& value, const Modifiers& m) {
    std::string e = value;
    if (m.scale != 1) e = "(" + e + ") * " + Float(m.scale);
    if (Ps1x()) {
      // Pixel shaders 1.x work in a limited range, so each write made here is clamped to plus or
      // minus the value the caller supplies.
      const std::string r = Float(options_.pixelShader1xMaxValue);
      e = "clamp(" + e + ", -" + r + ", " + r + ")";
    }
    if (m.sat) e = "clamp(" + e + ", 0.0, 1.0)";
    std::string target;
    switch (d.type) {
      case 'r': temps_used_ = std::max(temps_used_, d.index + 1); target = "r" + std::to_string(d.index); break;
      case 't':
        if (!(Ps1x() && !Ps14())) Fail("t registers are read-only here");
        tUsed_ = std::max(tUsed_, d.index + 1);
        target = "t" + std::to_string(d.index);
        break;
      case 'a': {
        // The address register rounds (vs_2_0 mova) or floors (vs_1_1 mov).
        const char* f = roundAddress_ ? "floor(" : "floor(";
        // Adding 0.5 before the floor rounds to the nearest integer: 2.7 becomes 2 through mov and
        // 3 through mova.
        std::string rounded = roundAddress_ ? "(" + e + ") + 0.5" : e;
        usesAddress_ = true;
        std::string s;
        // Writes one statement per masked component, because a0 is an integer vector and each
        // value is converted by itself.
        for (char c : d.mask) s += std::string("a0.") + c + " = int(" + f + "(" + rounded + ")." + c + "));\n";
        return s;
      }
      case 'o':
        if (d.output == "pos") target = "gl_Position";
        else if (d.output == "d") target = d.index == 0 ? "gl_FrontColor" : "gl_FrontSecondaryColor";
        else if (d.output == "t") target = "gl_TexCoord[" + std::to_string(d.index) + "]";
        else if (d.output == "fog") return "gl_FogFragCoord = (" + e + ").x;\n";
        else if (d.output == "pts") return "gl_PointSize = (" + e + ").x;\n";
        else if (d.output == "c") {
          // One bit per colour output. Finish uses the bits to declare the oC locals and to choose
          // between one render target and several.
          colourOutputs_ |= 1u << d.index;
          writesColour_ = writesColour_ || d.index == 0;
          target = "oC" + std::to_string(d.index);
        } else if (d.output == "depth") return "gl_FragDepth = (" + e + ").x;\n";
        break;
      default: Fail("this register cannot be written");
    }
    // A partial mask is applied on both sides, as in r0.xz = (q3).xz, so the other components keep
    // their old values.
    if (d.mask == "xyzw") return target + " = " + e + ";\n";
    return target + "." + d.mask + " = (" + e + ")." + d.mask + ";\n";
  }

  // Emits an instruction: its value into a temporary, the write after the
  // co-issued partner has read its sources.
  void Emit(const std::string& op, const std::vector<std::string>& args, const Modifiers& m, bool coissue) {
    const bool vs = Vertex();
    const uint32_t v = out_.version;
    auto src = [&](size_t i) { return Source(ParseOperand(args[i], false)); };
    auto dst = [&]() { return ParseOperand(args[0], true); };
    std::string value;
    // Simple arithmetic.
    struct Simple {
      const char* name;
      size_t sources;
      const char* pattern;  // $0 $1 $2 are the sources
      // By the switch below, 2 also asks for version 2.0, and 4 is a vertex shader of 2.0 or up. 5
      // is everything except pixel shaders 1.x, 6 everything except vertex shaders 1.x, 7 a pixel
      // shader from 1.2 on, 8 a pixel shader below 2.0, and 9 a 2.x pixel shader.
      int where;            // 0 any, 1 vertex only, 2 pixel only, 3 2.0 and up, 4 vertex 2.x / pixel 2.x
    };
    // Scalar instructions read w because a one-letter swizzle fills all four components: in rcp
    // r0, r1.y the w of (r1).yyyy is y. cmp and cnd choose per component by mixing with 0 or 1,
    // and lrp swaps its operands because mix takes the weight last. sgn requires three sources but
    // uses only the first.
    static const Simple kSimple[] = {
        {"mov", 1, "$0", 0},
        {"add", 2, "$0 + $1", 0},
        {"sub", 2, "$0 - $1", 0},
        {"mul", 2, "$0 * $1", 0},
        {"mad", 3, "$0 * $1 + $2", 0},
        {"dp3", 2, "vec4(dot(($0).xyz, ($1).xyz))", 0},
        {"dp4", 2, "vec4(dot($0, $1))", 0},
        {"rcp", 1, "vec4(1.0 / ($0).w)", 5},
        {"rsq", 1, "vec4(inversesqrt(abs(($0).w)))", 5},
        {"min", 2, "min($0, $1)", 5},
        {"max", 2, "max($0, $1)", 5},
        {"slt", 2, "vec4(lessThan($0, $1))", 1},
        {"sge", 2, "vec4(greaterThanEqual($0, $1))", 1},
        {"exp", 1, "vec4(exp2(($0).w))", 5},
        {"expp", 1, "vec4(exp2(floor(($0).w)), fract(($0).w), exp2(($0).w), 1.0)", 1},
        {"log", 1, "vec4(log2(abs(($0).w)))", 5},
        {"logp", 1, "vec4(floor(log2(abs(($0).w))), abs(($0).w) / exp2(floor(log2(abs(($0).w)))), log2(abs(($0).w)), 1.0)", 1},
        {"lit", 1, "vec4(1.0, max(($0).x, 0.0), (($0).x > 0.0 && ($0).y > 0.0) ? pow(($0).y, clamp(($0).w, -128.0, 128.0)) : 0.0, 1.0)", 1},
        {"dst", 2, "vec4(1.0, ($0).y * ($1).y, ($0).z, ($1).w)", 1},
        {"frc", 1, "fract($0)", 5},
        {"abs", 1, "abs($0)", 3},
        {"nrm", 1, "($0) * inversesqrt(dot(($0).xyz, ($0).xyz))", 3},
        {"pow", 2, "vec4(pow(abs(($0).w), ($1).w))", 3},
        {"crs", 2, "vec4(cross(($0).xyz, ($1).xyz), 0.0)", 3},
        {"lrp", 3, "mix($2, $1, $0)", 6},
        {"sgn", 3, "sign($0)", 4},
        {"cmp", 3, "mix($2, $1, vec4(greaterThanEqual($0, vec4(0.0))))", 7},
        {"cnd", 3, "mix($2, $1, vec4(greaterThan($0, vec4(0.5))))", 8},
        {"dp2add", 3, "vec4(dot(($0).xy, ($1).xy) + ($2).x)", 2},
        {"dsx", 1, "dFdx($0)", 9},
        {"dsy", 1, "dFdy($0)", 9},
    };
    for (const Simple& s : kSimple) {
      if (op != s.name) continue;
      bool ok = true;
      switch (s.where) {
        case 1: ok = vs; break;
        case 2: ok = !vs && v >= 0x0200; break;
        case 3: ok = v >= 0x0200; break;
        case 4: ok = vs && v >= 0x0200; break;
        case 5: ok = vs || v >= 0x0200; break;
        case 6: ok = !vs || v >= 0x0200; break;
        case 7: ok = !vs && (v >= 0x0102); break;
        case 8: ok = !vs && v < 0x0200; break;
        case 9: ok = !vs && Is2x(); break;
        default: break;
      }
      NeedVersion(ok, op);
      Need(args, s.sources + 1, op);
      value = s.pattern;
      for (size_t i = 0; i < s.sources; ++i) {
        const std::string key = "$" + std::to_string(i);
        const std::string e = src(i + 1);
        // Replaces every occurrence, since a pattern may use a source several times, and resumes
        // after the inserted text.
        for (size_t at = value.find(key); at != std::string::npos; at = value.find(key, at + e.size()))
          value.replace(at, key.size(), e);
      }
      return Result(dst(), value, m, coissue);
    }
    if (op == "mova") {
      NeedVersion(vs && v >= 0x0200, op);
      Need(args, 2, op);
      Operand d = dst();
      if (d.type != 'a') Fail("mova writes a0");
      // Write reads this flag while it builds the text inside Result, so it is needed only for the
      // duration of that call.
      roundAddress_ = true;
      Result(d, src(1), m, coissue);
      roundAddress_ = false;
      return;
    }
    if (op == "sincos") {
      NeedVersion(v >= 0x0200, op);
      // Both the short form and the one with two extra constants pass in either stage; the extra
      // operands are not used. Cosine goes to x and sine to y.
      if (args.size() != 2 && args.size() != 4) Need(args, vs ? 4 : 2, op);
      return Result(dst(), "vec4(cos((" + src(1) + ").w), sin((" + src(1) + ").w), 0.0, 0.0)", m, coissue);
    }
    if (op == "m4x4" || op == "m4x3" || op == "m3x4" || op == "m3x3" || op == "m3x2") {
      Need(args, 3, op);
      NeedVersion(vs || v >= 0x0200, op);
      // The digits in the name give the width and the number of rows: m4x3 r0, v0, c4 makes three
      // four-component dot products, with c4, c5 and c6.
      const int columns = op[1] - '0', rows = op[3] - '0';
      Operand base = ParseOperand(args[2], false);
      if (base.type != 'c' && base.type != 'r') Fail(op + " reads its matrix from c or r registers");
      const std::string a = src(1);
      std::string e = "vec4(";
      for (int i = 0; i < 4; ++i) {
        if (i) e += ", ";
        // Components beyond the last row are zero, and a destination without a mask receives them.
        if (i >= rows) {
          e += "0.0";
          continue;
        }
        Operand row = base;
        row.index += i;
        // The operand parser saw only the first row, so each following register has to be checked
        // here before it is read.
        CheckRange(row, args[2] + "+" + std::to_string(i));
        const std::string r = Source(row);
        e += columns == 4 ? "dot(" + a + ", " + r + ")" : "dot((" + a + ").xyz, (" + r + ").xyz)";
      }
      e += ")";
      return Result(dst(), e, m, coissue);
    }
    if (op == "texkill") {
      Need(args, 1, op);
      Operand o = ParseOperand(args[0], true);
      const std::string e = Register(o);
      // The 1.x test looks at the interpolated coordinate and three components, not at the t
      // local, which may hold a sampled colour. From 2.0 on the register itself is tested with all
      // four components.
      code_ += v < 0x0200 ? "if (any(lessThan((" + Coordinate(o) + ").xyz, vec3(0.0)))) discard;\n"
                          : "if (any(lessThan(" + e + ", vec4(0.0)))) discard;\n";
      return;
    }
    if (!vs && v >= 0x0200 && (op == "texld" || op == "texldp" || op == "texldb")) {
      Need(args, 3, op);
      Operand s = ParseOperand(args[2], false);
      if (s.type != 's') Fail(op + " samples an s register");
      const std::string coord = src(1);
      std::string uv = Coordinates(s.index, coord, op == "texldp");
      // Marks the stage as sampled, and Finish declares a sampler uniform for each marked stage.
      // Every path that emits a texture call has to do this.
      out_.samplers |= static_cast<uint16_t>(1u << s.index);
      std::string e = op == "texldb" ? "texture(s" + std::to_string(s.index) + ", " + uv + ", (" + coord + ").w)"
                                     : "texture(s" + std::to_string(s.index) + ", " + uv + ")";
      // A swizzle on the sampler operand rearranges the sampled colour, not the coordinates.
      if (s.swizzle != "xyzw") e = "(" + e + ")." + s.swizzle;
      return Result(dst(), e, m, coissue);
    }
    if (Ps14() && (op == "texld" || op == "texcrd")) {
      Need(args, 2, op);
      Operand d = dst();
      if (d.type != 'r') Fail(op + " writes an r register");
      Operand c = ParseOperand(args[1], false);
      if (c.type != 't' && !(op == "texld" && c.type == 'r')) Fail(op + " reads a t or r register");
      std::string coord = Register(c);
      if (c.dz) coord = "vec4((" + coord + ").xy / (" + coord + ").z, 0.0, 1.0)";
      if (c.dw) coord = "vec4((" + coord + ").xy / (" + coord + ").w, 0.0, 1.0)";
      if (op == "texcrd") return Result(d, "vec4((" + coord + ").xyz, 1.0)", m, coissue);
      // In 1.4 the destination number selects the sampler: texld r2, t0 samples stage 2 with
      // coordinate set 0.
      out_.samplers |= static_cast<uint16_t>(1u << d.index);
      return Result(d, "texture(s" + std::to_string(d.index) + ", " + Coordinates(d.index, coord, false) + ")", m, coissue);
    }
    // From here on 1.1 to 1.3 have only texture instructions left, so TextureOps also reports the
    // unknown names for these versions.
    if (Ps1x() && !Ps14()) return TextureOps(op, args, m);
    if (op == "bem") {
      NeedVersion(Ps14(), op);
      Need(args, 3, op);
      Operand d = dst();
      const std::string a = src(1), b = src(2);
      usesBump_ = true;
      // The destination number picks the stage whose bump matrix is used. Its x and y multiply the
      // first component of the offset, z and w the second: u = a.x + k.x * b.x + k.z * b.y.
      const std::string k = "device_bumpenv[" + std::to_string(d.index) + "]";
      return Result(d, "vec4((" + a + ").x + " + k + ".x * (" + b + ").x + " + k + ".z * (" + b + ").y, (" + a + ").y + " +
                           k + ".y * (" + b + ").x + " + k + ".w * (" + b + ").y, 0.0, 0.0)",
                    m, coissue);
    }
    // Flow control (2.0 shaders).
    if (op == "rep" || op == "loop" || op == "if" || op == "ifc" || op == "else" || op == "endif" || op == "endrep" ||
        op == "endloop" || op == "break" || op == "breakc" || op == "call" || op == "callnz" || op == "label" ||
        op == "ret" || op == "setpc")
      return Flow(op, args);
    Fail("unknown instruction '" + op + "'", "X5008");
  }

  // The sampling coordinates for a stage's kind.
  std::string Coordinates(int stage, const std::string& coord, bool projected) {
    const SamplerKind kind = out_.samplerKinds[stage];
    const std::string c = "(" + coord + ")";
    if (kind == SamplerKind::Flat) return projected ? c + ".xy / " + c + ".w" : c + ".xy";
    return projected ? c + ".xyz / " + c + ".w" : c + ".xyz";
  }
  std::string Coordinate(const Operand& t) { return "gl_TexCoord[" + std::to_string(t.index) + "]"; }

  // Computes the value into a fresh temporary at once but holds back the write. For "mul r0.rgb,
  // r0, t0" followed by "+mov r0.a, r0.b", q1 reads the blue of r0 before the first instruction's
  // write is emitted, as pairing demands. The counter also numbers the loop variables and never
  // repeats.
  void Result(const Operand& d, const std::string& value, const Modifiers& m, bool coissue) {
    const std::string temp = "q" + std::to_string(tempCounter_++);
    code_ += "vec4 " + temp + " = " + value + ";\n";
    const std::string write = Write(d, temp, m);
    if (coissue) {
      pending_ += write;
      FlushPending();
    } else {
      FlushPending();
      pending_ = write;
    }
  }
  void FlushPending() {
    code_ += pending_;
    pending_.clear();
  }

  // The texture instructions of ps_1_1 .. ps_1_3: results go to t registers.
  void TextureOps(const std::string& op, const std::vector<std::string>& args, const Modifiers& m) {
    const uint32_t v = out_.version;
    auto textureReg = [&](size_t i) {
      Operand o = ParseOperand(args[i], i == 0);
      if (o.type != 't') Fail(op + " works on t registers");
      return o;
    };
    auto sample = [&](int stage, const std::string& coords) {
      out_.samplers |= static_cast<uint16_t>(1u << stage);
      return "texture(s" + std::to_string(stage) + ", " + coords + ")";
    };
    // The interpolated coordinate set of a stage, as opposed to the t local of the same number,
    // which holds what an earlier instruction stored.
    auto tc = [&](int n) { return "gl_TexCoord[" + std::to_string(n) + "]"; };
    auto set = [&](int n, const std::string& e) {
      tUsed_ = std::max(tUsed_, n + 1);
      FlushPending();
      code_ += "t" + std::to_string(n) + " = " + e + ";\n";
    };
    (void)m;
    if (op == "tex") {
      Need(args, 1, op);
      Operand d = textureReg(0);
      return set(d.index, sample(d.index, Coordinates(d.index, tc(d.index), false)));
    }
    if (op == "texcoord") {
      Need(args, 1, op);
      Operand d = textureReg(0);
      return set(d.index, "vec4(clamp(" + tc(d.index) + ".xyz, 0.0, 1.0), 1.0)");
    }
    if (op == "texbem" || op == "texbeml") {
      Need(args, 2, op);
      Operand d = textureReg(0), s = textureReg(1);
      // The offsets come from a texture read before this one, so the source number has to be lower
      // than the destination's.
      if (s.index >= d.index) Fail(op + " reads an earlier t register");
      usesBump_ = true;
      const std::string k = "device_bumpenv[" + std::to_string(d.index) + "]", t = "t" + std::to_string(s.index);
      const std::string uv = "vec2(" + tc(d.index) + ".x + " + k + ".x * " + t + ".x + " + k + ".z * " + t + ".y, " +
                             tc(d.index) + ".y + " + k + ".y * " + t + ".x + " + k + ".w * " + t + ".y)";
      std::string e = sample(d.index, uv);
      if (op == "texbeml") {
        const std::string l = "device_bumplum[" + std::to_string(d.index) + "]";
        // Scales the colour by a luminance from the third component: with t.z = 0.5 and l = (1,
        // 0.25) the factor is 0.5 * 1 + 0.25 = 0.75.
        e = "(" + e + ") * clamp(" + t + ".z * " + l + ".x + " + l + ".y, 0.0, 1.0)";
      }
      return set(d.index, e);
    }
    if (op == "texreg2ar" || op == "texreg2gb" || op == "texreg2rgb") {
      NeedVersion(op != "texreg2rgb" || v >= 0x0102, op);
      Need(args, 2, op);
      Operand d = textureReg(0), s = textureReg(1);
      const std::string t = "t" + std::to_string(s.index);
      const std::string uv = op == "texreg2ar" ? "vec2(" + t + ".w, " + t + ".x)"
                             : op == "texreg2gb" ? "vec2(" + t + ".y, " + t + ".z)"
                                                 : Coordinates(d.index, t, false);
      return set(d.index, sample(d.index, uv));
    }
    // Each pad instruction computes one row of a matrix product and keeps it for the instruction
    // that ends the sequence.
    if (op == "texm3x2pad" || op == "texm3x3pad") {
      Need(args, 2, op);
      Operand d = textureReg(0), s = textureReg(1);
      if (matrixRows_ >= 2) Fail("too many " + op + " rows");
      // The name holds the row and the source line, so a second matrix sequence in the same shader
      // does not declare the same variable again.
      code_ += "float m" + std::to_string(matrixRows_) + "_" + std::to_string(line_) + ";\n";
      matrixNames_[matrixRows_] = "m" + std::to_string(matrixRows_) + "_" + std::to_string(line_);
      code_ += matrixNames_[matrixRows_] + " = dot(" + tc(d.index) + ".xyz, t" + std::to_string(s.index) + ".xyz);\n";
      ++matrixRows_;
      return;
    }
    if (op == "texm3x2tex" || op == "texm3x2depth" || op == "texm3x3tex" || op == "texm3x3" ||
        op == "texm3x3spec" || op == "texm3x3vspec") {
      const bool three = op.compare(0, 6, "texm3x3") == 0;
      Need(args, op == "texm3x3spec" ? 3 : 2, op);
      NeedVersion(op != "texm3x2depth" || v >= 0x0103, op);
      NeedVersion(op != "texm3x3" || v >= 0x0102, op);
      // The final instruction supplies the last row itself, so a 3x3 form needs exactly two rows
      // before it and a 3x2 form exactly one.
      if (matrixRows_ != (three ? 2 : 1)) Fail(op + " needs its pad rows before it");
      Operand d = textureReg(0), s = textureReg(1);
      const std::string last = "dot(" + tc(d.index) + ".xyz, t" + std::to_string(s.index) + ".xyz)";
      // Makes room for the next sequence. The stored names stay valid for the lines below.
      matrixRows_ = 0;
      if (op == "texm3x2tex") return set(d.index, sample(d.index, "vec2(" + matrixNames_[0] + ", " + last + ")"));
      if (op == "texm3x2depth") {
        // The lower bound on the divisor prevents a division by zero.
        code_ += "gl_FragDepth = " + matrixNames_[0] + " / max(" + last + ", 1e-30);\n";
        return set(d.index, "vec4(0.0)");
      }
      const std::string n = "vec3(" + matrixNames_[0] + ", " + matrixNames_[1] + ", " + last + ")";
      if (op == "texm3x3") return set(d.index, "vec4(" + n + ", 1.0)");
      if (op == "texm3x3tex") return set(d.index, sample(d.index, Coordinates(d.index, "vec4(" + n + ", 1.0)", false)));
      std::string eye;
      // The eye vector comes from the third operand for texm3x3spec. For texm3x3vspec it is
      // gathered from the w components of the three coordinate sets of the sequence.
      if (op == "texm3x3spec") eye = "(" + Source(ParseOperand(args[2], false)) + ").xyz";
      else
        eye = "vec3(" + tc(d.index - 2) + ".w, " + tc(d.index - 1) + ".w, " + tc(d.index) + ".w)";
      // Reflects the eye vector about the normal. Dividing by dot(n, n) means the normal need not
      // have unit length: n = (0, 0, 2) and eye = (0, 0, 1) give (0, 0, 2) - (0, 0, 1) = (0, 0,
      // 1).
      const std::string r = "(2.0 * " + n + " * dot(" + n + ", " + eye + ") / dot(" + n + ", " + n + ") - " + eye + ")";
      return set(d.index, sample(d.index, Coordinates(d.index, "vec4(" + r + ", 1.0)", false)));
    }
    if (op == "texdp3" || op == "texdp3tex") {
      NeedVersion(v >= 0x0102, op);
      Need(args, 2, op);
      Operand d = textureReg(0), s = textureReg(1);
      const std::string dp = "dot(" + tc(d.index) + ".xyz, t" + std::to_string(s.index) + ".xyz)";
      if (op == "texdp3") return set(d.index, "vec4(" + dp + ")");
      return set(d.index, sample(d.index, "vec2(" + dp + ", 0.0)"));
    }
    Fail("unknown instruction '" + op + "'", "X5008");
  }

  // Emits GLSL blocks and keeps the stack of open ones, so that each end matches its start. It
  // needs a 2.0 vertex shader or a 2.x pixel shader. Subroutine calls and predicates arrive here
  // too and are refused at the end.
  void Flow(const std::string& op, const std::vector<std::string>& args) {
    NeedVersion(out_.version >= 0x0200 && (Vertex() || Is2x()), op);
    if (blocks_.size() > 24 && (op == "rep" || op == "loop" || op == "if" || op == "ifc"))
      Fail("flow control nested too deeply");
    auto compare = [&]() -> std::string {
      static const std::pair<const char*, const char*> kOps[] = {{"gt", ">"}, {"lt", "<"}, {"ge", ">="},
                                                                 {"le", "<="}, {"eq", "=="}, {"ne", "!="}};
      for (const auto& [name, c] : kOps)
        if (compare_ == name) return c;
      Fail("unknown comparison '_" + compare_ + "'");
    };
    if (op == "rep") {
      Need(args, 1, op);
      Operand o = ParseOperand(args[0], false);
      if (o.type != 'i') Fail("rep counts with an i register");
      // Called only for its check that defi has defined the register; the returned text is not
      // needed.
      Register(o);
      const std::string k = "k" + std::to_string(tempCounter_++);
      // The count is limited to 0 to 255, so a negative count runs the body zero times.
      code_ += "for (int " + k + " = 0; " + k + " < clamp(i" + std::to_string(o.index) + ".x, 0, 255); ++" + k + ") {\n";
      blocks_.push_back("rep");
      return;
    }
    if (op == "loop") {
      Need(args, 2, op);
      Operand o = ParseOperand(args[1], false);
      if (o.type != 'i' || LowerToken(Trim(args[0])) != "al") Fail("loop takes aL and an i register");
      Register(o);
      usesLoop_ = true;
      const std::string k = "k" + std::to_string(tempCounter_++), i = "i" + std::to_string(o.index);
      // The register holds count, start and step: with defi i0, 3, 4, 2, 0 the body runs three
      // times with aL at 4, 6 and 8.
      code_ += "aL = " + i + ".y;\nfor (int " + k + " = 0; " + k + " < clamp(" + i + ".x, 0, 255); ++" + k + ", aL += " + i + ".z) {\n";
      blocks_.push_back("loop");
      return;
    }
    if (op == "if") {
      Need(args, 1, op);
      Operand o = ParseOperand(args[0], false);
      if (o.type != 'b') Fail("if tests a b register");
      code_ += "if ((" + Source(o) + ").x != 0.0) {\n";
      blocks_.push_back("if");
      return;
    }
    if (op == "ifc" || op == "breakc") {
      Need(args, 2, op);
      const std::string a = Source(ParseOperand(args[0], false)), b = Source(ParseOperand(args[1], false));
      const std::string test = "(" + a + ").x " + compare() + " (" + b + ").x";
      if (op == "breakc") {
        if (std::find(blocks_.begin(), blocks_.end(), "rep") == blocks_.end() &&
            std::find(blocks_.begin(), blocks_.end(), "loop") == blocks_.end())
          Fail("break outside a loop");
        code_ += "if (" + test + ") break;\n";
        return;
      }
      code_ += "if (" + test + ") {\n";
      // Stored as a plain "if", so the same else and endif handling serves both forms.
      blocks_.push_back("if");
      return;
    }
    if (op == "else") {
      if (blocks_.empty() || blocks_.back() != "if") Fail("else without if");
      // Renaming the entry makes a second else fail, while endif still accepts it.
      blocks_.back() = "else";
      code_ += "} else {\n";
      return;
    }
    if (op == "endif" || op == "endrep" || op == "endloop") {
      // The name after "end" is the entry expected on top of the stack: endrep wants "rep".
      const std::string want = op.substr(3);
      if (blocks_.empty() || (blocks_.back() != want && !(want == "if" && blocks_.back() == "else")))
        Fail(op + " without its start");
      blocks_.pop_back();
      code_ += "}\n";
      return;
    }
    if (op == "break") {
      Need(args, 0, op);
      code_ += "break;\n";
      return;
    }
    Fail("'" + op + "' is not supported", "X5008");
  }

  // Puts the source together in the order GLSL needs: uniforms and inputs, then main with the
  // register locals, the input copies, the translated code and the final output. It can run only
  // after all instructions, since the declarations follow from what they used.
  AssembledShader Finish() {
    std::string head = "#version 130\n";
    if (Vertex()) head += "uniform vec4 vc[" + std::to_string(std::min<uint32_t>(256, options_.vertexConstants)) + "];\n";
    else head += "uniform vec4 pc[" + std::to_string(std::min<uint32_t>(224, options_.pixelConstants)) + "];\n";
    if (usesBump_) head += "uniform vec4 device_bumpenv[8];\nuniform vec4 device_bumplum[8];\n";
    if (Vertex()) {
      // Inputs by declared use; without any declaration v0 is the position,
      // v3 the normal, v6 the colour and v7 the texture coordinates.
      if (out_.inputs.empty()) {
        out_.inputs = {{0, 0, 0}, {3, 0, 3}, {10, 0, 6}, {5, 0, 7}};
      }
      std::set<std::string> declared;
      for (int n = 0; n < 16; ++n) {
        // An input that is declared but not read produces no attribute and no local.
        if (!inputUsed_[n]) continue;
        const InputSemantic* s = nullptr;
        for (const InputSemantic& x : out_.inputs)
          if (x.reg == n) s = &x;
        const char* name = s ? AttributeName(s->usage, s->index) : nullptr;
        if (!name) {
          // An input without a matching declaration or attribute reads as zero.
          body_ += "vec4 V" + std::to_string(n) + " = vec4(0.0);\n";
          continue;
        }
        // Two registers may map to one attribute, which GLSL allows to be declared only once; each
        // still gets its own local copy.
        if (declared.insert(name).second) head += "in vec4 " + std::string(name) + ";\n";
        body_ += "vec4 V" + std::to_string(n) + " = " + name + ";\n";
      }
      // Only inputs the shader reads stay in its reflection.
      std::vector<InputSemantic> used;
      for (const InputSemantic& s : out_.inputs)
        if (inputUsed_[s.reg]) used.push_back(s);
      out_.inputs = used;
    } else {
      for (int s = 0; s < 16; ++s) {
        if (!(out_.samplers & (1u << s))) continue;
        // Without a dcl the sampler kind would rest on the caller's defaults alone. That is
        // accepted for 1.x, which has no such declaration, but not from 2.0 on.
        if (out_.version >= 0x0200 && !(declaredSamplers_ & (1u << s)))
          throw AsmError{line_, "X5009", "s" + std::to_string(s) + " is sampled without dcl"};
        const char* type = out_.samplerKinds[s] == SamplerKind::Cube     ? "samplerCube"
                           : out_.samplerKinds[s] == SamplerKind::Volume ? "sampler3D"
                                                                         : "sampler2D";
        head += std::string("uniform ") + type + " s" + std::to_string(s) + ";\n";
      }
    }
    std::string locals;
    // Registers start at zero, because a GLSL local without an initial value is undefined and a
    // shader may read a component it never wrote.
    for (int i = 0; i < temps_used_; ++i) locals += "vec4 r" + std::to_string(i) + " = vec4(0.0);\n";
    for (int i = 0; i < tUsed_; ++i) locals += "vec4 t" + std::to_string(i) + " = vec4(0.0);\n";
    for (const auto& [n, text] : defined_) locals += "const vec4 d" + std::to_string(n) + " = " + text + ";\n";
    for (const auto& [n, values] : intDefined_)
      locals += "const ivec4 i" + std::to_string(n) + " = ivec4(" + std::to_string(values[0]) + ", " +
                std::to_string(values[1]) + ", " + std::to_string(values[2]) + ", " + std::to_string(values[3]) + ");\n";
    for (const auto& [n, value] : boolDefined_)
      locals += "const bool b" + std::to_string(n) + " = " + (value ? "true" : "false") + ";\n";
    if (usesAddress_) locals += "ivec4 a0 = ivec4(0);\n";
    if (usesLoop_) locals += "int aL = 0;\n";
    if (usesConstantArray_) {
      // Relative reads see the shader's own definitions too.
      const uint32_t n = constants_;
      // The uniforms are copied first and the shader's own definitions then overwrite their
      // entries, so the order matters. With c3 defined, C[3] ends up as d3. The array size equals
      // the bound used by the clamp in Register.
      locals += "vec4 C[" + std::to_string(n) + "];\nfor (int k = 0; k < " + std::to_string(n) + "; ++k) C[k] = " +
                (Vertex() ? "vc" : "pc") + "[k];\n";
      for (const auto& [i, text] : defined_) locals += "C[" + std::to_string(i) + "] = d" + std::to_string(i) + ";\n";
    }
    std::string tail;
    if (!Vertex()) {
      if (out_.version < 0x0200) {
        tail = "gl_FragColor = r0;\n";
      } else if (!writesColour_) {
        throw AsmError{line_, "X5010", "the pixel shader writes no colour (oC0)"};
      } else if (colourOutputs_ == 1) {
        tail = "gl_FragColor = oC0;\n";
      } else {
        // Several render targets: each output to its own.
        for (int i = 0; i < 4; ++i)
          if (colourOutputs_ & (1u << i)) tail += "gl_FragData[" + std::to_string(i) + "] = oC" + std::to_string(i) + ";\n";
      }
      for (int i = 0; i < 4; ++i)
        if (colourOutputs_ & (1u << i)) locals += "vec4 oC" + std::to_string(i) + " = vec4(0.0);\n";
      if (out_.version < 0x0200) temps_used_ = std::max(temps_used_, 1);
      // Pixel shaders 1.x return r0. The loop that declares the temporaries has already run, so r0
      // is added here when the shader never named it; otherwise the closing line would read an
      // undeclared variable.
      if (out_.version < 0x0200 && locals.find("vec4 r0 ") == std::string::npos) locals = "vec4 r0 = vec4(0.0);\n" + locals;
    }
    out_.glsl = head + "void main() {\n" + locals + body_ + code_ + tail + "}\n";
    return std::move(out_);
  }

  const AssembleOptions& options_;
  // Run sets this before each line, and Fail reports it. It also becomes part of the names of the
  // matrix rows.
  int line_;
  AssembledShader out_;
  // These are the limits of the shader version; the counters with "used" in their names hold the
  // highest register seen plus one.
  int temps_ = 0, texcoords_ = 0, inputs_ = 0;
  uint32_t constants_ = 0;
  int temps_used_ = 0, tUsed_ = 0, instructions_ = 0, tempCounter_ = 0, matrixRows_ = 0;
  std::string matrixNames_[2];
  bool inputUsed_[16] = {};
  bool usesAddress_ = false, usesLoop_ = false, usesConstantArray_ = false, usesBump_ = false, writesColour_ = false,
       roundAddress_ = false;
  uint16_t declaredSamplers_ = 0;
  uint32_t colourOutputs_ = 0;
  std::map<int, std::string> defined_;
  std::map<int, std::array<int, 4>> intDefined_;
  std::map<int, bool> boolDefined_;
  // The open flow blocks, innermost last. An entry that remains at the end of the text is reported
  // as a block without its end.
  std::vector<std::string> blocks_;
  std::string compare_;
  // code_ holds the translated instructions, pending_ the register write not yet added to it, and
  // body_ the copies of the vertex inputs that Finish places before the code.
  std::string code_, pending_, body_;
};

}  // namespace

// Reads a six-character version such as vs_2_0 or ps.1.1, in either case, with the same separator
// in both places. The result is the stage and the major number in the high byte: ps_1_4 gives
// 0x0104. Anything else returns nothing.
std::optional<std::pair<ShaderStage, uint32_t>> ParseShaderVersion(const std::string& token) {
  const std::string t = LowerToken(token);
  if (t.size() != 6 || (t[2] != '_' && t[2] != '.') || t[4] != t[2]) return std::nullopt;
  ShaderStage stage;
  if (t.compare(0, 2, "vs") == 0) stage = ShaderStage::Vertex;
  else if (t.compare(0, 2, "ps") == 0) stage = ShaderStage::Pixel;
  else return std::nullopt;
  const char major = t[3], minor = t[5];
  if (major < '1' || major > '3') return std::nullopt;
  uint32_t v = static_cast<uint32_t>(major - '0') << 8;
  // The profiles 2_x, 2_a and 2_b all become 0x0201, so the assembler treats them alike.
  if (minor == 'x' || minor == 'a' || minor == 'b') {
    if (major != '2') return std::nullopt;
    v |= 1;
  } else if (minor >= '0' && minor <= '4') {
    v |= static_cast<uint32_t>(minor - '0');
  } else {
    return std::nullopt;
  }
  // The versions that exist.
  static const uint32_t kVertex[] = {0x0101, 0x0200, 0x0201, 0x0300};
  static const uint32_t kPixel[] = {0x0101, 0x0102, 0x0103, 0x0104, 0x0200, 0x0201, 0x0300};
  bool known = false;
  if (stage == ShaderStage::Vertex) {
    for (uint32_t k : kVertex) known = known || k == v;
  } else {
    for (uint32_t k : kPixel) known = known || k == v;
  }
  if (!known) return std::nullopt;
  return std::make_pair(stage, v);
}

// Returns the translated shader, or nothing on the first error. The error text is written only on
// failure and only when the caller passed a string. firstLine is the line of the file where the
// text begins, so messages for a shader embedded in a larger file carry that file's line numbers.
std::optional<AssembledShader> AssembleShader(const std::string& text, const std::string& file, int firstLine,
                                              const AssembleOptions& options, std::string* error) {
  try {
    Assembler a(options, firstLine);
    return a.Run(text);
  } catch (const AsmError& e) {
    if (error) *error = FormatMessage({file, e.line}, e.code, e.message);
    return std::nullopt;
  }
}

}  // namespace engine::effects
