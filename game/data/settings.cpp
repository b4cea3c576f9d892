/*
 * Loads, applies and saves the player's settings as a small binary file, and picks a display mode
 * the screen offers. LoadSettings sets defaults, reads the file over them, derives
 * SideSwitchPause, replaces an unavailable display mode, saves if something was chosen anew, and
 * then switches the screen. Reader and writer share one fixed field order with no tags, so both
 * must change together. Display calls go through a replaceable set of callbacks, and the outcome
 * of a mode choice reaches the rest of the game through GameState.
 */
#include "game/data/settings.h"

#include <cstring>

#include "engine/commands/file.h"
#include "game/data/globals.h"
#include "game/data/tables.h"
#include "platform/data_error.h"
#include "platform/fs.h"

namespace game::data {

GameSettingsRecord GameSettings;
int32_t MapMouseDelay = 0;
int32_t FirstPersonBattles = 1;  // off until the settings say otherwise
int32_t SideSwitchPause = 0;

namespace {

// Each callback in it may be empty, so it is tested before every call.
DisplayAccess display = EngineDisplayAccess();

// Without a callback the list is empty, which ChooseDisplayMode treats as no usable mode.
std::vector<DisplayModeValue> ListModes() { return display.listModes ? display.listModes() : std::vector<DisplayModeValue>{}; }
bool HasMode(const DisplayModeValue& mode) { return display.hasMode && display.hasMode(mode); }

DisplayModeValue StoredMode() {
  return {GameSettings.displayWidth, GameSettings.displayHeight, GameSettings.displayDepth};
}

// Every field but the display mode, which ChooseDisplayMode sets.
void SetDefaults() {
  GameSettings.soundVolume = 90;
  GameSettings.battleSpeed = 12;
  GameSettings.cameraSpeed = 50.0f;
  GameSettings.unitMoveSpeed = 40.0f;
  GameSettings.computerStrength = 50;
  CopyField(GameSettings.playerEmail, kDefaultPlayerEmail);
  CopyField(GameSettings.playerName, "PLAYER");
  Language = 0;
  MapMouseDelay = 100;
  FirstPersonBattles = 1;
}

// Sequential reads over the file's bytes, as the engine's file library reads:
// a long or float takes 4 bytes; a text runs to the first control byte other
// than tab, and a CR takes one more byte with it.
class SettingsCursor {
 public:
  explicit SettingsCursor(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  // pos_ never passes the end of bytes_, so the unsigned subtraction cannot wrap.
  bool HasBytes(size_t n) const { return bytes_.size() - pos_ >= n; }

  // False (and value unchanged) when fewer than 4 bytes remain.
  bool Long(int32_t& value) {
    uint32_t raw;
    if (!Raw(raw)) return false;
    value = static_cast<int32_t>(raw);
    return true;
  }
  bool Float(float& value) {
    uint32_t raw;
    if (!Raw(raw)) return false;
    std::memcpy(&value, &raw, sizeof value);
    return true;
  }
  // False when the file ended before the text began.
  bool Text(std::string& text) {
    if (!HasBytes(1)) return false;
    text.clear();
    while (pos_ < bytes_.size()) {
      uint8_t c = bytes_[pos_++];
      if (c >= 32 || c == 9) {
        text += static_cast<char>(c);
        continue;
      }
      // The byte after a CR is dropped unseen, normally the LF that PutText writes; a lone LF ends
      // the text by itself.
      if (c == 13 && pos_ < bytes_.size()) ++pos_;
      break;
    }
    return true;
  }

 private:
  bool Raw(uint32_t& raw) {
    if (!HasBytes(4)) return false;
    // Low byte first: 20 03 00 00 in hex gives 800. Widening before the shift keeps a high top
    // byte out of a signed int's sign bit.
    raw = static_cast<uint32_t>(bytes_[pos_]) | static_cast<uint32_t>(bytes_[pos_ + 1]) << 8 |
          static_cast<uint32_t>(bytes_[pos_ + 2]) << 16 | static_cast<uint32_t>(bytes_[pos_ + 3]) << 24;
    pos_ += 4;
    return true;
  }

  // Held by reference, so the vector must outlive the cursor.
  const std::vector<uint8_t>& bytes_;
  size_t pos_ = 0;
};

// Reads the file's values over the defaults. A file that ends before
// playerName is cut short: the values it lacks keep their defaults (reported).
void ReadSettings(const std::vector<uint8_t>& bytes, const std::string& path) {
  SettingsCursor in(bytes);
  // SetDefaults leaves the display mode alone, so it is cleared here; a file cut short this early
  // cannot keep an earlier mode.
  GameSettings.displayWidth = GameSettings.displayHeight = GameSettings.displayDepth = 0;
  std::string email, name;
  // The chain stops at the first value that is missing, so fields read before it keep the file's
  // values. The order must match SaveSettings.
  bool complete = in.Long(GameSettings.displayWidth) && in.Long(GameSettings.displayHeight) &&
                  in.Long(GameSettings.displayDepth) && in.Long(GameSettings.soundVolume) &&
                  in.Long(GameSettings.battleSpeed) && in.Float(GameSettings.cameraSpeed) &&
                  in.Float(GameSettings.unitMoveSpeed) && in.Long(GameSettings.computerStrength) &&
                  in.Long(Language) && in.Text(email);
  // Copied before the name is tried, so a file ending between the two texts still supplies the
  // e-mail.
  if (complete) CopyField(GameSettings.playerEmail, email.c_str());
  complete = complete && in.Text(name);
  if (complete) CopyField(GameSettings.playerName, name.c_str());
  if (!complete) {
    platform::ReportDataError(path, 0, "", "settings file ends early; the missing values take their defaults");
    return;
  }
  // Files of older builds end after playerName.
  int32_t value = 0;
  MapMouseDelay = in.Long(value) ? value : 100;
  // A missing value means 1, while a stored value other than 1 means 0.
  FirstPersonBattles = in.Long(value) ? (value == 1 ? 1 : 0) : 1;
  if (MapMouseDelay > 100) MapMouseDelay = 100;
}

void PutLong(std::vector<uint8_t>& out, int32_t value) {
  uint32_t raw = static_cast<uint32_t>(value);
  // Low byte first, as SettingsCursor reads it back, whatever the machine's own byte order.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(raw >> (8 * i)));
}
void PutFloat(std::vector<uint8_t>& out, float value) {
  uint32_t raw;
  std::memcpy(&raw, &value, sizeof raw);
  PutLong(out, static_cast<int32_t>(raw));
}
void PutText(std::vector<uint8_t>& out, const char* text) {
  out.insert(out.end(), text, text + std::strlen(text));
  // The CR and LF end the text for the reader, so an empty text still takes two bytes.
  out.push_back(13);
  out.push_back(10);
}

}  // namespace

void SetDisplayAccess(DisplayAccess access) { display = std::move(access); }

std::string SettingsFilePath() { return std::string(DataFolder) + kSettingsFileName; }

// Leaves chosen untouched when it returns false.
bool ChooseFromModes(const std::vector<DisplayModeValue>& modes, DisplayModeValue& chosen) {
  DisplayModeValue best{800, 600, 16};
  bool found = false;
  for (const DisplayModeValue& mode : modes) {
    // A mode must match or exceed the best so far in all three values, so list order matters:
    // after 1024x768x32, a 1280x720x32 is passed over because it is lower. Equal modes go to the
    // later one.
    if (mode.width >= best.width && mode.height >= best.height && mode.depth >= best.depth && mode.height <= 1080) {
      best = mode;
      found = true;
    }
  }
  // Reached, for example, when every large enough mode is taller than 1080 lines; the first such
  // mode with at least 16 bits is then taken.
  if (!found) {
    for (const DisplayModeValue& mode : modes) {
      if (mode.width >= 800 && mode.height >= 600 && mode.depth > 15) {
        best = mode;
        found = true;
        break;
      }
    }
  }
  if (found) chosen = best;
  return found;
}

void ChooseDisplayMode() {
  DisplayModeValue chosen;
  if (!ChooseFromModes(ListModes(), chosen)) {
    // With no usable mode the game is told to quit and the stored mode stays as it was.
    GameState = kGameStateQuit;
    return;
  }
  GameSettings.displayWidth = chosen.width;
  GameSettings.displayHeight = chosen.height;
  GameSettings.displayDepth = chosen.depth;
}

// Does nothing when the screen already has the stored mode or does not offer it; otherwise it
// switches and sends the game to the title state.
void ApplyDisplaySettings() {
  DisplayModeValue stored = StoredMode();
  DisplayModeValue current = display.currentMode ? display.currentMode() : DisplayModeValue{};
  if (current == stored) return;
  if (!HasMode(stored)) return;
  if (display.switchMode) display.switchMode(stored);
  GameState = kGameStateTitle;
}

bool SaveSettings() {
  std::vector<uint8_t> out;
  const GameSettingsRecord& s = GameSettings;
  PutLong(out, s.displayWidth);
  PutLong(out, s.displayHeight);
  PutLong(out, s.displayDepth);
  PutLong(out, s.soundVolume);
  PutLong(out, s.battleSpeed);
  PutFloat(out, s.cameraSpeed);
  PutFloat(out, s.unitMoveSpeed);
  PutLong(out, s.computerStrength);
  PutLong(out, Language);
  PutText(out, s.playerEmail);
  PutText(out, s.playerName);
  PutLong(out, MapMouseDelay);
  // Stored as strictly 0 or 1, the same rule ReadSettings applies.
  PutLong(out, FirstPersonBattles == 1 ? 1 : 0);
  std::string path = SettingsFilePath();
  if (!platform::fs::ReplaceWriteBytes(path, out)) {
    platform::ReportDataError(path, 0, "", "cannot write the settings file");
    return false;
  }
  return true;
}

// Returns 1 when a settings file was read, even a short one, and 0 when there was none.
int32_t LoadSettings() {
  std::string path = SettingsFilePath();
  std::vector<uint8_t> bytes;
  bool existed = platform::fs::ReadWholeFile(path, bytes);
  bool write = false;
  // Must come before ReadSettings, which overwrites only the values the file holds.
  SetDefaults();
  if (existed) {
    ReadSettings(bytes, path);
  } else {
    ChooseDisplayMode();
    write = true;
  }
  // In 64 bits: a battleSpeed from the file may be far out of range.
  int64_t stepTime = static_cast<int64_t>(GameSettings.battleSpeed) * 8000 / 100;
  // The default battleSpeed of 12 gives 12 * 8000 / 100 = 960; results outside 32 bits are held at
  // the nearest limit.
  SideSwitchPause = stepTime > INT32_MAX ? INT32_MAX : stepTime < INT32_MIN ? INT32_MIN : static_cast<int32_t>(stepTime);
  // Catches a file whose mode this display does not offer, as well as one too short to hold a
  // mode.
  if (!HasMode(StoredMode())) {
    ChooseDisplayMode();
    write = true;
  }
  if (write) SaveSettings();
  ApplyDisplaySettings();
  return existed ? 1 : 0;
}

void CloseAllFiles() {
  constexpr int32_t kLastGameFile = 32;
  // File numbers start at 1; those not open are skipped.
  for (int32_t file = 1; file <= kLastGameFile; ++file)
    if (FileOpen(file)) CloseFile(file);
}

}  // namespace game::data
