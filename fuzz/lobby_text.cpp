// The lobby's texts from other machines, built from arbitrary bytes: the
// host's state message as a client reads it, a client's nation request as
// the host reads it, and the cutting of session texts. A refused state
// message leaves the settings as they were; an accepted one stays inside its
// ranges and reads back the same once written again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/data/globals.h"
#include "game/data/tables.h"
#include "game/net/lobby.h"

namespace {

namespace gd = game::data;
namespace gn = game::net;

bool Same(const gn::HostSettings& a, const gn::HostSettings& b) {
  if (a.mode != b.mode || a.scenario != b.scenario || a.maxPlayers != b.maxPlayers || a.hostNation != b.hostNation ||
      a.month != b.month || a.year != b.year || a.gameId != b.gameId || a.saveCounter != b.saveCounter)
    return false;
  return std::memcmp(a.platformIds, b.platformIds, sizeof a.platformIds) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool setUp = [] {
    const char* names[3][2] = {{"Sturm 1939", "Storm 1939"}, {"Wende 1942", "Turn 1942"}, {"Ende 1944", "End 1944"}};
    for (int s = 0; s < gd::kScenarioCount; ++s) {
      std::strcpy(gd::ScenarioTable[s].name, names[s][0]);
      std::strcpy(gd::ScenarioTable[s].nameEngl, names[s][1]);
    }
    for (int n = 0; n < gd::kNationCount; ++n) {
      std::snprintf(gd::NationTable[n].empireName, sizeof gd::NationTable[n].empireName, "Reich %d", n);
      std::snprintf(gd::NationTable[n].empireNameEngl, sizeof gd::NationTable[n].empireNameEngl, "Empire %d", n);
    }
    return true;
  }();
  (void)setUp;
  const std::string text(reinterpret_cast<const char*>(data), size);

  gn::HostSettings before;
  before.platformIds[4] = 77;
  gn::HostSettings s = before;
  if (!gn::ReadHostSettings(text, s)) {
    if (!Same(s, before)) std::abort();
  } else {
    if (s.mode != 1 && s.mode != 2) std::abort();
    if (s.scenario < 0 || s.scenario >= gd::kScenarioCount) std::abort();
    if (s.maxPlayers < 2 || s.maxPlayers > gd::kMajorCount) std::abort();
    if (s.hostNation < 0 || s.hostNation >= gd::kMajorCount) std::abort();
    if (s.month < 1 || s.month > 12 || s.gameId < 0 || s.saveCounter < 0) std::abort();
    for (int32_t id : s.platformIds) {
      if (id < 0) std::abort();
    }
    // Written again and read back: the same settings.
    gn::HostSettings again;
    for (int lang : {0, 1}) {
      gd::Language = lang;
      if (!gn::ReadHostSettings(gn::BuildLobbyStateText(s), again) || !Same(again, s)) std::abort();
    }
    gd::Language = 0;
  }

  const int32_t nation = gn::ReadNationRequest(text);
  if (nation < -1 || nation > 9) std::abort();

  size_t advance = 0;
  const std::string field = gn::SettingsField(text, "*", &advance);
  if (advance > text.size() || field.size() > text.size()) std::abort();

  const std::string cut = gn::CutLobbyText(text);
  if (cut.size() > gn::kLobbyTextLimit) std::abort();
  for (char c : cut) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
  }
  return 0;
}
