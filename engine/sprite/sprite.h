#pragma once
// The sprite module: numbered 2D pictures (1 to 22,000,000) drawn over the
// scene once per frame, sorted by priority, image and transparency, as
// screen-space quads; sheets of animation frames; collision of their quads;
// the backdrop kept or cleared around the present; and the immediate draws
// of pasted images and video textures.
//
// Errors (stored, not shown): 300 animated sprite not made; 301 sprite
// number outside 1 to 22,000,000; 302 no such sprite; 303 backdrop mode
// above 2; 304 transparency above 2; 311 scale outside 0 to 250,000
// percent; 312 negative size; 314 alpha above 255; 315 colour above 255;
// 316 delay above 22,000,000; 317 vertex above 3; 318 columns, 319 rows
// outside 1 to 22,000,000; 320 sheet image above 22,000,000; 321 target
// sprite exists; 501 image number out of range or image without texture.
#include <cstdint>
#include <vector>

#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"
#include "platform/device.h"

namespace engine::sprite {

// ---- Module entries ----
int32_t Constructor();
void Destructor();
void SetErrorHandler(core::ErrorHandlerState* state);
void PassCoreData(core::CoreData* core);
void RefreshD3D(int32_t mode);
void SaveBackdrop();
void DrawAllSprites();
void RestoreBackdrop();
void FillEntries(core::ModuleLinkTable& links);

// Hooks for the image and video modules.
void PasteImageHook(int32_t image, int32_t x, int32_t y, float uScale, float vScale, int32_t transparent);
void ImagesChanged();
void DrawTextureRect(platform::Texture* texture, float uScale, float vScale, int32_t left, int32_t top, int32_t right,
                     int32_t bottom);

// ---- Commands ----
void PlaceSprite(int32_t sprite, float x, float y, int32_t image);
void PositionSprite(int32_t sprite, int32_t x, int32_t y);  // keeps image and angle
void SetSprite(int32_t sprite, int32_t backdrop, int32_t transparency);
void SetSpriteTransparency(int32_t sprite, int32_t ignored, int32_t transparency);
void DeleteSprite(int32_t sprite);
int32_t SpriteExists(int32_t sprite);
void ShowSprite(int32_t sprite);
void HideSprite(int32_t sprite);
void ShowAllSprites();
void HideAllSprites();
void RotateSprite(int32_t sprite, float angle);
void PasteSprite(int32_t sprite, int32_t x, int32_t y);
void SetSpriteAlpha(int32_t sprite, int32_t alpha);
void SetSpriteDiffuse(int32_t sprite, int32_t red, int32_t green, int32_t blue);
int32_t SpriteWidth(int32_t sprite);
int32_t SpriteHeight(int32_t sprite);
void SizeSprite(int32_t sprite, int32_t width, int32_t height);
void ScaleSprite(int32_t sprite, float percent);
void StretchSprite(int32_t sprite, int32_t xPercent, int32_t yPercent);
void SetSpritePriority(int32_t sprite, int32_t priority);
void SetSpriteImage(int32_t sprite, int32_t image);
int32_t SpriteX(int32_t sprite);
int32_t SpriteY(int32_t sprite);
int32_t SpriteScaleX(int32_t sprite);
int32_t SpriteScaleY(int32_t sprite);
int32_t SpriteAlpha(int32_t sprite);
int32_t SpriteVisible(int32_t sprite);
void OffsetSprite(int32_t sprite, int32_t x, int32_t y);
void CloneSprite(int32_t sprite, int32_t target);
void MirrorSprite(int32_t sprite);
void FlipSprite(int32_t sprite);
void MoveSprite(int32_t sprite, float distance);
void SetSpriteFrame(int32_t sprite, int32_t frame);
void SetSpriteTextureCoordinates(int32_t sprite, int32_t vertex, float u, float v);
void PlaySprite(int32_t sprite, int32_t first, int32_t last, int32_t delay);
void CreateAnimatedSprite(int32_t sprite, const char* file, int32_t columns, int32_t rows, int32_t image);
int32_t SpriteImage(int32_t sprite);
int32_t SpriteMirrored(int32_t sprite);
int32_t SpriteFlipped(int32_t sprite);
int32_t SpriteOffsetX(int32_t sprite);
int32_t SpriteOffsetY(int32_t sprite);
int32_t SpriteHit(int32_t sprite, int32_t other);
int32_t SpriteCollision(int32_t sprite, int32_t other);
float SpriteAngle(int32_t sprite);
int32_t SpriteRed(int32_t sprite);
int32_t SpriteGreen(int32_t sprite);
int32_t SpriteBlue(int32_t sprite);
int32_t SpriteFrame(int32_t sprite);

// ---- For tests and tools ----
struct Vertex {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};
// The quad's four corners (top-left, top-right, bottom-left, bottom-right); false when missing.
bool SpriteQuad(int32_t sprite, Vertex out[4]);
int32_t BackdropMode();
// The sprite numbers of the last DrawAllSprites in the order they reached the device.
const std::vector<int32_t>& LastDrawOrder();

}  // namespace engine::sprite
