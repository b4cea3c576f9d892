/*
 * Exposes the sprite library as global commands that hand their arguments to engine::sprite and
 * return its results as they come. Nothing is stored or checked here, so limits and error handling
 * belong to the library. The sprite number links the calls that create, change, draw and query one
 * sprite. Each call is fully qualified, since the commands share the library's names and would
 * otherwise call themselves.
 */
#include "engine/commands/sprite.h"

#include "engine/sprite/sprite.h"

// Takes x and y as floats, so fractions reach the library. PositionSprite takes integers, and a
// float passed to it is cut toward zero first: 10.7 becomes 10 and -10.7 becomes -10.
void PlaceSprite(int32_t sprite, float x, float y, int32_t image) { engine::sprite::PlaceSprite(sprite, x, y, image); }
void PositionSprite(int32_t sprite, int32_t x, int32_t y) { engine::sprite::PositionSprite(sprite, x, y); }
void SetSprite(int32_t sprite, int32_t backdrop, int32_t transparency) { engine::sprite::SetSprite(sprite, backdrop, transparency); }
// The middle argument is still forwarded and holds its place in the list, so the transparency
// setting must stay third: in SetSpriteTransparency(4, 0, 1) it is the 1.
void SetSpriteTransparency(int32_t sprite, int32_t ignored, int32_t transparency) { engine::sprite::SetSpriteTransparency(sprite, ignored, transparency); }
void DeleteSprite(int32_t sprite) { engine::sprite::DeleteSprite(sprite); }
int32_t SpriteExists(int32_t sprite) { return engine::sprite::SpriteExists(sprite); }
void ShowSprite(int32_t sprite) { engine::sprite::ShowSprite(sprite); }
void HideSprite(int32_t sprite) { engine::sprite::HideSprite(sprite); }
void ShowAllSprites() { engine::sprite::ShowAllSprites(); }
void HideAllSprites() { engine::sprite::HideAllSprites(); }
void RotateSprite(int32_t sprite, float angle) { engine::sprite::RotateSprite(sprite, angle); }
void PasteSprite(int32_t sprite, int32_t x, int32_t y) { engine::sprite::PasteSprite(sprite, x, y); }
void SetSpriteAlpha(int32_t sprite, int32_t alpha) { engine::sprite::SetSpriteAlpha(sprite, alpha); }
void SetSpriteDiffuse(int32_t sprite, int32_t red, int32_t green, int32_t blue) { engine::sprite::SetSpriteDiffuse(sprite, red, green, blue); }
int32_t SpriteWidth(int32_t sprite) { return engine::sprite::SpriteWidth(sprite); }
int32_t SpriteHeight(int32_t sprite) { return engine::sprite::SpriteHeight(sprite); }
void SizeSprite(int32_t sprite, int32_t width, int32_t height) { engine::sprite::SizeSprite(sprite, width, height); }
// One float percentage, so 62.5 arrives whole. StretchSprite takes a separate integer for each
// axis and would pass 62 for the same value, while SizeSprite takes a width and height instead of
// percentages.
void ScaleSprite(int32_t sprite, float percent) { engine::sprite::ScaleSprite(sprite, percent); }
void StretchSprite(int32_t sprite, int32_t xPercent, int32_t yPercent) { engine::sprite::StretchSprite(sprite, xPercent, yPercent); }
void SetSpritePriority(int32_t sprite, int32_t priority) { engine::sprite::SetSpritePriority(sprite, priority); }
void SetSpriteImage(int32_t sprite, int32_t image) { engine::sprite::SetSpriteImage(sprite, image); }
int32_t SpriteX(int32_t sprite) { return engine::sprite::SpriteX(sprite); }
int32_t SpriteY(int32_t sprite) { return engine::sprite::SpriteY(sprite); }
// The scale comes back as an integer, so a fractional percentage given to ScaleSprite cannot be
// read back exactly through SpriteScaleX or SpriteScaleY.
int32_t SpriteScaleX(int32_t sprite) { return engine::sprite::SpriteScaleX(sprite); }
int32_t SpriteScaleY(int32_t sprite) { return engine::sprite::SpriteScaleY(sprite); }
int32_t SpriteAlpha(int32_t sprite) { return engine::sprite::SpriteAlpha(sprite); }
int32_t SpriteVisible(int32_t sprite) { return engine::sprite::SpriteVisible(sprite); }
void OffsetSprite(int32_t sprite, int32_t x, int32_t y) { engine::sprite::OffsetSprite(sprite, x, y); }
// The second number is the target, the reverse of CloneSound, where the second number is the
// source.
void CloneSprite(int32_t sprite, int32_t target) { engine::sprite::CloneSprite(sprite, target); }
// There is no on/off argument here or in FlipSprite; SpriteMirrored and SpriteFlipped report the
// current state.
void MirrorSprite(int32_t sprite) { engine::sprite::MirrorSprite(sprite); }
void FlipSprite(int32_t sprite) { engine::sprite::FlipSprite(sprite); }
void MoveSprite(int32_t sprite, float distance) { engine::sprite::MoveSprite(sprite, distance); }
void SetSpriteFrame(int32_t sprite, int32_t frame) { engine::sprite::SetSpriteFrame(sprite, frame); }
// Handles one vertex per call, so remapping a whole sprite takes a call for each of its vertices.
void SetSpriteTextureCoordinates(int32_t sprite, int32_t vertex, float u, float v) { engine::sprite::SetSpriteTextureCoordinates(sprite, vertex, u, v); }
void PlaySprite(int32_t sprite, int32_t first, int32_t last, int32_t delay) { engine::sprite::PlaySprite(sprite, first, last, delay); }
// The sprite number comes before the file name, unlike LoadSound, which takes the file first.
// Columns come before rows, and as both are integers a swap goes unnoticed by the compiler.
void CreateAnimatedSprite(int32_t sprite, const char* file, int32_t columns, int32_t rows, int32_t image) { engine::sprite::CreateAnimatedSprite(sprite, file, columns, rows, image); }
int32_t SpriteImage(int32_t sprite) { return engine::sprite::SpriteImage(sprite); }
int32_t SpriteMirrored(int32_t sprite) { return engine::sprite::SpriteMirrored(sprite); }
int32_t SpriteFlipped(int32_t sprite) { return engine::sprite::SpriteFlipped(sprite); }
int32_t SpriteOffsetX(int32_t sprite) { return engine::sprite::SpriteOffsetX(sprite); }
int32_t SpriteOffsetY(int32_t sprite) { return engine::sprite::SpriteOffsetY(sprite); }
// Has the same signature as SpriteCollision but reaches a different library test, so the two
// should not be exchanged for one another.
int32_t SpriteHit(int32_t sprite, int32_t other) { return engine::sprite::SpriteHit(sprite, other); }
int32_t SpriteCollision(int32_t sprite, int32_t other) { return engine::sprite::SpriteCollision(sprite, other); }
float SpriteAngle(int32_t sprite) { return engine::sprite::SpriteAngle(sprite); }
// Colour is read back one channel at a time, although SetSpriteDiffuse sets red, green and blue
// together.
int32_t SpriteRed(int32_t sprite) { return engine::sprite::SpriteRed(sprite); }
int32_t SpriteGreen(int32_t sprite) { return engine::sprite::SpriteGreen(sprite); }
int32_t SpriteBlue(int32_t sprite) { return engine::sprite::SpriteBlue(sprite); }
int32_t SpriteFrame(int32_t sprite) { return engine::sprite::SpriteFrame(sprite); }
