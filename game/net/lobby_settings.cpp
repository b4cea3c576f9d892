// The lobby's texts: the host's settings string and its reading on a client,
// a client's nation request, and the cutting of texts from other machines.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "game/data/globals.h"
#include "game/data/tables.h"
#include "game/net/lobby.h"

namespace game::net {

namespace {

namespace gd = game::data;

// Writes the host's settings as one line of fields separated by '*' and reads such a line back.
// BuildLobbyStateText adds the platform ids to the text of BuildSettingsString, and
// ReadHostSettings accepts only that longer form, taking the fields in the order they were
// written. Labels, order and separator must therefore change on both sides together. The views
// handed between the helpers point into the caller's text and are valid only as long as it is.
template <size_t N>
std::string_view SettingText(const char (&text)[N]) {
  return std::string_view(text, strnlen(text, N));
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A whole field of decimal digits that fits 32 bits (no sign).
bool ReadCount(std::string_view s, int32_t& out) {
  s = Trim(s);
  // Ten digits at most keep the sum far inside 64 bits. The check after the loop then refuses
  // values such as 2147483648.
  if (s.empty() || s.size() > 10) return false;
  int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > INT32_MAX) return false;
  out = static_cast<int32_t>(value);
  return true;
}

// The rest of `s` after `label` (spaces before it skipped); false when the label is not there.
bool After(std::string_view s, std::string_view label, std::string_view& rest) {
  // Trimming also removes the space that ends a label, so a field holding just "server: " becomes
  // "server:" and fails to match.
  s = Trim(s);
  if (s.substr(0, label.size()) != label) return false;
  rest = s.substr(label.size());
  return true;
}

}  // namespace

std::string BuildSettingsString(const HostSettings& s) {
  // Both words are padded to six characters because the reader continues at offset 6 in either
  // case.
  std::string text = s.mode == 1 ? "SAVED " : "NEW   ";
  if (s.scenario >= 0 && s.scenario < gd::kScenarioCount) {
    // The scenario name follows the host's language, and the reader compares both. The nation
    // below is written in English whatever the language, since the reader knows only that form.
    const std::string_view name = gd::Language == 1 ? SettingText(gd::ScenarioTable[s.scenario].name)
                                                    : SettingText(gd::ScenarioTable[s.scenario].nameEngl);
    text += name;
  }
  text += " * " + std::to_string(s.maxPlayers) + " players * server: ";
  if (s.hostNation >= 0 && s.hostNation < gd::kMajorCount) {
    text += SettingText(gd::NationTable[s.hostNation].empireNameEngl);
  } else {
    text += "NONE";
  }
  text += " * date: " + std::to_string(s.month) + " / " + std::to_string(s.year);
  text += " * ID: " + std::to_string(s.gameId) + " * saves: " + std::to_string(s.saveCounter);
  return text;
}

std::string BuildLobbyStateText(const HostSettings& s) {
  std::string text = BuildSettingsString(s);
  for (int32_t id : s.platformIds) text += " * " + std::to_string(id);
  return text;
}

std::string SettingsField(std::string_view text, std::string_view separators, size_t* advance) {
  const size_t p = text.find_first_of(separators);
  if (p == std::string_view::npos) {
    if (advance) *advance = text.size();
    return std::string(text);
  }
  // The advance steps over the separator. For "Alpha * 4 players" the field is "Alpha" and the
  // advance is 7, so the next field starts with a space.
  if (advance) *advance = p + 1;
  std::string_view field = text.substr(0, p);
  if (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  return std::string(field);
}

bool ReadHostSettings(std::string_view text, HostSettings& out) {
  HostSettings s;
  if (text.substr(0, 5) == "SAVED") {
    s.mode = 1;
  } else if (text.substr(0, 3) == "NEW") {
    s.mode = 2;
  } else {
    return false;
  }
  if (text.size() <= 6) return false;
  std::string_view rest = text.substr(6);
  // The next field; false when the text ended before it.
  bool ended = false;
  auto next = [&](std::string& field) {
    if (ended) return false;
    size_t advance = 0;
    field = SettingsField(rest, "*", &advance);
    // The advance reaches the end both for a last field and for a field followed by a final '*'.
    // Only the first case ends the text: "5" ends it, while "5*" still has an empty field to come.
    if (advance >= rest.size() && (rest.empty() || rest.back() != '*')) ended = true;
    rest = rest.substr(std::min(advance, rest.size()));
    return true;
  };
  std::string field;
  std::string_view value;

  if (!next(field)) return false;
  const std::string_view name = Trim(field);
  // An empty or unknown scenario name does not refuse the text; it selects scenario 0.
  s.scenario = 0;
  for (int32_t i = 0; i < gd::kScenarioCount; ++i) {
    if (!name.empty() && (name == SettingText(gd::ScenarioTable[i].name) ||
                          name == SettingText(gd::ScenarioTable[i].nameEngl))) {
      s.scenario = i;
      break;
    }
  }

  if (!next(field)) return false;
  std::string_view players = Trim(field);
  const size_t digits = players.find_first_not_of("0123456789");
  if (digits != std::string_view::npos) {
    // "4 players" and a bare "4" both pass, while any other wording after the digits refuses the
    // text.
    if (players.substr(digits) != " players") return false;
    players = players.substr(0, digits);
  }
  if (!ReadCount(players, s.maxPlayers) || s.maxPlayers < 2 || s.maxPlayers > gd::kMajorCount) return false;

  if (!next(field) || !After(field, "server: ", value)) return false;
  if (value == "NONE") {
    // NONE is read as nation 0, whereas a name missing from the major nations refuses the text.
    s.hostNation = 0;
  } else {
    s.hostNation = -1;
    for (int32_t n = 0; n < gd::kMajorCount; ++n) {
      const std::string_view english = SettingText(gd::NationTable[n].empireNameEngl);
      if (!english.empty() && value == english) {
        s.hostNation = n;
        break;
      }
    }
    if (s.hostNation < 0) return false;
  }

  if (!next(field) || !After(field, "date: ", value)) return false;
  const size_t slash = value.find(" / ");
  if (slash == std::string_view::npos) return false;
  if (!ReadCount(value.substr(0, slash), s.month) || s.month < 1 || s.month > 12) return false;
  // The 3 skips " / ": in "5 / 1941" the separator is at 1 and the year starts at 4.
  if (!ReadCount(value.substr(slash + 3), s.year) || s.year < 1 || s.year > 9999) return false;

  if (!next(field) || !After(field, "ID: ", value) || !ReadCount(value, s.gameId)) return false;
  if (!next(field) || !After(field, "saves: ", value) || !ReadCount(value, s.saveCounter)) return false;

  for (int32_t& id : s.platformIds) {
    if (!next(field) || !ReadCount(field, id)) return false;
  }
  // Ten ids and nothing after them.
  if (!ended) return false;
  // The caller's record is written only here, so a refused text leaves it unchanged.
  out = s;
  return true;
}

int32_t ReadNationRequest(std::string_view text) {
  // Only the first character counts, giving 0 to 9 or -1. The result is not compared with the
  // number of nations.
  if (text.empty() || text[0] < '0' || text[0] > '9') return -1;
  return text[0] - '0';
}

std::string CutLobbyText(std::string_view text, size_t limit) {
  std::string out;
  for (char c : text) {
    // The limit counts characters kept, so skipped control characters don't use it up.
    if (out.size() >= limit) break;
    // Where char is signed, bytes from 0x80 up would be negative and be dropped as control
    // characters without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) continue;
    out.push_back(c);
  }
  return out;
}

}  // namespace game::net
