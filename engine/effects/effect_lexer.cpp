/*
 * Turns effect source text into one flat token list, resolving includes, conditions and macros on
 * the way. Lex scans a file, buffers its tokens and hands each '#' line to Directive, which may
 * change the macro table, open or close a condition, or call Run again for an included file.
 * Buffered tokens go through Expand, which replaces macros and passes the result to Emit. The
 * expression of an #if takes the same route into a side buffer and is then computed by recursive
 * descent. Errors are thrown as ReadError and end the whole run, so state is not rolled back.
 */
#include "engine/effects/effect_lexer.h"

#include <cctype>
#include <map>
#include <set>

namespace engine::effects::detail {
namespace {

// The cast matters: where char is signed, bytes above 127 are negative, and isalpha and isalnum
// are undefined for such values.
bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Both strings must end together. For "asmx" against "asm" the loop stops at i = 3 with b used up,
// but a.size() is 4, so the result is false.
bool EqualNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return i == a.size() && !b[i];
}

// The flag is separate from params because a macro defined as F() has no parameters and still
// needs its parentheses when used. The body is stored unexpanded, so names in it are resolved by
// the macros known at the point of use.
struct Macro {
  bool function = false;
  std::vector<std::string> params;
  std::vector<Token> body;
};

class Preprocessor {
 public:
  explicit Preprocessor(const IncludeReader& includes) : includes_(includes) {}

  void Run(const std::string& text, const std::string& name, int depth) {
    if (text.size() > kMaxEffectFileSize)
      throw ReadError({name, 1}, "X1000", "the file is larger than 1 MiB");
    if (depth > kMaxIncludeDepth) throw ReadError({name, 1}, "X1504", "#include nested too deeply");
    // active_ holds just the chain of files now being read, so including a file twice in a row
    // works while a file that leads back to itself is refused. Names are compared as plain
    // strings, so the include reader must give the same path for the same file.
    if (active_.count(name)) throw ReadError({name, 1}, "X1504", "the file includes itself");
    active_.insert(name);
    const int file = static_cast<int>(out_.files.size());
    // The name is added before Lex runs because Place looks it up by index for error messages. A
    // file included twice gets two indices.
    out_.files.push_back(name);
    total_ += text.size();
    // A repeated include is counted again, which bounds small files that pull in others many times
    // over.
    if (total_ > 4 * kMaxEffectFileSize) throw ReadError({name, 1}, "X1000", "the included files are too large");
    Lex(text, file, depth);
    active_.erase(name);
  }

  Preprocessed Finish() {
    if (!conditions_.empty())
      throw ReadError(Place(conditions_.back().file, conditions_.back().line), "X1503", "#if without #endif");
    Token end;
    end.kind = TokenKind::End;
    end.file = 0;
    end.line = out_.tokens.empty() ? 1 : out_.tokens.back().line;
    if (!out_.tokens.empty()) end.file = out_.tokens.back().file;
    out_.tokens.push_back(end);
    // Moves the result out, so the object is spent after this call.
    return std::move(out_);
  }

 private:
  // One entry for each open #if group. For "#if 0", "#elif 1", "#else" it starts with active and
  // taken false, #elif sets both to true, and #else then gets active = false because taken is
  // already set. file and line are those of the opening #if.
  struct Condition {
    bool active;     // this branch is taken
    bool taken;      // some branch of the group was taken
    bool parentActive;
    bool sawElse;
    int file, line;
  };

  SourcePlace Place(int file, int line) const { return {out_.files[static_cast<size_t>(file)], line}; }
  // The innermost entry is enough: a branch becomes active only if parentActive was true, so an
  // active entry implies active outer ones.
  bool Active() const { return conditions_.empty() || conditions_.back().active; }

  // Tokenises one file; directives are handled line by line.
  void Lex(const std::string& s, int file, int depth) {
    size_t i = 0;
    int line = 1;
    bool lineStart = true;
    std::vector<Token> lineTokens;  // tokens of the current logical line, expanded at its end
    // Groups opened by the including files lie below this mark, and the file must be back at it
    // when it ends.
    const size_t conditionsAtStart = conditions_.size();
    // Tokens gather across line ends until a directive or the end of the file. The arguments of a
    // macro call may therefore run over several lines, but not across a directive.
    auto flush = [&]() {
      if (!lineTokens.empty()) {
        Expand(lineTokens, 0);
        lineTokens.clear();
      }
    };
    while (i < s.size()) {
      char c = s[i];
      if (c == '\n') {
        ++line;
        ++i;
        lineStart = true;
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        ++i;
        continue;
      }
      if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
        while (i < s.size() && s[i] != '\n') ++i;
        continue;
      }
      if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
        const int startLine = line;
        i += 2;
        while (i + 1 < s.size() && !(s[i] == '*' && s[i + 1] == '/')) {
          if (s[i] == '\n') ++line;
          ++i;
        }
        if (i + 1 >= s.size()) throw ReadError(Place(file, startLine), "X1004", "comment without its end");
        i += 2;
        continue;
      }
      if (c == '#' && lineStart) {
        // Earlier tokens must be expanded before the directive acts, or a following #define or
        // #undef would change text above it and an include's tokens would come out ahead of them.
        flush();
        // The directive runs to the end of the line (a backslash continues it).
        std::string directive;
        const int directiveLine = line;
        ++i;
        while (i < s.size() && s[i] != '\n') {
          if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '\n' || s[i + 1] == '\r')) {
            // Skips three characters for a backslash before CR LF and two otherwise. The space
            // pushed below keeps the words on both sides apart, and directiveLine still names the
            // first line.
            i += s[i + 1] == '\r' && i + 2 < s.size() && s[i + 2] == '\n' ? 3 : 2;
            ++line;
            directive.push_back(' ');
            continue;
          }
          if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            while (i < s.size() && s[i] != '\n') ++i;
            break;
          }
          directive.push_back(s[i++]);
        }
        // i is left on the newline, so the main loop counts it and sets lineStart again.
        Directive(directive, file, directiveLine, depth);
        continue;
      }
      lineStart = false;
      Token t;
      t.file = file;
      t.line = line;
      if (IdentStart(c)) {
        size_t b = i;
        while (i < s.size() && IdentChar(s[i])) ++i;
        t.kind = TokenKind::Ident;
        t.text = s.substr(b, i - b);
        if (EqualNoCase(t.text, "asm")) {
          // The block's text is kept as written for the assembler.
          size_t j = i;
          int l = line;
          while (j < s.size() && std::isspace(static_cast<unsigned char>(s[j]))) {
            if (s[j] == '\n') ++l;
            ++j;
          }
          // Without a brace after optional white space, asm stays an ordinary identifier. The
          // first '}' ends the block, and Expand passes the resulting token on untouched because
          // it is not an identifier.
          if (j < s.size() && s[j] == '{') {
            size_t close = s.find('}', j + 1);
            if (close == std::string::npos) throw ReadError(Place(file, line), "X3000", "asm block without its '}'");
            t.kind = TokenKind::Asm;
            // The token carries the line of its '{'. The loop below moves line over the whole
            // stretch, including newlines between the word and the brace.
            t.line = l;
            t.text = s.substr(j + 1, close - j - 1);
            for (size_t k = i; k < close; ++k)
              if (s[k] == '\n') ++line;
            i = close + 1;
          }
        }
      } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                 (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
        // The number keeps its spelling: for 1.5e-3f the scan takes 1.5, then e, the sign and 3,
        // then the suffix f. A sign in front becomes its own token. Hex has its own branch because
        // e and f are digits there.
        size_t b = i;
        if (c == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
          i += 2;
          while (i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i]))) ++i;
        } else {
          while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
          if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            ++i;
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
          }
        }
        while (i < s.size() && (s[i] == 'f' || s[i] == 'F' || s[i] == 'h' || s[i] == 'H' || s[i] == 'u' ||
                                s[i] == 'U' || s[i] == 'l' || s[i] == 'L'))
          ++i;
        t.kind = TokenKind::Number;
        t.text = s.substr(b, i - b);
      } else if (c == '"') {
        ++i;
        std::string text;
        while (true) {
          if (i >= s.size() || s[i] == '\n') throw ReadError(Place(file, line), "X1005", "string without its end");
          if (s[i] == '"') break;
          if (s[i] == '\\' && i + 1 < s.size()) {
            char e = s[i + 1];
            // After a backslash, n and t become newline and tab and another character stands for
            // itself, so an escaped quote does not end the string.
            text.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
            i += 2;
          } else {
            text.push_back(s[i++]);
          }
          if (text.size() > kMaxStringLength) throw ReadError(Place(file, line), "X1005", "string too long");
        }
        ++i;
        t.kind = TokenKind::String;
        t.text = std::move(text);
      } else {
        static const char* kTwo[] = {"==", "!=", "<=", ">=", "&&", "||", "++", "--", "+=", "-=", "*=", "/=",
                                     "::", "<<", ">>", "%=", "&=", "|=", "^=", "->"};
        t.kind = TokenKind::Punct;
        // Starts with one character and grows to two if the pair is listed, so "<<=" gives "<<"
        // and then "=".
        t.text = std::string(1, c);
        if (i + 1 < s.size())
          for (const char* two : kTwo)
            if (two[0] == c && two[1] == s[i + 1]) t.text = two;
        i += t.text.size();
      }
      // Skipped branches are still scanned so that their directives and line numbers are followed;
      // just their tokens are dropped.
      if (Active()) lineTokens.push_back(std::move(t));
      // Limits the buffer before expansion; Emit applies the same limit to what comes out.
      if (lineTokens.size() > kMaxTokens) throw ReadError(Place(file, line), "X1000", "too many tokens");
    }
    flush();
    if (conditions_.size() != conditionsAtStart)
      throw ReadError(Place(conditions_.back().file, conditions_.back().line), "X1503", "#if without #endif");
  }

  // Splits a directive line into tokens with the ordinary lexer rules.
  std::vector<Token> DirectiveTokens(const std::string& text, int file, int line) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < text.size()) {
      char c = text[i];
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++i;
        continue;
      }
      if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
        size_t end = text.find("*/", i + 2);
        i = end == std::string::npos ? text.size() : end + 2;
        continue;
      }
      // Each token gets the line on which the directive began, even if backslashes continued it
      // further down.
      Token t;
      t.file = file;
      t.line = line;
      if (IdentStart(c)) {
        size_t b = i;
        while (i < text.size() && IdentChar(text[i])) ++i;
        t.kind = TokenKind::Ident;
        t.text = text.substr(b, i - b);
      } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
        // Letters are taken along, so 0x1F or 10u is one token; Unary judges later whether it is a
        // valid number.
        size_t b = i;
        while (i < text.size() && (IdentChar(text[i]) || text[i] == '.')) ++i;
        t.kind = TokenKind::Number;
        t.text = text.substr(b, i - b);
      } else if (c == '"' || c == '<') {
        const char close = c == '"' ? '"' : '>';
        size_t end = text.find(close, i + 1);
        if (end == std::string::npos) {
          t.kind = TokenKind::Punct;
          t.text = std::string(1, c);
          ++i;
        } else {
          t.kind = c == '"' ? TokenKind::String : TokenKind::Punct;
          t.text = c == '"' ? text.substr(i + 1, end - i - 1) : text.substr(i, end - i + 1);
          if (c == '<') {
            // "<name>" only as an include name; elsewhere '<' is an operator.
            t.text = "<";
            ++i;
            tokens.push_back(t);
            continue;
          }
          i = end + 1;
        }
      } else {
        static const char* kTwo[] = {"==", "!=", "<=", ">=", "&&", "||", "##"};
        t.kind = TokenKind::Punct;
        t.text = std::string(1, c);
        if (i + 1 < text.size())
          for (const char* two : kTwo)
            if (two[0] == c && two[1] == text[i + 1]) t.text = two;
        i += t.text.size();
      }
      tokens.push_back(std::move(t));
    }
    return tokens;
  }

  void Directive(const std::string& text, int file, int line, int depth) {
    size_t b = 0;
    while (b < text.size() && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    size_t e = b;
    while (e < text.size() && IdentChar(text[e])) ++e;
    const std::string word = text.substr(b, e - b);
    const std::string rest = text.substr(e);
    const SourcePlace place = Place(file, line);
    if (word == "if" || word == "ifdef" || word == "ifndef") {
      if (conditions_.size() >= static_cast<size_t>(kMaxNesting)) throw ReadError(place, "X1503", "#if nested too deeply");
      bool value = false;
      // In skipped text the expression is not evaluated, but an entry is pushed all the same so
      // that the matching #endif has something to close.
      if (Active()) {
        if (word == "if") {
          value = Evaluate(rest, file, line) != 0;
        } else {
          auto tokens = DirectiveTokens(rest, file, line);
          if (tokens.empty() || tokens[0].kind != TokenKind::Ident)
            throw ReadError(place, "X1507", "#" + word + " without a name");
          // For #ifndef the right side is false, so a defined name gives true == false, which is
          // false, and an unknown one gives true.
          value = (macros_.count(tokens[0].text) != 0) == (word == "ifdef");
        }
      }
      // Inside a skipped region parentActive is false, which keeps the #elif and #else branches of
      // this group off as well.
      conditions_.push_back({Active() && value, Active() && value, Active(), false, file, line});
      return;
    }
    if (word == "elif" || word == "else" || word == "endif") {
      // The file check stops an included file from continuing or closing a group that its includer
      // opened.
      if (conditions_.empty() || conditions_.back().file != file)
        throw ReadError(place, "X1503", "#" + word + " without #if");
      Condition& c = conditions_.back();
      if (word == "endif") {
        conditions_.pop_back();
        return;
      }
      if (c.sawElse) throw ReadError(place, "X1503", "#" + word + " after #else");
      if (word == "else") {
        c.sawElse = true;
        c.active = c.parentActive && !c.taken;
        c.taken = c.taken || c.active;
        return;
      }
      // Evaluate is reached only if the outer text is active and no earlier branch was used, so
      // errors in an expression that no longer matters are not raised.
      const bool value = c.parentActive && !c.taken && Evaluate(rest, file, line) != 0;
      c.active = value;
      c.taken = c.taken || value;
      return;
    }
    // Conditions are handled above because they must be followed even in skipped text. Everything
    // below, including #error and unknown directives, has no effect there.
    if (!Active()) return;
    if (word == "include") {
      auto tokens = DirectiveTokens(rest, file, line);
      std::string name;
      if (!tokens.empty() && tokens[0].kind == TokenKind::String) {
        name = tokens[0].text;
      } else {
        // The angle form is cut from the raw text, since DirectiveTokens yields no single token
        // for it.
        size_t open = rest.find('<'), close = rest.find('>');
        if (open == std::string::npos || close == std::string::npos || close < open)
          throw ReadError(place, "X1507", "#include needs a file name");
        name = rest.substr(open + 1, close - open - 1);
      }
      std::string path, content;
      // The reader receives the including file's name with the requested one and fills path and
      // content. path then becomes the name for the cycle check and for error messages.
      if (!includes_ || !includes_(out_.files[static_cast<size_t>(file)], name, path, content))
        throw ReadError(place, "X1507", "failed to open source file: '" + name + "'");
      Run(content, path, depth + 1);
      return;
    }
    if (word == "define") {
      auto tokens = DirectiveTokens(rest, file, line);
      if (tokens.empty() || tokens[0].kind != TokenKind::Ident) throw ReadError(place, "X1507", "#define without a name");
      Macro m;
      size_t body = 1;
      // A function-like macro has '(' right after its name.
      const size_t nameEnd = rest.find(tokens[0].text) + tokens[0].text.size();
      // The character straight after the name decides: "#define F(x) x" takes a parameter, while
      // "#define F (x)" is a plain macro whose body is "(x)".
      if (tokens.size() > 1 && tokens[1].text == "(" && nameEnd < rest.size() && rest[nameEnd] == '(') {
        m.function = true;
        body = 2;
        while (body < tokens.size() && tokens[body].text != ")") {
          if (tokens[body].kind == TokenKind::Ident) m.params.push_back(tokens[body].text);
          else if (tokens[body].text != ",") throw ReadError(place, "X1507", "bad macro parameter list");
          ++body;
        }
        if (body >= tokens.size()) throw ReadError(place, "X1507", "macro parameter list without ')'");
        ++body;
      }
      // body now points past the name or past the ')'. An empty range is fine and makes a macro
      // that expands to nothing.
      m.body.assign(tokens.begin() + static_cast<long>(body), tokens.end());
      if (macros_.size() >= kMaxParameters) throw ReadError(place, "X1507", "too many macros");
      macros_[tokens[0].text] = std::move(m);
      return;
    }
    if (word == "undef") {
      auto tokens = DirectiveTokens(rest, file, line);
      if (!tokens.empty()) macros_.erase(tokens[0].text);
      return;
    }
    if (word == "error") throw ReadError(place, "X1501", "#error" + rest);
    if (word == "pragma" || word == "line" || word.empty()) return;
    throw ReadError(place, "X1507", "unknown directive #" + word);
  }

  // Integer expressions of "#if": numbers, defined(), macros, ! - ~, the
  // arithmetic, comparison and logical operators, parentheses.
  long long Evaluate(const std::string& text, int file, int line) {
    // Works in three steps. defined is settled on the raw tokens, because expansion would replace
    // the very name being asked about; then macros are expanded; then the parser must consume the
    // whole list.
    std::vector<Token> raw = DirectiveTokens(text, file, line), tokens;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i].text == "defined") {
        size_t j = i + 1;
        bool paren = j < raw.size() && raw[j].text == "(";
        if (paren) ++j;
        if (j >= raw.size() || raw[j].kind != TokenKind::Ident) throw ReadError(Place(file, line), "X1507", "defined() needs a name");
        Token t = raw[j];
        t.kind = TokenKind::Number;
        t.text = macros_.count(raw[j].text) ? "1" : "0";
        tokens.push_back(t);
        i = paren ? j + 1 : j;
        continue;
      }
      tokens.push_back(raw[i]);
    }
    std::vector<Token> expanded;
    // Emit is the only outlet of Expand, so collect_ turns it towards pending_. The first swap
    // sets the old content aside; the second fetches the result and restores that content.
    std::swap(expanded, pending_);
    pending_.clear();
    collect_ = true;
    Expand(tokens, 0);
    collect_ = false;
    std::swap(expanded, pending_);
    size_t pos = 0;
    const SourcePlace place = Place(file, line);
    long long v = Ternary(expanded, pos, place, 0);
    // Leftover tokens are an error: for "1 2" the parser stops at pos 1 of 2.
    if (pos != expanded.size()) throw ReadError(place, "X1507", "bad #if expression");
    return v;
  }

  long long Ternary(const std::vector<Token>& t, size_t& p, const SourcePlace& at, int depth) {
    long long c = Binary(t, p, at, 0, depth);
    if (p < t.size() && t[p].text == "?") {
      ++p;
      // Both branches are parsed whatever c is, since p must move past them.
      long long a = Ternary(t, p, at, depth + 1);
      if (p >= t.size() || t[p].text != ":") throw ReadError(at, "X1507", "bad #if expression");
      ++p;
      long long b = Ternary(t, p, at, depth + 1);
      return c ? a : b;
    }
    return c;
  }

  // A result of 0 means the token is no binary operator. That ends the loop in Binary at ")", "?"
  // or ":", which its callers then handle.
  static int Precedence(const std::string& op) {
    if (op == "||") return 1;
    if (op == "&&") return 2;
    if (op == "|") return 3;
    if (op == "^") return 4;
    if (op == "&") return 5;
    if (op == "==" || op == "!=") return 6;
    if (op == "<" || op == ">" || op == "<=" || op == ">=") return 7;
    if (op == "+" || op == "-") return 8;
    if (op == "*" || op == "/" || op == "%") return 9;
    return 0;
  }

  long long Binary(const std::vector<Token>& t, size_t& p, const SourcePlace& at, int minPrec, int depth) {
    long long left = Unary(t, p, at, depth);
    while (p < t.size() && t[p].kind == TokenKind::Punct) {
      const std::string op = t[p].text;
      const int prec = Precedence(op);
      // Stopping at equal precedence groups to the left: in 10 - 4 - 3 the right side of the first
      // minus reads just 4, giving 6 and then 3. In 1 + 2 * 3 the right side goes on, because 9 is
      // above 8, and gives 7.
      if (prec == 0 || prec <= minPrec) break;
      ++p;
      long long right = Binary(t, p, at, prec, depth + 1);
      // Logical and comparison operators yield 0 or 1. Sums, differences and products are computed
      // as unsigned so that overflow wraps; signed overflow would be undefined.
      if (op == "||") left = left || right;
      else if (op == "&&") left = left && right;
      else if (op == "|") left |= right;
      else if (op == "^") left ^= right;
      else if (op == "&") left &= right;
      else if (op == "==") left = left == right;
      else if (op == "!=") left = left != right;
      else if (op == "<") left = left < right;
      else if (op == ">") left = left > right;
      else if (op == "<=") left = left <= right;
      else if (op == ">=") left = left >= right;
      else if (op == "+") left = static_cast<long long>(static_cast<unsigned long long>(left) + static_cast<unsigned long long>(right));
      else if (op == "-") left = static_cast<long long>(static_cast<unsigned long long>(left) - static_cast<unsigned long long>(right));
      else if (op == "*") left = static_cast<long long>(static_cast<unsigned long long>(left) * static_cast<unsigned long long>(right));
      else {
        // INT64_MIN / -1 does not fit in a long long, so it is refused together with a zero
        // divisor.
        if (right == 0 || (left == INT64_MIN && right == -1)) throw ReadError(at, "X1507", "division by zero in #if");
        left = op == "/" ? left / right : left % right;
      }
    }
    return left;
  }

  long long Unary(const std::vector<Token>& t, size_t& p, const SourcePlace& at, int depth) {
    // Ternary and Binary both begin by descending to this function, so one check here bounds the
    // recursion of all three.
    if (depth > kMaxNesting) throw ReadError(at, "X1507", "#if expression nested too deeply");
    if (p >= t.size()) throw ReadError(at, "X1507", "bad #if expression");
    const Token& k = t[p++];
    if (k.text == "!") return !Unary(t, p, at, depth + 1);
    if (k.text == "-") return static_cast<long long>(0ull - static_cast<unsigned long long>(Unary(t, p, at, depth + 1)));
    if (k.text == "+") return Unary(t, p, at, depth + 1);
    if (k.text == "~") return ~Unary(t, p, at, depth + 1);
    if (k.text == "(") {
      long long v = Ternary(t, p, at, depth + 1);
      if (p >= t.size() || t[p].text != ")") throw ReadError(at, "X1507", "bad #if expression");
      ++p;
      return v;
    }
    if (k.kind == TokenKind::Number) {
      try {
        // Base 0 reads 0x10 as 16 and 010 as 8, and stoull stops at a suffix, so 10u gives 10.
        // Text without leading digits or a value too large throws and becomes the error below.
        return static_cast<long long>(std::stoull(k.text, nullptr, 0));
      } catch (...) {
        throw ReadError(at, "X1507", "bad number in #if");
      }
    }
    if (k.kind == TokenKind::Ident) return 0;  // an undefined name counts as 0
    throw ReadError(at, "X1507", "bad #if expression");
  }

  // Macro expansion of a run of tokens into the output.
  void Expand(const std::vector<Token>& in, int depth) {
    // in[0] exists here: the outer calls pass depth 0, and the recursive call is made only with a
    // non-empty body.
    if (depth > kMaxNesting) throw ReadError(Place(in[0].file, in[0].line), "X1507", "macros nested too deeply");
    for (size_t i = 0; i < in.size(); ++i) {
      const Token& t = in[i];
      auto m = t.kind == TokenKind::Ident ? macros_.find(t.text) : macros_.end();
      // A name whose body is being expanded is passed through as it stands. With "#define A A +
      // 1", A becomes A + 1 and stops there instead of recursing.
      if (m == macros_.end() || expanding_.count(t.text)) {
        Emit(t);
        continue;
      }
      const Macro macro = m->second;  // a copy: the body outlives redefinitions
      std::vector<Token> body;
      if (macro.function) {
        // A function-like macro's name without a following parenthesis is ordinary text.
        if (i + 1 >= in.size() || in[i + 1].text != "(") {
          Emit(t);
          continue;
        }
        std::vector<std::vector<Token>> args(1);
        size_t j = i + 2;
        // level counts parentheses opened inside the arguments. In M(f(a, b), c) the first comma
        // is met at level 1 and stays in the first argument, the second at level 0 and starts a
        // new one.
        int level = 0;
        for (; j < in.size(); ++j) {
          const std::string& x = in[j].text;
          if (in[j].kind == TokenKind::Punct && x == ")" && level == 0) break;
          if (in[j].kind == TokenKind::Punct && x == "," && level == 0) {
            args.emplace_back();
            continue;
          }
          if (in[j].kind == TokenKind::Punct && x == "(") ++level;
          if (in[j].kind == TokenKind::Punct && x == ")") --level;
          args.back().push_back(in[j]);
        }
        if (j >= in.size())
          throw ReadError(Place(t.file, t.line), "X1507", "macro '" + t.text + "' without ')' on its line");
        // F() is first seen as one empty argument. It counts as none if the macro has no
        // parameters, but as one empty argument if it has one.
        if (args.size() == 1 && args[0].empty() && macro.params.empty()) args.clear();
        if (args.size() != macro.params.size())
          throw ReadError(Place(t.file, t.line), "X1507", "macro '" + t.text + "' takes " +
                                                             std::to_string(macro.params.size()) + " arguments");
        for (const Token& b : macro.body) {
          // k ends as the index of the matching parameter, or as params.size() if the token is not
          // one.
          size_t k = 0;
          while (k < macro.params.size() && (b.kind != TokenKind::Ident || macro.params[k] != b.text)) ++k;
          if (k < macro.params.size()) {
            for (Token a : args[k]) {
              a.file = t.file;
              a.line = t.line;
              body.push_back(a);
            }
          } else {
            body.push_back(b);
          }
        }
        // Continues from the ')', which the loop's own step then passes.
        i = j;
      } else {
        body = macro.body;
      }
      // Errors should point to where the macro is used, not defined. In nested macros t already
      // carries the outermost place, so that one is handed down.
      for (Token& b : body) {
        b.file = t.file;
        b.line = t.line;
      }
      if (body.empty()) continue;
      // The name is blocked only while its body is scanned, so a later use on the same line
      // expands again.
      expanding_.insert(t.text);
      Expand(body, depth + 1);
      expanding_.erase(t.text);
    }
  }

  void Emit(const Token& t) {
    std::vector<Token>& out = collect_ ? pending_ : out_.tokens;
    if (out.size() >= kMaxTokens) throw ReadError(Place(t.file, t.line), "X1000", "too many tokens");
    out.push_back(t);
  }

  const IncludeReader& includes_;
  Preprocessed out_;
  std::set<std::string> active_;
  // Shared by the whole include tree, so definitions made in an included file stay in force after
  // it.
  std::map<std::string, Macro> macros_;
  std::set<std::string> expanding_;
  std::vector<Condition> conditions_;
  std::vector<Token> pending_;
  bool collect_ = false;
  size_t total_ = 0;
};

}  // namespace

Preprocessed Preprocess(const std::string& text, const std::string& name, const IncludeReader& includes) {
  Preprocessor p(includes);
  p.Run(text, name, 0);
  return p.Finish();
}

}  // namespace engine::effects::detail
