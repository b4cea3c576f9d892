#pragma once
#include <cstdint>
#include <functional>
#include <string>

// What the player's order rules and order windows (offensives, diplomacy,
// transfers, production, research) need of the engine beyond the flow's
// entry records: the target marker, the 2D drawing of the order windows,
// the interface sounds and the map's input switch. app/ installs
// OrderCommandHooks(); tests install recording doubles. An empty member
// does nothing (or gives the neutral result its comment names).
namespace game::flow {

struct OrderHooks {
  std::function<void(int32_t sound)> playSound;
  std::function<void(int32_t object, float x, float y, float z)> positionObject;
  std::function<void(int32_t object)> hideObject;
  // The 2D drawing of the order windows.
  std::function<bool(int32_t image)> imageExists;  // empty: false
  std::function<void(const char* file, int32_t image)> loadImage;
  std::function<void(int32_t red, int32_t green, int32_t blue)> setColourKey;
  std::function<void(int32_t image, int32_t x, int32_t y)> pasteImage;  // transparent
  std::function<void(int32_t x, int32_t y, const char* text)> drawText;
  std::function<void(int32_t x, int32_t y, const char* text)> drawCentredText;
  // A text's width in pixels as drawText draws it; empty: 0 (every text fits).
  std::function<int32_t(const char* text)> textWidth;
  std::function<bool(int32_t sprite)> spriteExists;  // empty: false
  std::function<void(int32_t sprite, int32_t& width, int32_t& height)> spriteSize;  // empty: 0 x 0
  std::function<void(int32_t sprite, int32_t red, int32_t green, int32_t blue)> tintSprite;
  // The window's picture, pasted at (x, y), covers what the map's 2D layer
  // shows as sprites there (drawn after every pasted picture) for this frame.
  std::function<void(int32_t image, int32_t x, int32_t y)> coverScreen;
  // The terrain slot of a map part (0 the world map, 1-3 the battlefield); empty: 0.
  std::function<int32_t(int32_t part)> mapAreaTerrain;
  // The map takes mouse and key input (true) or not (an order window is open).
  std::function<void(bool on)> setMapInput;
};

void SetOrderHooks(OrderHooks hooks);
const OrderHooks& OrderHooksInUse();
// The hooks as the engine's commands fill them (all but mapAreaTerrain and setMapInput).
OrderHooks OrderCommandHooks();

// Sounds of the order windows: an accepted click and a refusal.
constexpr int32_t kSoundAccepted = 10;
constexpr int32_t kSoundRefused = 11;
// Images of the order windows.
constexpr int32_t kImageCancelButton = 16;
constexpr int32_t kImageFinishButton = 17;
constexpr int32_t kImageLevelButton = 19;
constexpr int32_t kImageOvalButton = 51;
constexpr int32_t kImageResearchWindow = 64;
constexpr int32_t kImageProductionWindow = 65;
constexpr int32_t kImagePoliticsWindow = 66;
// Every order window stands at this screen position.
constexpr int32_t kDialogOriginX = 200;
constexpr int32_t kDialogOriginY = 10;
// The right edge of the order windows' inner field, in window coordinates.
constexpr int32_t kOrderWindowTextRight = 548;

// The origin of each order window into the first two SharedScratch words.
void GetDiplomacyDialogOrigin();
void GetProductionDialogOrigin();
void GetResearchDialogOrigin();

// ---- Shared by the order rules ---------------------------------------------------

// Plays a sound through the hooks.
void PlayOrderSound(int32_t sound);
// Pastes an order window's picture at the window's origin; it covers the
// sprites under it for this frame (coverScreen).
void PasteOrderWindow(int32_t image);
// The information box of a refused order: kind '2', sound 11, the one button
// "OK"; the German text when Language is 1.
void ShowOrderRefusal(const char* english, const char* german);
// The title line rebuilt after a payment.
void RebuildTitleLine();
// The map camera looks at an object from above (distance 500, height 500).
void LookAtObjectFromAbove(int32_t object);
// x rounded to the nearest whole number, halves upward; saturated to int32.
int32_t RoundHalfUp(double x);
// A float truncated toward zero and saturated to int32 (NaN gives 0).
int32_t TruncSaturated(double x);
// Text helpers of the windows: English or German by Language.
const char* ByLanguage(const char* english, const char* german);
// A text's width through the hooks (0 without textWidth).
int32_t OrderTextWidth(const std::string& text);
// The text shortened with "..." to `width` pixels, as the hooks measure it.
std::string FitOrderText(const std::string& text, int32_t width);
// Drawing in an order window's own coordinates (the window stands at
// kDialogOriginX, kDialogOriginY), through the hooks.
void PasteInOrderWindow(int32_t image, int32_t x, int32_t y);
void OrderWindowText(int32_t x, int32_t y, const std::string& text);
void OrderWindowCentredText(int32_t x, int32_t y, const std::string& text);
// Whether (x, y) lies in the box from x1 to x2 and y1 to y2, edges included.
bool InsideOrderBox(int32_t x, int32_t y, int32_t x1, int32_t x2, int32_t y1, int32_t y2);

// A click on `object` among the cities of province p, walked in the
// province's order as the factory and research-centre selections walk them
// for `nation`: a city that the nation does not hold, or whose badge plate is
// the object, ends the walk; otherwise the first city whose building is the
// object and that `fits` is chosen.
struct ProvinceCityWalk {
  int32_t city = -1;           // the city chosen; -1 none
  bool stopped = false;        // a city not the nation's ended the walk
  int32_t ownCitiesReached = 0;  // the nation's cities met before the end, the chosen one included
};
ProvinceCityWalk WalkProvinceCities(int32_t nation, int32_t province, int32_t object,
                                    const std::function<bool(int32_t city)>& fits);

}  // namespace game::flow
