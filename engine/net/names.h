#pragma once
// Player names as the eye reads them in a list of players, so that nobody can
// take a name that looks like another's.
#include <string>

namespace engine::net {

// The letters and digits of a name as they read: spaces, punctuation, marks
// and invisible characters left out, case and accents folded (é, è and ê read
// as e, ß as ss), and the letters that look alike in a list as one (i, l, 1
// and |; o and 0; the Greek and Cyrillic capitals and small letters that are
// drawn as Latin ones). A name is taken as UTF-8 when it is valid UTF-8 with
// a character beyond ASCII, and as Windows-1252 too, since the game's own
// texts are.
bool NamesLookAlike(const std::string& a, const std::string& b);

}  // namespace engine::net
