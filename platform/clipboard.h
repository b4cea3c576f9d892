#pragma once
#include <optional>
#include <string>

// The system clipboard's plain text, converted between the game's
// Windows-1252 text and the clipboard's UTF-8.
namespace platform::clipboard {

// False when the clipboard could not take the text.
bool WriteText(const std::string& cp1252Text);
// Nothing when the clipboard holds no text or cannot be reached.
std::optional<std::string> ReadText();

}  // namespace platform::clipboard
