/*
 * Turns numbered commands into changes on emitter records kept in one module state: plain emitters
 * with a point vertex buffer, and snow emitters that own a snowstorm instead. A command looks its
 * emitter up, which by default first runs the simulation steps the emitter still owes, then writes
 * fields that the simulation and drawing code read later. Position, rotation and scale changes end
 * in UpdateMatrix, which rebuilds the world matrix and, when needed, the direction vectors that
 * the move commands walk along. The core data must be passed in before images, vectors or the
 * camera focus can be reached through its link table.
 */
#include "engine/particles/particles.h"

#include <cmath>
#include <memory>
#include <new>

#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/id_list.h"
#include "engine/particles/emitter.h"
#include "engine/particles/module_state.h"
#include "platform/math/math.h"
#include "platform/random.h"

namespace engine::particles {

namespace pm = platform::math;

namespace {

// The range is checked by FindChecked and Placed. Find goes straight to the list, so a number
// beyond it ends there as a missing emitter instead of a range error.
constexpr int32_t kMaxEmitter = 22000000;
// Keeps the size arithmetic small: 5 x 65536 is 327,680 points, or 5,242,880 bytes at 16 bytes a
// point.
constexpr int32_t kMaxFrequency = 65536;  // and the largest snowstorm
constexpr int32_t kErrorInUse = 7101;
constexpr int32_t kErrorMissing = 7102;
constexpr int32_t kErrorRange = 7104;
// Covers more than a buffer that could not be made: a frequency or count out of range and a snow
// image that cannot be set give this code too.
constexpr int32_t kErrorNoBuffer = 7105;
constexpr int32_t kErrorPlaceRange = 7006;
constexpr int32_t kErrorPlaceMissing = 7008;
constexpr int32_t kErrorVector = 7801;

void Raise(int32_t code) { core::RaiseRunTimeError(code); }

// What a lookup does with the steps the emitter owes from passes nobody
// looked at: run them before a command reads or changes the emitter, keep
// them where it only reads where the emitter stands or is deleted.
enum class Owed { Settle, Keep };

// Lets null through, so a lookup can hand over its result before the caller has tested it.
ParticleEmitter* Looked(ParticleEmitter* e, Owed owed) {
  if (e && owed == Owed::Settle) SettleOwedSteps(*e);
  return e;
}

// The lookup every command goes through: 7102 when missing.
ParticleEmitter* Find(int32_t id, Owed owed = Owed::Settle) {
  ModuleState& s = State();
  // A miss overwrites the current emitter with null; it does not keep the previous one.
  s.current = s.emitters.Find(id);
  if (!s.current) Raise(kErrorMissing);
  return Looked(s.current, owed);
}

// The lookup of the commands that check the number first: 7104 outside 1 .. 22,000,000.
ParticleEmitter* FindChecked(int32_t id, Owed owed = Owed::Settle) {
  // Refused before the list is asked, so the current emitter stays as it was, unlike after a miss
  // in Find.
  if (id < 1 || id > kMaxEmitter) {
    Raise(kErrorRange);
    return nullptr;
  }
  return Find(id, owed);
}

// The positioning family's lookup: 7006 outside the range, 7008 when missing;
// `quiet` raises nothing.
ParticleEmitter* Placed(int32_t id, bool quiet = false, Owed owed = Owed::Settle) {
  if (id < 1 || id > kMaxEmitter) {
    if (!quiet) Raise(kErrorPlaceRange);
    return nullptr;
  }
  ModuleState& s = State();
  s.current = s.emitters.Find(id);
  // The quiet form still changes the current emitter; only the error is left out.
  if (!s.current && !quiet) Raise(kErrorPlaceMissing);
  return Looked(s.current, owed);
}

pm::Vec3 Turned(const float v[3], const pm::Mat4& m) { return pm::Vec3TransformNormal(pm::Vec3{v[0], v[1], v[2]}, m); }
void Store(float out[3], const pm::Vec3& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// Direction vectors, then scale x rotation x translation.
void UpdateMatrix(ParticleEmitter& e) {
  const float k = pm::kDegreesToRadians;
  pm::Mat4 rotation;
  if (e.freeFlight) {
    // Free flight starts from the unit axes on each call, so the vectors follow the summed angles
    // and no rounding error builds up from one turn to the next.
    rotation = pm::MatrixRotationYawPitchRoll(e.freeYaw * k, e.freePitch * k, e.freeRoll * k);
    const float look[3] = {0, 0, 1}, up[3] = {0, 1, 0}, right[3] = {1, 0, 0};
    Store(e.look, Turned(look, rotation));
    Store(e.up, Turned(up, rotation));
    Store(e.right, Turned(right, rotation));
  } else {
    // The vectors are turned again only when an angle differs from the one they were last turned
    // for. Moving or scaling an emitter therefore leaves them alone, including a look vector set
    // by SetEmitterLook.
    if (e.rotationX != e.previousX || e.rotationY != e.previousY || e.rotationZ != e.previousZ) {
      pm::Vec3 look{0, 0, 1}, up{0, 1, 0}, right{1, 0, 0};
      pm::Mat4 aboutRight = pm::MatrixRotationAxis(right, e.rotationX * k);
      look = pm::Vec3TransformNormal(look, aboutRight);
      up = pm::Vec3TransformNormal(up, aboutRight);
      pm::Mat4 aboutY = pm::MatrixRotationAxis(pm::Vec3{0, 1, 0}, e.rotationY * k);
      look = pm::Vec3TransformNormal(look, aboutY);
      right = pm::Vec3TransformNormal(right, aboutY);
      // The roll goes about the look vector as already pitched and yawed, so this step must come
      // after the other two.
      pm::Mat4 aboutLook = pm::MatrixRotationAxis(look, e.rotationZ * k);
      right = pm::Vec3TransformNormal(right, aboutLook);
      up = pm::Vec3TransformNormal(up, aboutLook);
      Store(e.look, look);
      Store(e.up, up);
      Store(e.right, right);
      e.previousX = e.rotationX;
      e.previousY = e.rotationY;
      e.previousZ = e.rotationZ;
    }
    // The matrix is made from the three angles about the fixed axes, X first, then Y, then Z; it
    // does not use the direction vectors above.
    rotation = pm::MatrixMultiply(
        pm::MatrixMultiply(pm::MatrixRotationX(e.rotationX * k), pm::MatrixRotationY(e.rotationY * k)),
        pm::MatrixRotationZ(e.rotationZ * k));
  }
  if (e.pivot) {
    pm::Mat4 pivot = pm::MatrixMultiply(
        pm::MatrixMultiply(pm::MatrixRotationX(e.pivotX * k), pm::MatrixRotationY(e.pivotY * k)),
        pm::MatrixRotationZ(e.pivotZ * k));
    // Standing on the left, the pivot turn is applied to a point before the emitter's own
    // rotation.
    rotation = pm::MatrixMultiply(pivot, rotation);
  }
  // The product before translation is kept on its own as well. Scaling first leaves the position
  // unscaled: with scale 2, no rotation and position 10, a local x of 1 lands at 12, not 22.
  pm::Mat4 scaleRotation = pm::MatrixMultiply(pm::MatrixScaling(e.scaleX, e.scaleY, e.scaleZ), rotation);
  pm::Mat4 world = pm::MatrixMultiply(scaleRotation, pm::MatrixTranslation(e.positionX, e.positionY, e.positionZ));
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      e.scaleRotation[r][c] = scaleRotation.m[r][c];
      e.matrix[r][c] = world.m[r][c];
    }
  }
  e.changed = 0;
}

// The only place here that sets `moved`; turning and scaling rebuild the matrix without it.
void SetPosition(ParticleEmitter& e, float x, float y, float z) {
  e.positionX = x;
  e.positionY = y;
  e.positionZ = z;
  e.moved = 1;
  UpdateMatrix(e);
}

// Setting angles ends free flight. The flight angles are left behind, which does no harm because
// Turn copies fresh ones when the next flight begins.
void SetRotation(ParticleEmitter& e, float x, float y, float z) {
  e.rotationX = x;
  e.rotationY = y;
  e.rotationZ = z;
  e.freeFlight = 0;
  UpdateMatrix(e);
}

// Replaces the scale and does not multiply it. A plain emitter of radius 5 starts at scale 5, and
// 100 percent then sets it to 1.
void SetScalePercent(ParticleEmitter& e, float x, float y, float z) {
  e.scaleX = x / 100.0f;
  e.scaleY = y / 100.0f;
  e.scaleZ = z / 100.0f;
  UpdateMatrix(e);
}

// Does nothing until PassCoreData has found a camera entry in the links.
void FocusCamera(float x, float y, float z, float size) {
  if (State().autoFocus) State().autoFocus(x, y, z, size);
}

// Fetched anew for each use, and null while there is no core data or no link table.
const core::VectorsEntries* Vectors() {
  core::CoreData* core = State().core;
  if (!core || !core->Links) return nullptr;
  return &core->Links->vectors;
}

// The vector's three floats; false (and 7801) when it does not exist.
bool ReadVector(int32_t vector, float out[3]) {
  const core::VectorsEntries* v = Vectors();
  // The entries are tested before the vector is asked for, so an absent vectors module is reported
  // just like an absent vector. On failure `out` is not written.
  if (!v || !v->VectorExists || !v->GetVector3 || !v->VectorExists(vector)) {
    Raise(kErrorVector);
    return false;
  }
  v->GetVector3(out, vector);
  return true;
}

// The same checks as ReadVector, but against the setter; nothing is written when one fails.
void WriteVector(int32_t vector, float x, float y, float z) {
  const core::VectorsEntries* v = Vectors();
  if (!v || !v->VectorExists || !v->SetVector3 || !v->VectorExists(vector)) {
    Raise(kErrorVector);
    return;
  }
  v->SetVector3(vector, x, y, z);
}

void DeleteEmitter(int32_t id) {
  ModuleState& s = State();
  std::unique_ptr<ParticleEmitter> record = s.emitters.Release(id);
  // `record` still owns the emitter here, so the current pointer is cleared before the emitter is
  // destroyed at the end of the function.
  if (s.current == record.get()) s.current = nullptr;
  // The record's destructor releases the snowstorm, both lists and the vertex buffer.
}

void MakeSnow(int32_t id, int32_t image, int32_t count, float x, float y, float z, float width, float height,
              float depth, int32_t rising) {
  ModuleState& s = State();
  // The number is tested before anything is built, so a clash leaves the existing emitter
  // untouched.
  if (s.emitters.Contains(id)) {
    Raise(kErrorInUse);
    return;
  }
  // The count comes from peers too: a count outside the range, or an array
  // that cannot be had, makes no snowstorm.
  if (count < 1 || count > kMaxFrequency) {
    Raise(kErrorNoBuffer);
    return;
  }
  auto e = std::make_unique<ParticleEmitter>();
  e->random.Seed(static_cast<uint32_t>(platform::RandomValue()));
  e->device = DeviceOf();
  // The storm receives a pointer to the record's own generator, so that must be seeded first and
  // must not move. Add takes over the owning pointer and the record cannot be copied, so the
  // address holds.
  e->snowstorm = std::make_unique<CSnowstorm>(count, height / 2.0f, width / 2.0f, depth / 2.0f, rising, &e->random);
  // Nothing has been added to the list yet: returning here destroys the new record and leaves the
  // number free.
  if (!e->snowstorm->SetImage(image)) {
    Raise(kErrorNoBuffer);
    return;
  }
  e->image = image;
  e->size = 0;
  // A snow emitter has no point buffer, so its buffer counters stay at 0.
  e->bufferPosition = e->chunk = e->bufferLength = 0;
  e->speed = 0;
  e->emissions = 4000;
  e->spread = 0;
  e->red = e->green = e->blue = e->alpha = 0;
  e->snowKind = 1;
  e->blendAlpha = 0;
  ParticleEmitter* record = s.emitters.Add(id, std::move(e));
  s.current = record;
  record->scaleX = record->scaleY = record->scaleZ = 1.0f;
  record->rotationX = record->rotationY = record->rotationZ = 0;
  // The emitter stands a quarter of the height below the given y: y 40 with height 20 puts it at
  // 35. This call also builds the first matrix.
  SetPosition(*record, x, y - height / 4.0f, z);

  // Fill the box before the first frame. A step per particle would be
  // quadratic in the count; the steps stop once the box has settled: the
  // slowest particle (|vy| >= 1.5) has had time to cross it, and, where the
  // array is full, has had that time again since it filled. After that a
  // step only trades particles.
  CSnowstorm& storm = *record->snowstorm;
  const float step = 0.1f;
  // Distance the slowest particle has to cover. With a half height of 15, rising gives 30 units
  // and 200 steps at 0.15 a step; falling gives 20 units and 134 steps.
  float distance = rising ? 2.0f * storm.halfHeight : storm.halfHeight + 5.0f;
  // A box without a finite height (a peer's NaN or infinity) never settles:
  // one step. A crossing longer than kMaxSettleSteps (boxes over about 600
  // units tall) is cut there, so that no height makes the filling quadratic.
  constexpr int64_t kMaxSettleSteps = 2048;
  float steps = distance / (1.5f * step);
  int64_t crossing = 0;
  if (std::isfinite(steps) && steps > 0) {
    // The cap is compared as a float before the conversion, because converting a float too large
    // for the integer type is undefined. 2048 steps cover about 307 units: a rising box some 307
    // tall, or a falling one some 604.
    crossing = steps >= static_cast<float>(kMaxSettleSteps) ? kMaxSettleSteps
                                                            : static_cast<int64_t>(std::ceil(steps));
  }
  int64_t fullSince = -1;
  // The particle count bounds the loop as well: a storm of 100 particles gets at most 100 steps,
  // however tall its box.
  for (int64_t i = 0; i < count; ++i) {
    storm.Update(step, record->emissions);
    if (storm.count < storm.maximum) {
      // Dropping below the maximum restarts the wait, so only an unbroken full stretch counts.
      fullSince = -1;
    } else if (fullSince < 0) {
      fullSince = i;
    }
    // With a crossing of 200 and the array full from step index 50 on, the loop ends at index 250,
    // after 251 steps. If the array is not full, it ends at index 199.
    if (i + 1 >= crossing && (fullSince < 0 || i - fullSince >= crossing)) break;
  }
  FocusCamera(0, 0, 0, (y - height / 4.0f) + z);
}

}  // namespace

// Built on the first call, so it can be used whatever order the program's static objects are set
// up in.
ModuleState& State() {
  static ModuleState state;
  return state;
}

platform::Device* DeviceOf() {
  // Falls back to the core's own data, so a device can be found even before PassCoreData has run.
  core::CoreData* core = State().core ? State().core : core::GetCoreData();
  if (!core || !core->Links || !core->Links->display.GetDirect3DDevice) return nullptr;
  return core->Links->display.GetDirect3DDevice();
}

platform::Texture* TextureOf(int32_t image) {
  core::CoreData* core = State().core;
  if (image == 0 || !core || !core->Links || !core->Links->image.GetImageTexture) return nullptr;
  return core->Links->image.GetImageTexture(image);
}

ParticleEmitter* FindEmitterRecord(int32_t id) { return Looked(State().emitters.Find(id), Owed::Settle); }

std::unique_ptr<platform::VertexBuffer> MakePointBuffer(platform::Device& device, uint64_t vertices) {
  // Worked out in 64 bits so the test sees the true size. Twice kMaxPointsPerDraw, 268,435,454
  // points, takes 4,294,967,264 bytes and just fits the 32-bit size passed below.
  if (vertices * sizeof(PointVertex) > 0xFFFFFFFFu) return nullptr;
  return device.CreateVertexBuffer(static_cast<uint32_t>(vertices * sizeof(PointVertex)),
                                   platform::usage::kWriteOnly | platform::usage::kDynamic | kUsagePoints,
                                   kPointVertexFormat, platform::Pool::Default);
}

ParticleEmitter::~ParticleEmitter() {
  if (snowstorm) {
    snowstorm->Release();
    snowstorm.reset();
  }
  // Both lists only link particles that the blocks own, so there is no walk to free them: the
  // heads are dropped and the blocks go as a whole.
  particles = freeParticles = nullptr;
  particleBlocks.clear();
}

// ---- Module entries ----

int32_t Constructor() {
  State().current = nullptr;
  State().device = DeviceOf();
  return 1;
}

void Destructor() { FreeAllEmitters(); }

void SetErrorHandler(core::ErrorHandlerState* state) { State().error = state; }

void PassCoreData(core::CoreData* core) {
  ModuleState& s = State();
  // Stored before DeviceOf is called, since that reads the core from the state.
  s.core = core;
  s.autoFocus = core && core->Links ? core->Links->camera.AutoCameraFocusEntry : nullptr;
  s.device = DeviceOf();
}

// Mode 0 drops the emitters together with their default-pool buffers, which cannot outlive a
// Direct3D 9 device reset. Mode 1 only fetches the device and links again; emitters have to be
// made anew. Other modes do nothing.
void ParticlesRefreshD3D(int32_t mode) {
  if (mode == 0) {
    FreeAllEmitters();
  } else if (mode == 1) {
    Constructor();
    PassCoreData(State().core);
  }
}

void RenderParticlesPass() { DrawAllEmitters(); }

void FillEntries(core::ModuleLinkTable& links) {
  auto& e = links.particles;
  e.Constructor = &Constructor;
  e.Destructor = &Destructor;
  e.SetErrorHandler = &SetErrorHandler;
  e.PassCoreData = &PassCoreData;
  e.RefreshD3D = &ParticlesRefreshD3D;
  e.RenderParticlesPass = &RenderParticlesPass;
}

// ---- Making and deleting ----

void MakeParticles(int32_t id, int32_t image, int32_t frequency, float radius) {
  ModuleState& s = State();
  if (s.emitters.Contains(id)) {
    Raise(kErrorInUse);
    return;
  }
  // The frequency comes from peers too: below 1 the chunk loop would never
  // advance, far above it the buffer size overflows.
  if (frequency < 1 || frequency > kMaxFrequency) {
    Raise(kErrorNoBuffer);
    return;
  }
  platform::Device* device = DeviceOf();
  auto e = std::make_unique<ParticleEmitter>();
  const auto vertices = static_cast<uint32_t>(5 * frequency);
  if (device) e->vertexBuffer = MakePointBuffer(*device, vertices);
  // Also the way out when there is no device, as the buffer is then still null.
  if (!e->vertexBuffer) {
    Raise(kErrorNoBuffer);
    return;
  }
  // Drawn only once the buffer exists, so a failed command takes no number from the program's
  // generator and leaves its sequence unchanged.
  e->random.Seed(static_cast<uint32_t>(platform::RandomValue()));
  e->device = device;
  e->size = radius;
  e->bufferLength = vertices;
  e->bufferPosition = vertices;  // the first draw starts over at 0
  e->chunk = static_cast<uint32_t>(frequency);
  e->image = image;
  ParticleEmitter* record = s.emitters.Add(id, std::move(e));
  s.current = record;
  record->rotationX = record->rotationY = record->rotationZ = 0;
  // The radius becomes the scale of the world matrix, so particle positions are held in units of
  // the radius; SetParticleStartPosition divides by it for that reason.
  record->scaleX = record->scaleY = record->scaleZ = radius;
  SetPosition(*record, 0, 0, 0);
  FocusCamera(0, 0, 0, radius);
}

void MakeFallingParticles(int32_t id, int32_t image, int32_t count, float x, float y, float z, float width,
                          float height, float depth) {
  MakeSnow(id, image, count, x, y, z, width, height, depth, 0);
}

void MakeRisingParticles(int32_t id, int32_t image, int32_t count, float x, float y, float z, float width,
                         float height, float depth) {
  MakeSnow(id, image, count, x, y, z, width, height, depth, 1);
}

void DeleteParticles(int32_t id) {
  // The steps it owes go with it.
  if (!Find(id, Owed::Keep)) return;
  DeleteEmitter(id);
}

// A plain question: no error, no change of the current emitter, and owed steps stay owed.
int32_t ParticlesExist(int32_t id) { return State().emitters.Contains(id) ? 1 : 0; }

void FreeAllEmitters() {
  ModuleState& s = State();
  for (int32_t id : s.emitters.SortedIds()) {
    if (!s.emitters.Contains(id)) break;
    DeleteEmitter(id);
  }
  s.emitters.Clear();
  s.current = nullptr;
}

// ---- Steering ----

void PositionParticles(int32_t id, float x, float y, float z) {
  if (ParticleEmitter* e = Find(id)) SetPosition(*e, x, y, z);
}

void RotateParticles(int32_t id, float x, float y, float z) {
  if (ParticleEmitter* e = FindChecked(id)) SetRotation(*e, x, y, z);
}

// Values are not limited here; PackChannel clamps when a colour is packed. Alpha goes to 1 as
// well, which matters for a snow emitter, made with alpha 0.
void ColorParticles(int32_t id, int32_t red, int32_t green, int32_t blue) {
  ParticleEmitter* e = FindChecked(id);
  if (!e) return;
  e->red = static_cast<float>(red) / 255.0f;
  e->green = static_cast<float>(green) / 255.0f;
  e->blue = static_cast<float>(blue) / 255.0f;
  e->alpha = 1.0f;
}

void ColorParticlesPercent(int32_t id, int32_t red, int32_t green, int32_t blue) {
  // Looks in the list directly, so a bad or missing number is passed over without an error.
  ParticleEmitter* e = State().current = Looked(State().emitters.Find(id), Owed::Settle);
  if (!e) return;
  e->red = static_cast<float>(red) / 100.0f;
  e->green = static_cast<float>(green) / 100.0f;
  e->blue = static_cast<float>(blue) / 100.0f;
  e->alpha = 1.0f;
}

void SetParticleSpeed(int32_t id, float seconds) {
  // The lookup has already run the owed steps with the old speed; the new one counts only for
  // later steps. The setters below rely on the same order.
  if (ParticleEmitter* e = Find(id)) e->speed = seconds;
}
void SetParticleEmissions(int32_t id, int32_t count) {
  if (ParticleEmitter* e = Find(id)) e->emissions = count;
}
void SetParticleSpread(int32_t id, float factor) {
  if (ParticleEmitter* e = Find(id)) e->spread = factor;
}
void SetParticleGravity(int32_t id, float gravity) {
  if (ParticleEmitter* e = FindChecked(id)) e->gravity = gravity;
}
void SetParticleLife(int32_t id, int32_t percent) {
  if (ParticleEmitter* e = FindChecked(id)) e->life = percent;
}
void SetParticleFloor(int32_t id, int32_t on) {
  if (ParticleEmitter* e = FindChecked(id)) e->floor = on;
}

void SetParticleStartPosition(int32_t id, float x, float y, float z) {
  ParticleEmitter* e = Find(id);
  if (!e) return;
  // A size of 0 (a snow emitter, or a radius of 0) would make infinities: the value is kept as given.
  float divisor = e->size != 0.0f ? e->size : 1.0f;
  // With radius 5 a start of 10 is stored as 2, and the matrix scale of 5 brings it back to 10.
  e->startX = x / divisor;
  e->startY = y / divisor;
  e->startZ = z / divisor;
}

void SetParticleTime(int32_t id, float seconds) {
  if (ParticleEmitter* e = Find(id)) e->time = seconds;
}

void SetParticleJitter(int32_t id, float value) {
  // Given in thousandths: 250 is stored as 0.25.
  if (ParticleEmitter* e = FindChecked(id)) e->jitter = value / 1000.0f;
}

void SetParticleBlendMode(int32_t id, int32_t mode) {
  ParticleEmitter* e = Find(id);
  if (!e) return;
  e->blendOn = 1;
  // Stored unchecked; BlendFactors is what turns down modes outside -1 to 5.
  e->blendMode = mode;
}

void SetParticleBlendOff(int32_t id) {
  ParticleEmitter* e = Find(id);
  if (!e) return;
  e->blendOn = 0;
  // Puts mode and alpha back to the values a new plain emitter has, so switching blending on later
  // does not revive old ones.
  e->blendMode = -1;
  e->blendAlpha = -1;
}

void SetParticleAlphaBlend(int32_t id, int32_t mode, float percent) {
  ParticleEmitter* e = Find(id);
  if (!e) return;
  // A percentage outside 0 to 100, or NaN, drops the whole command: the mode is not changed
  // either.
  if (percent >= 0.0f && percent <= 100.0f) {
    e->blendAlpha = percent;
    e->blendOn = 1;
    e->blendMode = mode;
  }
}

void ShowParticles(int32_t id) {
  if (ParticleEmitter* e = Find(id)) e->visible = 1;
}
void HideParticles(int32_t id) {
  if (ParticleEmitter* e = Find(id)) e->visible = 0;
}

float GetParticlesPositionX(int32_t id) {
  ParticleEmitter* e = Find(id, Owed::Keep);
  return e ? e->positionX : 0.0f;
}
float GetParticlesPositionY(int32_t id) {
  ParticleEmitter* e = Find(id, Owed::Keep);
  return e ? e->positionY : 0.0f;
}
float GetParticlesPositionZ(int32_t id) {
  ParticleEmitter* e = Find(id, Owed::Keep);
  return e ? e->positionZ : 0.0f;
}

// ---- Vectors ----

void PositionParticlesToVector3(int32_t id, int32_t vector) {
  ParticleEmitter* e = FindChecked(id);
  float v[3];
  // The emitter is tested first, so a missing one raises its own error and the vector is never
  // asked for. `v` holds values only once ReadVector returns true.
  if (e && ReadVector(vector, v)) SetPosition(*e, v[0], v[1], v[2]);
}

void SetVector3ToParticlesPosition(int32_t vector, int32_t id) {
  if (ParticleEmitter* e = FindChecked(id, Owed::Keep)) WriteVector(vector, e->positionX, e->positionY, e->positionZ);
}

void RotateParticlesToVector3(int32_t id, int32_t vector) {
  ParticleEmitter* e = FindChecked(id);
  float v[3];
  if (e && ReadVector(vector, v)) SetRotation(*e, v[0], v[1], v[2]);
}

void SetVector3ToParticlesRotation(int32_t vector, int32_t id) {
  // Writes the angles last set by a rotation command, even in free flight; GetEmitterAnglesVector
  // gives the flight angles instead.
  if (ParticleEmitter* e = FindChecked(id, Owed::Keep)) WriteVector(vector, e->rotationX, e->rotationY, e->rotationZ);
}

// ---- Positioning family ----

namespace {

// Walks along one of the stored direction vectors, chosen by member pointer. From (1, 2, 3) with
// look (0, 0, 1), a distance of 5 leads to (1, 2, 8); the emitter's scale plays no part.
void Shift(int32_t id, float (ParticleEmitter::*direction)[3], float distance) {
  ParticleEmitter* e = Placed(id);
  if (!e) return;
  const float* d = e->*direction;
  SetPosition(*e, e->positionX + d[0] * distance, e->positionY + d[1] * distance, e->positionZ + d[2] * distance);
}

// A free-flight turn; the first one starts from the emitter's angles.
void Turn(int32_t id, float yaw, float pitch, float roll) {
  ParticleEmitter* e = Placed(id);
  if (!e) return;
  if (!e->freeFlight) {
    e->freePitch = e->rotationX;
    e->freeYaw = e->rotationY;
    e->freeRoll = e->rotationZ;
    e->freeFlight = 1;
  }
  // The angles add up without being wrapped, so 350 turned by 20 reads back as 370. The rotation
  // fields keep their values from before the flight.
  e->freeYaw += yaw;
  e->freePitch += pitch;
  e->freeRoll += roll;
  UpdateMatrix(*e);
}

// Axis 0 is pitch, 1 is yaw and 2 is roll, the same pairing Turn uses when a flight starts.
float Angle(const ParticleEmitter& e, int axis) {
  if (e.freeFlight) return axis == 0 ? e.freePitch : axis == 1 ? e.freeYaw : e.freeRoll;
  return axis == 0 ? e.rotationX : axis == 1 ? e.rotationY : e.rotationZ;
}

}  // namespace

void ScaleEmitter(int32_t id, float x, float y, float z) {
  if (ParticleEmitter* e = Placed(id)) SetScalePercent(*e, x, y, z);
}
void PositionEmitter(int32_t id, float x, float y, float z) {
  // Quiet: a number out of range or missing is ignored, where the scaling and rotating commands
  // raise an error.
  if (ParticleEmitter* e = Placed(id, true)) SetPosition(*e, x, y, z);
}
void RotateEmitter(int32_t id, float x, float y, float z) {
  if (ParticleEmitter* e = Placed(id)) SetRotation(*e, x, y, z);
}
void XRotateEmitter(int32_t id, float angle) {
  // The other two angles come from the rotation fields, not from a flight; as SetRotation ends
  // free flight, the flight's angles are given up.
  if (ParticleEmitter* e = Placed(id)) SetRotation(*e, angle, e->rotationY, e->rotationZ);
}
void YRotateEmitter(int32_t id, float angle) {
  if (ParticleEmitter* e = Placed(id)) SetRotation(*e, e->rotationX, angle, e->rotationZ);
}
void ZRotateEmitter(int32_t id, float angle) {
  if (ParticleEmitter* e = Placed(id)) SetRotation(*e, e->rotationX, e->rotationY, angle);
}

void PointEmitter(int32_t id, float x, float y, float z) {
  ParticleEmitter* e = Placed(id);
  if (!e) return;
  float dx = x - e->positionX, dy = y - e->positionY, dz = z - e->positionZ;
  // Yaw is measured from +z towards +x, and a target above gives a negative pitch: from the origin
  // to (10, 10, 0) yaw is 90 and pitch -45. A target at the emitter's own position gives zero
  // angles, not an error.
  float yaw = std::atan2(dx, dz) * pm::kRadiansToDegrees;
  float pitch = -std::atan2(dy, std::sqrt(dx * dx + dz * dz)) * pm::kRadiansToDegrees;
  SetRotation(*e, pitch, yaw, 0.0f);
}

// Left and down reuse the right and up vectors with the distance negated, so a negative distance
// turns each command into its opposite.
void MoveEmitter(int32_t id, float distance) { Shift(id, &ParticleEmitter::look, distance); }
void MoveEmitterLeft(int32_t id, float distance) { Shift(id, &ParticleEmitter::right, -distance); }
void MoveEmitterRight(int32_t id, float distance) { Shift(id, &ParticleEmitter::right, distance); }
void MoveEmitterUp(int32_t id, float distance) { Shift(id, &ParticleEmitter::up, distance); }
void MoveEmitterDown(int32_t id, float distance) { Shift(id, &ParticleEmitter::up, -distance); }

void TurnEmitterLeft(int32_t id, float angle) { Turn(id, -angle, 0, 0); }
void TurnEmitterRight(int32_t id, float angle) { Turn(id, angle, 0, 0); }
void PitchEmitterUp(int32_t id, float angle) { Turn(id, 0, angle, 0); }
void PitchEmitterDown(int32_t id, float angle) { Turn(id, 0, -angle, 0); }
void RollEmitterLeft(int32_t id, float angle) { Turn(id, 0, 0, -angle); }
void RollEmitterRight(int32_t id, float angle) { Turn(id, 0, 0, angle); }

void SetEmitterLook(int32_t id, float x, float y, float z) {
  ParticleEmitter* e = Placed(id);
  if (!e) return;
  // Kept at the length given: after (0, 0, 2) MoveEmitter covers twice its distance. A later
  // change of angles replaces it.
  e->look[0] = x;
  e->look[1] = y;
  e->look[2] = z;
  UpdateMatrix(*e);
}

float EmitterPositionX(int32_t id) {
  ParticleEmitter* e = Placed(id, false, Owed::Keep);
  return e ? e->positionX : 0.0f;
}
float EmitterPositionY(int32_t id) {
  ParticleEmitter* e = Placed(id, false, Owed::Keep);
  return e ? e->positionY : 0.0f;
}
float EmitterPositionZ(int32_t id) {
  // Quiet, unlike X and Y: a missing emitter reads as 0 with no error raised. EmitterAngleZ does
  // the same.
  ParticleEmitter* e = Placed(id, true, Owed::Keep);
  return e ? e->positionZ : 0.0f;
}
float EmitterAngleX(int32_t id) {
  ParticleEmitter* e = Placed(id, false, Owed::Keep);
  return e ? Angle(*e, 0) : 0.0f;
}
float EmitterAngleY(int32_t id) {
  ParticleEmitter* e = Placed(id, false, Owed::Keep);
  return e ? Angle(*e, 1) : 0.0f;
}
float EmitterAngleZ(int32_t id) {
  ParticleEmitter* e = Placed(id, true, Owed::Keep);
  return e ? Angle(*e, 2) : 0.0f;
}

void GetEmitterPositionVector(int32_t vector, int32_t id) {
  if (ParticleEmitter* e = Placed(id, false, Owed::Keep)) WriteVector(vector, e->positionX, e->positionY, e->positionZ);
}
void GetEmitterAnglesVector(int32_t vector, int32_t id) {
  if (ParticleEmitter* e = Placed(id, false, Owed::Keep)) WriteVector(vector, Angle(*e, 0), Angle(*e, 1), Angle(*e, 2));
}

}  // namespace engine::particles
