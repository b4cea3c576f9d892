// The shader table and the script parser.
#include "engine/world/bspmap/shader_script.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "engine/world/bspmap/text_lines.h"
#include "engine/world/zip/zip_archive.h"

namespace engine::world::bspmap {
namespace {

// Builds the table of shaders from script text held in archives. ParseMembers lists and extracts
// an archive's scripts and hands each to ParseShaderScript, whose Parser adds records to the one
// table behind Shaders(). The parser is driven by brace depth: a shader name at 0, surface
// keywords at 1, stage keywords deeper. Since a name already in the table is passed over, the
// order in which archives and scripts are read decides which definition is kept.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool Is(const std::string& a, const char* b) {
  size_t n = std::char_traits<char>::length(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool White(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

class Parser {
 public:
  Parser(const char* text, size_t length, const std::string& archive, const std::string& script)
      : text_(text), length_(length), archive_(archive), script_(script) {}

  void Run() {
    SkipWhite();
    while (pos_ < length_) {
      if (depth_ == 0) {
        if (!ShaderName()) return;
      } else if (depth_ == 1) {
        ShaderKeyword();
      } else {
        Stage();
      }
      SkipWhite();
    }
  }

 private:
  // Gives '\0' past the end, so callers can look ahead without checking the length, and the text
  // needs no terminator.
  char Peek(size_t ahead = 0) const { return pos_ + ahead < length_ ? text_[pos_ + ahead] : '\0'; }

  // White space and "//" comment lines.
  void SkipWhite() {
    for (;;) {
      while (pos_ < length_ && White(text_[pos_])) ++pos_;
      if (Peek() == '/' && Peek(1) == '/') {
        SkipLine();
        continue;
      }
      return;
    }
  }
  void SkipLine() { pos_ = NextLine(text_, length_, pos_); }
  // Spaces and tabs before an argument on the same line.
  void SkipBlanks() {
    while (pos_ < length_ && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  // Up to the next white space or "{"; longer tokens are cut at 255
  // characters and the rest of them passed over.
  std::string Token() {
    std::string token;
    while (pos_ < length_ && !White(text_[pos_]) && text_[pos_] != '{') {
      if (token.size() < kMaxToken) token += text_[pos_];
      ++pos_;
    }
    return token;
  }
  // Does not cross a line end: an argument missing from its line comes back empty and the next
  // line is left untouched.
  std::string Argument() {
    SkipBlanks();
    return Token();
  }
  double Number() {
    SkipBlanks();
    // Takes digits, "-" and "." only: "1e5" gives 1 and leaves "e5" unread, and a missing number
    // gives 0.
    std::string digits;
    while (pos_ < length_ && (std::isdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '-' ||
                              text_[pos_] == '.')) {
      if (digits.size() < kMaxToken) digits += text_[pos_];
      ++pos_;
    }
    double value = std::strtod(digits.c_str(), nullptr);
    return std::isfinite(value) ? value : 0.0;
  }
  // Every brace in a row, with white space between them.
  void TakeBraces() {
    SkipWhite();
    while (Peek() == '{' || Peek() == '}') {
      if (text_[pos_] == '{') ++depth_;
      else if (depth_ > 0) --depth_;
      ++pos_;
      SkipWhite();
    }
  }
  void FinishLine() {
    // The rest of the line goes first, so TakeBraces sees only braces that lead the lines after
    // it.
    SkipLine();
    TakeBraces();
  }

  // False when the text ends while a known shader's block is skipped.
  bool ShaderName() {
    std::string name = Token();
    if (!name.empty() && Shaders().Find(name) < 0) {
      ShaderRecord record;
      record.archivePath = archive_;
      record.scriptName = script_;
      record.name = name;
      current_ = Shaders().Add(std::move(record));
      FinishLine();
      return true;
    }
    // A known name (or a block without one): the first definition wins, this block is passed over.
    FinishLine();
    // Here every brace counts, wherever it stands on its line; depth 0 again means the block is
    // over and the next name can be read.
    while (depth_ > 0) {
      if (pos_ >= length_) return false;
      char c = text_[pos_++];
      if (c == '{') ++depth_;
      else if (c == '}') --depth_;
    }
    return true;
  }

  // Looked up afresh by index, since Add may move the records as the table grows; the pointer is
  // good until the next shader is added.
  ShaderRecord* Current() {
    auto& records = Shaders().Records();
    return current_ >= 0 && current_ < static_cast<int>(records.size()) ? &records[current_] : nullptr;
  }

  void ShaderKeyword() {
    std::string keyword = Token();
    ShaderRecord* shader = Current();
    if (shader && Is(keyword, "surfaceparm")) {
      std::string what = Argument();
      if (Is(what, "sky")) shader->sky = 1;
      else if (Is(what, "nonsolid")) shader->nonsolid = 1;
      else if (Is(what, "playerclip")) shader->playerClip = 1;
    } else if (shader && Is(keyword, "cull")) {
      // A mode not listed, or none at all, leaves the cull mode as it was, counter-clockwise by
      // default.
      std::string mode = Argument();
      if (Is(mode, "front")) shader->cullMode = kCullClockwise;
      else if (Is(mode, "back")) shader->cullMode = kCullCounterClockwise;
      else if (Is(mode, "disable") || Is(mode, "none")) shader->cullMode = kCullNone;
    }
    FinishLine();
  }

  void Stage() {
    ShaderRecord* shader = Current();
    ShaderStage scratch;  // a stage outside any shader is read and dropped
    ShaderStage* stage = &scratch;
    if (shader) {
      // The pointer below holds because no further stage is added before this call returns. An
      // empty pair of braces adds no stage: TakeBraces takes both at once and the depth is back at
      // 1.
      shader->stages.emplace_back();
      stage = &shader->stages.back();
    }
    while (pos_ < length_) {
      StageKeyword(*stage);
      SkipLine();
      SkipWhite();
      // A brace leading a line ends the stage. "}" and "{" in a row are taken together, which
      // leaves the depth at 2, and Run calls Stage again for the next one.
      if (Peek() == '{' || Peek() == '}') {
        TakeBraces();
        return;
      }
    }
  }

  // 0 stands for a word that is no source factor, which works because the Direct3D values start at
  // 1.
  static int32_t SourceFactor(const std::string& w) {
    if (Is(w, "GL_ONE")) return kBlendOne;
    if (Is(w, "GL_ZERO")) return kBlendZero;
    if (Is(w, "GL_DST_COLOR")) return kBlendDestColor;
    if (Is(w, "GL_ONE_MINUS_DST_COLOR")) return kBlendInvDestColor;
    if (Is(w, "GL_SRC_ALPHA")) return kBlendSrcAlpha;
    if (Is(w, "GL_ONE_MINUS_SRC_ALPHA")) return kBlendInvSrcAlpha;
    return 0;
  }
  static int32_t DestinationFactor(const std::string& w) {
    if (Is(w, "GL_ONE")) return kBlendOne;
    if (Is(w, "GL_ZERO")) return kBlendZero;
    if (Is(w, "GL_SRC_COLOR")) return kBlendSrcColor;
    if (Is(w, "GL_ONE_MINUS_SRC_COLOR")) return kBlendInvSrcColor;
    if (Is(w, "GL_SRC_ALPHA")) return kBlendSrcAlpha;
    if (Is(w, "GL_ONE_MINUS_SRC_ALPHA")) return kBlendInvSrcAlpha;
    return 0;
  }

  void StageKeyword(ShaderStage& stage) {
    // Where two lines set the same field the later one wins: "map $lightmap" after "tcgen base"
    // leaves coordinate generation 1.
    std::string keyword = Token();
    if (Is(keyword, "map") || Is(keyword, "clampmap")) {
      stage.mapNames[0] = Argument();
      stage.mapCount = 1;
      if (Is(keyword, "clampmap")) stage.clamp = 1;
      else if (Is(stage.mapNames[0], "$lightmap")) stage.coordinateGeneration = 1;
    } else if (Is(keyword, "animmap")) {
      stage.animationFrequency = static_cast<float>(Number());
      int count = 0;
      // Stops at the line end, where Argument gives an empty name: "animmap 10 a b" leaves
      // frequency 10 and mapCount 2.
      for (;;) {
        std::string name = Argument();
        if (name.empty()) break;
        // Names past the stage's 32 are dropped.
        if (count < kMaxStageMaps) stage.mapNames[count++] = name;
      }
      stage.mapCount = static_cast<int8_t>(count);
    } else if (Is(keyword, "blendfunc")) {
      std::string first = Argument();
      if (Is(first, "add")) {
        stage.sourceBlend = kBlendOne, stage.destinationBlend = kBlendOne;
      } else if (Is(first, "filter")) {
        stage.sourceBlend = kBlendDestColor, stage.destinationBlend = kBlendZero;
      } else if (Is(first, "blend")) {
        stage.sourceBlend = kBlendSrcAlpha, stage.destinationBlend = kBlendInvSrcAlpha;
      } else if (int32_t source = SourceFactor(first)) {
        stage.sourceBlend = source;
        // An unknown second word keeps the destination set so far; an unknown first word changes
        // neither factor.
        if (int32_t destination = DestinationFactor(Argument())) stage.destinationBlend = destination;
      }
      // One and zero simply replace what is behind, so such a stage keeps its depth writing; other
      // blends turn it off. A "depthwrite" line has to follow "blendfunc" to turn it on again.
      if (!(stage.sourceBlend == kBlendOne && stage.destinationBlend == kBlendZero)) stage.depthWrite = 0;
    } else if (Is(keyword, "depthfunc")) {
      std::string f = Argument();
      if (Is(f, "lequal")) stage.depthFunction = kCmpLessEqual;
      else if (Is(f, "equal")) stage.depthFunction = kCmpEqual;
    } else if (Is(keyword, "depthwrite")) {
      stage.depthWrite = 1;
    } else if (Is(keyword, "tcgen")) {
      std::string g = Argument();
      if (Is(g, "base")) stage.coordinateGeneration = 0;
      else if (Is(g, "lightmap")) stage.coordinateGeneration = 1;
      else if (Is(g, "environment")) stage.coordinateGeneration = 2;
    } else if (Is(keyword, "tcmod")) {
      TexCoordModifier m;
      std::string kind = Argument();
      if (Is(kind, "rotate")) {
        m.rotation = static_cast<float>(Number());
      } else if (Is(kind, "scale")) {
        m.scale[0] = static_cast<float>(Number());
        m.scale[1] = static_cast<float>(Number());
      } else if (Is(kind, "scroll")) {
        m.scroll[0] = WrapScroll(Number());
        m.scroll[1] = WrapScroll(Number());
      }
      // Every "tcmod" line adds an entry, in script order; a kind not listed adds one with all
      // fields 0.
      stage.modifiers.push_back(m);
    } else if (Is(keyword, "alphafunc")) {
      std::string f = Argument();
      if (Is(f, "GT0")) stage.alphaTest = 1, stage.alphaReference = 0, stage.alphaFunction = kCmpGreater;
      else if (Is(f, "LT128")) stage.alphaTest = 1, stage.alphaReference = 128, stage.alphaFunction = kCmpLess;
      else if (Is(f, "GE128")) stage.alphaTest = 1, stage.alphaReference = 128, stage.alphaFunction = kCmpGreaterEqual;
    }
  }

  const char* text_;
  size_t length_;
  size_t pos_ = 0;
  int depth_ = 0;
  int current_ = -1;
  // References, not copies: both strings must outlive the parser, which ParseShaderScript ensures
  // by using it within a single statement.
  const std::string& archive_;
  const std::string& script_;
};

// Parses the archive's scripts; with `taken`, only those whose member names
// (without regard to case) are not in it yet, adding them: a script that an
// archive searched before also holds is that archive's to give.
void ParseMembers(const std::string& archivePath, bool byFileName, std::unordered_set<std::string>* taken) {
  zip::ArchiveList scripts;
  if (!zip::ListArchiveMembers(archivePath, ".shader", scripts)) return;
  for (const auto& script : scripts) {
    // The key is the path even when byFileName picks the other name. It is noted before the member
    // is extracted, so a script counts as taken even when reading it then fails.
    if (taken && !taken->insert(Lower(script.path)).second) continue;
    const std::string& name = byFileName ? script.name : script.path;
    std::vector<uint8_t> text;
    if (!zip::ExtractArchiveMember(archivePath, name, text)) continue;
    ParseShaderScript(reinterpret_cast<const char*>(text.data()), text.size(), archivePath, name);
  }
}

}  // namespace

float WrapScroll(double value) {
  if (!std::isfinite(value)) return 0.0f;
  if (value > 100.0) {
    // fmod keeps the sign: 250 gives 50 and, in the branch below, -250 gives -50. Whole hundreds
    // leave 0, which becomes 100 or -100, where repeated steps of 100 would stop.
    double r = std::fmod(value, 100.0);
    value = r == 0.0 ? 100.0 : r;
  } else if (value < -100.0) {
    double r = std::fmod(value, 100.0);
    value = r == 0.0 ? -100.0 : r;
  }
  return static_cast<float>(value);
}

int ShaderTable::Find(const std::string& name) const {
  auto it = index_.find(Lower(name));
  return it == index_.end() ? -1 : it->second;
}

int ShaderTable::Add(ShaderRecord record) {
  std::string key = Lower(record.name);
  if (index_.count(key)) return -1;
  // Set before the push_back, while the size is still the position the new record will get.
  index_[key] = static_cast<int>(records_.size());
  records_.push_back(std::move(record));
  return static_cast<int>(records_.size() - 1);
}

void ShaderTable::Clear() {
  // Both go together: an index entry left behind would point at a record that is gone.
  records_.clear();
  index_.clear();
}

void ShaderTable::ResetTextures() {
  // Records keep their positions, so indices obtained from Find stay valid across a change of map.
  for (auto& shader : records_) {
    shader.texturesLoaded = 0;
    for (auto& stage : shader.stages) stage.textures.fill(-1);
  }
}

ShaderTable& Shaders() {
  static ShaderTable table;
  return table;
}

int ParseShaderScript(const char* text, size_t length, const std::string& archivePath, const std::string& scriptName) {
  // Null or empty text adds nothing and still gives 1.
  if (text && length) Parser(text, length, archivePath, scriptName).Run();
  return 1;
}

void ReloadShaders() {
  Shaders().Clear();
  // The first definition of a name wins: the last archive in name order comes
  // first, and its scripts take the place of those of the same member name in
  // the archives before it (whose shaders it may have removed).
  std::unordered_set<std::string> taken;
  for (const auto& archive : zip::KnownArchivesLastFirst()) ParseMembers(archive.path, true, &taken);
}

// Without a set no script is skipped by its member name, but shaders whose names the table already
// has are still passed over.
void LoadArchiveShaders(const std::string& archivePath) { ParseMembers(archivePath, false, nullptr); }

void LoadKnownArchiveShaders() {
  // Unlike in ReloadShaders the table is not emptied first, so shaders already in it win over
  // those read here.
  std::unordered_set<std::string> taken;
  for (const auto& archive : zip::KnownArchivesLastFirst()) ParseMembers(archive.path, false, &taken);
}

}  // namespace engine::world::bspmap
