#include "game/flow/order_hooks.h"

#include <cmath>
#include <limits>
#include <utility>

#include "engine/commands/image.h"
#include "engine/commands/object3d.h"
#include "engine/commands/sound.h"
#include "engine/commands/sprite.h"
#include "engine/commands/text.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/data/text_fit.h"
#include "game/flow/entries.h"

namespace game::flow {
namespace {
OrderHooks hooksInUse;

void StoreOrigin() {
  data::SharedScratch.words[0] = kDialogOriginX;
  data::SharedScratch.words[1] = kDialogOriginY;
}
}  // namespace

void SetOrderHooks(OrderHooks hooks) { hooksInUse = std::move(hooks); }
const OrderHooks& OrderHooksInUse() { return hooksInUse; }

OrderHooks OrderCommandHooks() {
  OrderHooks h;
  h.playSound = [](int32_t sound) { PlaySound(sound); };
  h.positionObject = [](int32_t object, float x, float y, float z) { PositionObject(object, x, y, z); };
  h.hideObject = [](int32_t object) { HideObject(object); };
  h.imageExists = [](int32_t image) { return ImageExists(image) != 0; };
  h.loadImage = [](const char* file, int32_t image) { LoadImage(file, image); };
  h.setColourKey = [](int32_t r, int32_t g, int32_t b) { SetImageColorKey(r, g, b); };
  h.pasteImage = [](int32_t image, int32_t x, int32_t y) { PasteImage(image, x, y, 1); };
  h.drawText = [](int32_t x, int32_t y, const char* text) { DrawTextAt(x, y, text); };
  h.drawCentredText = [](int32_t x, int32_t y, const char* text) { DrawCenteredText(x, y, text); };
  h.textWidth = [](const char* text) { return TextWidth(text); };
  h.spriteExists = [](int32_t sprite) { return SpriteExists(sprite) != 0; };
  h.spriteSize = [](int32_t sprite, int32_t& w, int32_t& hgt) {
    w = SpriteWidth(sprite);
    hgt = SpriteHeight(sprite);
  };
  h.tintSprite = [](int32_t sprite, int32_t r, int32_t g, int32_t b) { SetSpriteDiffuse(sprite, r, g, b); };
  return h;
}

void GetDiplomacyDialogOrigin() { StoreOrigin(); }
void GetProductionDialogOrigin() { StoreOrigin(); }
void GetResearchDialogOrigin() { StoreOrigin(); }

void PlayOrderSound(int32_t sound) {
  if (hooksInUse.playSound) hooksInUse.playSound(sound);
}

void PasteInOrderWindow(int32_t image, int32_t x, int32_t y) {
  if (hooksInUse.pasteImage) hooksInUse.pasteImage(image, kDialogOriginX + x, kDialogOriginY + y);
}
void OrderWindowText(int32_t x, int32_t y, const std::string& text) {
  if (hooksInUse.drawText) hooksInUse.drawText(kDialogOriginX + x, kDialogOriginY + y, text.c_str());
}
void OrderWindowCentredText(int32_t x, int32_t y, const std::string& text) {
  if (hooksInUse.drawCentredText) hooksInUse.drawCentredText(kDialogOriginX + x, kDialogOriginY + y, text.c_str());
}
bool InsideOrderBox(int32_t x, int32_t y, int32_t x1, int32_t x2, int32_t y1, int32_t y2) {
  return x >= x1 && x <= x2 && y >= y1 && y <= y2;
}

void PasteOrderWindow(int32_t image) {
  if (hooksInUse.pasteImage) hooksInUse.pasteImage(image, kDialogOriginX, kDialogOriginY);
  if (hooksInUse.coverScreen) hooksInUse.coverScreen(image, kDialogOriginX, kDialogOriginY);
}

const char* ByLanguage(const char* english, const char* german) { return data::Language == 1 ? german : english; }

int32_t OrderTextWidth(const std::string& text) {
  return hooksInUse.textWidth ? hooksInUse.textWidth(text.c_str()) : 0;
}

std::string FitOrderText(const std::string& text, int32_t width) {
  return data::ShortenText(text, width, OrderTextWidth);
}

void ShowOrderRefusal(const char* english, const char* german) {
  if (Map().showInfoBox) Map().showInfoBox('2', kSoundRefused, ByLanguage(english, german), "OK", "");
}

void RebuildTitleLine() {
  if (Map().buildPhaseTitleText) Map().buildPhaseTitleText();
}

void LookAtObjectFromAbove(int32_t object) {
  if (object <= 0 || !Map().viewPositionFromAbove) return;
  if (Engine().objectExists && !Engine().objectExists(object)) return;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  if (Engine().objectPosition) Engine().objectPosition(object, x, y, z);
  Map().viewPositionFromAbove(data::MapCameraId, x, y, z, 500.0f, 500.0f);
}

int32_t TruncSaturated(double x) {
  if (std::isnan(x)) return 0;
  if (x >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (x <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(x);
}

int32_t RoundHalfUp(double x) { return TruncSaturated(std::floor(x + 0.5)); }

ProvinceCityWalk WalkProvinceCities(int32_t nation, int32_t p, int32_t object,
                                    const std::function<bool(int32_t city)>& fits) {
  ProvinceCityWalk walk;
  if (p < 0 || p >= data::kProvinceCount) return walk;
  for (int i = 0; i < data::kCitiesPerProvince; ++i) {
    const int32_t c = data::ProvinceCityTable[p][i];
    if (c < 0 || c >= data::kCityCount) continue;
    if (data::CityTable[c].badgeObject == object || data::CityTable[c].control != nation) {
      walk.stopped = true;
      return walk;
    }
    ++walk.ownCitiesReached;
    if (data::CityBuildingTable[c].buildingObject == object && fits(c)) {
      walk.city = c;
      return walk;
    }
  }
  return walk;
}

}  // namespace game::flow
