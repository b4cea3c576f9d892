#pragma once
// Module-local: the effect reader's tokens and its preprocessor.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/effects/effect_file.h"

namespace engine::effects::detail {

enum class TokenKind : uint8_t { Ident, Number, String, Punct, Asm, End };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;
  int file = 0;  // index into the preprocessor's file names
  int line = 0;
};

// A reader error carries its place; it becomes the one message of a failed read.
struct ReadError : std::runtime_error {
  SourcePlace place;
  std::string code;
  ReadError(SourcePlace p, std::string c, const std::string& message)
      : std::runtime_error(message), place(std::move(p)), code(std::move(c)) {}
};

// Preprocesses and tokenises a file with its includes. Throws ReadError.
struct Preprocessed {
  std::vector<std::string> files;
  std::vector<Token> tokens;  // ends with an End token
};
Preprocessed Preprocess(const std::string& text, const std::string& name, const IncludeReader& includes);

}  // namespace engine::effects::detail
