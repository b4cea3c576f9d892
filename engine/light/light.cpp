/*
 * Keeps one record per numbered light and mirrors it to the graphics device. A typical light
 * command looks up the record, changes the platform light stored in it and sends the whole of it
 * through Apply, so the getters read the records and do not ask the device. Ambient and fog values
 * live beside the light list in the single state S and go out as render states. With no device
 * present, changes are still stored and the sending step is skipped. Constructor has to run first
 * because it creates light 0.
 */
#include "engine/light/light.h"

#include <cmath>
#include <memory>

#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/id_list.h"

namespace engine::light {

namespace pm = platform::math;

namespace {

constexpr int32_t kMaxLight = 22000000;
constexpr int32_t kErrorRange = 7301;
constexpr int32_t kErrorExists = 7302;
constexpr int32_t kErrorMissing = 7303;
constexpr int32_t kErrorLightZero = 7305;
constexpr int32_t kErrorObject = 7008;
constexpr int32_t kErrorVector = 7801;

constexpr float kToRadians = 0.017453292f;
constexpr float kToDegrees = 57.295776f;
constexpr float kTwoPi = 6.283185258507729f;

// The engine's own light kinds (the device's type numbers differ).
constexpr int32_t kKindDirectional = 1, kKindPoint = 2, kKindSpot = 3;

// Holds the platform light as last set, plus what the module tracks on its own: the engine's kind,
// the visibility flag and a range that is separate from light.range.
struct LightRecord {
  platform::Light light;
  int32_t kind = kKindPoint;
  // Only the low byte is the visibility flag. ShowLight and HideLight keep the upper bits, and
  // LightVisible masks them out.
  int32_t enabled = 1;
  // Outlives a change of kind: SetDirectionalLight writes 5000 to light.range but leaves this
  // field, so a later SetPointLight or SetSpotLight uses the old range again.
  float range = 1000.0f;
  int32_t spare = -1;
};

// The list owns the records, and addressed points at one of them. Set addressed to null before
// removing records, or it would dangle.
struct ModuleState {
  core::IdList<LightRecord> lights;
  LightRecord* addressed = nullptr;
  int32_t ambientRed = 255, ambientGreen = 255, ambientBlue = 255, ambientPercent = 25;
  uint32_t fogColour = 0;
  float fogStart = 0.0f, fogEnd = 3000.0f;
  // Set by PassCoreData and used for the vector entries and the fog flag. Device() does not use
  // it; it asks GetCoreData instead.
  core::CoreData* core = nullptr;
  ObjectPlacementGetter objectPlacement = nullptr;
};

ModuleState S;

// Asks the display entry anew on each call, so no device pointer is held across a device change.
// The result is null while the core, its links or the getter is missing, and callers must test it.
platform::Device* Device() {
  core::CoreData* core = core::GetCoreData();
  if (!core || !core->Links || !core->Links->display.GetDirect3DDevice) return nullptr;
  return core->Links->display.GetDirect3DDevice();
}

// The checked lookup: 7301 outside 0 to 22,000,000 (unsigned), 7303 when missing.
LightRecord* Lookup(int32_t light) {
  // Cleared first so that a failed lookup does not leave an earlier light addressed.
  S.addressed = nullptr;
  // One unsigned comparison covers both ends: -1 becomes 4,294,967,295 and is rejected.
  if (static_cast<uint32_t>(light) > static_cast<uint32_t>(kMaxLight)) {
    core::RaiseRunTimeError(kErrorRange);
    return nullptr;
  }
  LightRecord* record = S.lights.Find(light);
  if (!record) {
    core::RaiseRunTimeError(kErrorMissing);
    return nullptr;
  }
  S.addressed = record;
  return record;
}

// The lookup of the stored-only setters: any number without a light is 7303.
LightRecord* LookupStored(int32_t light) {
  S.addressed = S.lights.Find(light);
  if (!S.addressed) core::RaiseRunTimeError(kErrorMissing);
  return S.addressed;
}

void Apply(int32_t light, const LightRecord& r) {
  if (platform::Device* device = Device()) device->SetLight(static_cast<uint32_t>(light), r.light);
}

// Switches the device light only. The record's enabled field is kept in step by ShowLight and
// HideLight.
void Enable(int32_t light, bool on) {
  if (platform::Device* device = Device()) device->LightEnable(static_cast<uint32_t>(light), on);
}

// A cleared platform record: every field zero.
platform::Light Cleared() {
  platform::Light l;
  l.direction = {0, 0, 0};
  return l;
}

// Quadratic factor that, with attenuation0 at 1 and attenuation1 at 0, halves the light at a third
// of the range. For range 1000 the third is 333.3 and the factor 0.000009: the divisor is 1 + 1 =
// 2 at distance 333.3 and 1 + 9 = 10 at 1000. A range of 0 gives infinity.
float AttenuationFor(float range) {
  float third = range / 3.0f;
  return 1.0f / (third * third);
}

void ApplyAmbient() {
  if (platform::Device* device = Device()) {
    device->SetRenderState(platform::RenderState::Ambient,
                           AmbientValue(S.ambientRed, S.ambientGreen, S.ambientBlue, S.ambientPercent));
  }
}

void SetDeviceState(platform::RenderState state, uint32_t value) {
  if (platform::Device* device = Device()) device->SetRenderState(state, value);
}

// Turns the forward axis (0, 0, 1) by a matrix built in the order X, Y, Z. Matrix products do not
// commute, so changing the order changes where lights point. The input is a unit vector and
// rotations keep length, so the result needs no normalising.
pm::Vec3 DirectionFromAngles(float ax, float ay, float az) {
  pm::Mat4 r = pm::MatrixMultiply(
      pm::MatrixMultiply(pm::MatrixRotationX(ax * kToRadians), pm::MatrixRotationY(ay * kToRadians)),
      pm::MatrixRotationZ(az * kToRadians));
  return pm::Vec3TransformNormal({0, 0, 1}, r);
}

const core::VectorsEntries* Vectors() {
  if (!S.core || !S.core->Links) return nullptr;
  return &S.core->Links->vectors;
}

// Tests the get and set entries along with the vector itself, so after a true result callers may
// use Vectors() without further checks. Missing entries raise the same 7801 as a missing vector.
bool VectorPresent(int32_t vector) {
  const core::VectorsEntries* v = Vectors();
  if (!v || !v->VectorExists || !v->GetVector3 || !v->SetVector3 || !v->VectorExists(vector)) {
    core::RaiseRunTimeError(kErrorVector);
    return false;
  }
  return true;
}

// With no getter installed, each object is reported as missing (7008). The outputs may be used
// only after a true result.
bool ObjectPlacement(int32_t object, pm::Vec3* position, pm::Vec3* look) {
  if (!S.objectPlacement || !S.objectPlacement(object, position, look)) {
    core::RaiseRunTimeError(kErrorObject);
    return false;
  }
  return true;
}

float Wrap(float degrees) {
  // fmod keeps the sign of its argument, so negative remainders are moved up: -90 becomes 270,
  // while 725 becomes 5.
  float v = std::fmod(degrees, 360.0f);
  return v < 0.0f ? v + 360.0f : v;
}

}  // namespace

// ---- Helpers ----

uint32_t AmbientValue(int32_t red, int32_t green, int32_t blue, int32_t percent) {
  // The percentage scales each colour part and the fraction is dropped: 255 at 25 percent is
  // 63.75, stored as 63 (0x3F), so white gives 0xFF3F3F3F.
  float x = static_cast<float>(percent) / 100.0f;
  // The mask wraps and does not clamp: 255 at 200 percent is 510 (0x1FE), which leaves 0xFE. The
  // step through int32_t matters for negative products, as converting a negative float straight to
  // unsigned is undefined.
  auto part = [x](int32_t c) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<float>(c) * x)) & 0xFFu; };
  return 0xFF000000u + part(red) * 65536u + part(green) * 256u + part(blue);
}

// Reads yaw from x and z, then turns the direction back by that yaw so that it lies in the plane x
// = 0 and pitch can be read from y and z. The direction (0, -1, 1) has yaw 0 and pitch 45. Roll
// about the direction itself cannot be recovered, hence the fixed 0. The length of the input does
// not matter.
pm::Vec3 DirectionToAngles(const pm::Vec3& d) {
  float yaw = pm::Atan2(d.x, d.z);
  if (yaw < 0.0f) yaw += kTwoPi;
  if (yaw >= kTwoPi) yaw -= kTwoPi;
  pm::Vec3 flat = pm::Vec3TransformNormal(d, pm::MatrixRotationY(-yaw));
  // Negated because a positive turn about X takes the forward axis towards negative y.
  float pitch = -pm::Atan2(flat.y, flat.z);
  if (pitch < 0.0f) pitch += kTwoPi;
  if (pitch >= kTwoPi) pitch -= kTwoPi;
  return {Wrap(pitch * kToDegrees), Wrap(yaw * kToDegrees), 0.0f};
}

// ---- Module entries ----

int32_t Constructor() {
  // Resets the scene values but leaves S.core and the placement getter alone, so both survive a
  // refresh.
  S.ambientRed = S.ambientGreen = S.ambientBlue = 255;
  S.ambientPercent = 25;
  S.fogColour = 0;
  S.fogStart = 0.0f;
  S.fogEnd = 3000.0f;
  S.addressed = nullptr;
  // The record must be in the list before SetDirectionalLight, whose lookup would otherwise raise
  // 7303. MakeLight cannot do this job because it refuses light 0.
  S.lights.Add(0, std::make_unique<LightRecord>());
  SetDirectionalLight(0, 0.1f, -0.7f, 0.2f);
  Enable(0, true);
  ApplyAmbient();
  SetDeviceState(platform::RenderState::FogEnable, 0);
  return 1;
}

void Destructor() {
  S.addressed = nullptr;
  S.lights.Clear();
}

void SetErrorHandler(core::ErrorHandlerState*) {}  // errors go through RaiseRunTimeError

void PassCoreData(core::CoreData* core) {
  S.core = core;
  // Matches the device state left by Constructor, where fog is off.
  if (core) core->FogFlag = 0;
}

void LightRefreshD3D(int32_t mode) {
  if (mode == 0) {
    Destructor();
  } else if (mode == 1) {
    // This branch does not empty the list; that is the work of mode 0.
    Constructor();
    // Hands the stored core in again so that its fog flag returns to 0 along with the device's fog
    // state.
    PassCoreData(S.core);
  }
}

void SetObjectPlacementGetter(ObjectPlacementGetter getter) { S.objectPlacement = getter; }

void FillEntries(core::ModuleLinkTable& links) {
  core::LightEntries& e = links.light;
  e.Constructor = &Constructor;
  e.Destructor = &Destructor;
  e.SetErrorHandler = &SetErrorHandler;
  e.PassCoreData = &PassCoreData;
  e.RefreshD3D = &LightRefreshD3D;
}

// ---- Lights ----

void MakeLight(int32_t light) {
  // Tested before the range so that 0 gets its own error, 7305, and not 7301.
  if (light == 0) {
    core::RaiseRunTimeError(kErrorLightZero);
    return;
  }
  if (light < 1 || light > kMaxLight) {
    core::RaiseRunTimeError(kErrorRange);
    return;
  }
  if (S.lights.Contains(light)) {
    core::RaiseRunTimeError(kErrorExists);
    return;
  }
  // The default record has to exist first, because SetPointLight looks it up and takes its range
  // of 1000 from it. Its enabled field already starts at 1, in line with the Enable call below.
  S.lights.Add(light, std::make_unique<LightRecord>());
  SetPointLight(light, 0.0f, 0.0f, 0.0f);
  Enable(light, true);
}

void DeleteLight(int32_t light) {
  // Lookup would accept 0, so the permanent light has to be refused here.
  if (light == 0) {
    core::RaiseRunTimeError(kErrorLightZero);
    return;
  }
  if (!Lookup(light)) return;
  // The device light goes off while its number is still in use; then addressed is cleared, because
  // Remove destroys the record it points at.
  Enable(light, false);
  S.addressed = nullptr;
  S.lights.Remove(light);
}

int32_t LightExist(int32_t light) {
  if (static_cast<uint32_t>(light) > static_cast<uint32_t>(kMaxLight)) {
    core::RaiseRunTimeError(kErrorRange);
    return 0;
  }
  // A missing light is a normal answer here and raises no error, unlike in Lookup.
  return S.lights.Contains(light) ? 1 : 0;
}

void SetPointLight(int32_t light, float x, float y, float z) {
  LightRecord* r = Lookup(light);
  if (!r) return;
  // Starts from a cleared light, so colours, direction and attenuation set earlier are lost. Only
  // the record's range carries over; set the colour after the kind.
  platform::Light l = Cleared();
  l.type = platform::LightType::Point;
  l.diffuse = {1, 1, 1, 0};
  l.specular = {1, 1, 1, 1};
  l.position = {x, y, z};
  l.range = r->range;
  l.attenuation0 = 1.0f;
  l.attenuation2 = AttenuationFor(r->range);
  r->light = l;
  r->kind = kKindPoint;
  Apply(light, *r);
}

void SetDirectionalLight(int32_t light, float x, float y, float z) {
  LightRecord* r = Lookup(light);
  if (!r) return;
  // Here x, y and z are a direction, and the position falls back to the origin. The specular
  // colour stays zero, unlike for the other two kinds.
  platform::Light l = Cleared();
  l.type = platform::LightType::Directional;
  l.diffuse = {1, 1, 1, 0};
  l.direction = {x, y, z};
  l.range = 5000.0f;
  l.attenuation0 = 1.0f;
  r->light = l;
  r->kind = kKindDirectional;
  Apply(light, *r);
}

void SetSpotLight(int32_t light, float inner, float outer) {
  LightRecord* r = Lookup(light);
  if (!r) return;
  // The new spot sits at the origin and points straight down, so position and rotate it
  // afterwards. The quadratic attenuation stays 0, which means no fading with distance until
  // SetLightRange or SetLightAttenuation2 sets it.
  platform::Light l = Cleared();
  l.type = platform::LightType::Spot;
  l.diffuse = {1, 1, 1, 0};
  l.specular = {1, 1, 1, 1};
  l.direction = {0, -1, 0};
  l.range = r->range;
  l.falloff = 1.0f;
  l.attenuation0 = 1.0f;
  // The inner cone goes to theta and the outer to phi, both in radians: 90 degrees becomes about
  // 1.5708.
  l.theta = inner * kToRadians;
  l.phi = outer * kToRadians;
  r->light = l;
  r->kind = kKindSpot;
  Apply(light, *r);
}

void SetLightRange(int32_t light, float range) {
  LightRecord* r = Lookup(light);
  if (!r) return;
  // Both copies change: the record's own range feeds later kind changes, the platform one goes to
  // the device. Attenuation 0 and 2 are overwritten, so custom values must be set after the range;
  // attenuation 1 is kept.
  r->range = range;
  r->light.range = range;
  r->light.attenuation0 = 1.0f;
  r->light.attenuation2 = AttenuationFor(range);
  Apply(light, *r);
}

void PositionLight(int32_t light, float x, float y, float z) {
  LightRecord* r = Lookup(light);
  if (!r) return;
  r->light.position = {x, y, z};
  Apply(light, *r);
}

void RotateLight(int32_t light, float ax, float ay, float az) {
  LightRecord* r = Lookup(light);
  if (!r) return;
  // The angles replace the old direction and are not added to it.
  pm::Vec3 d = DirectionFromAngles(ax, ay, az);
  r->light.direction = {d.x, d.y, d.z};
  Apply(light, *r);
}

void PointLight(int32_t light, float x, float y, float z) {
  LightRecord* r = Lookup(light);
  if (!r) return;
  const platform::Vector3& p = r->light.position;
  // Aims from the position stored now: a light at (0, 10, 0) pointed at the origin gets (0, -1,
  // 0). Moving the light later does not aim it again.
  pm::Vec3 d = pm::Vec3Normalize({x - p.x, y - p.y, z - p.z});
  r->light.direction = {d.x, d.y, d.z};
  Apply(light, *r);
}

void SetLightToObjectPosition(int32_t light, int32_t object) {
  LightRecord* r = Lookup(light);
  if (!r) return;
  pm::Vec3 position, look;
  // Copies the position once; the light does not follow the object. The getter fills both vectors,
  // so look is fetched and left unused.
  if (!ObjectPlacement(object, &position, &look)) return;
  r->light.position = {position.x, position.y, position.z};
  Apply(light, *r);
}

void SetLightToObjectOrientation(int32_t light, int32_t object) {
  LightRecord* r = Lookup(light);
  if (!r) return;
  pm::Vec3 position, look;
  if (!ObjectPlacement(object, &position, &look)) return;
  // The look vector is taken as the getter gives it, without normalising.
  r->light.direction = {look.x, look.y, look.z};
  Apply(light, *r);
}

void PositionLightToVector3(int32_t light, int32_t vector) {
  LightRecord* r = Lookup(light);
  // The light is checked first, and the vector only if the light exists, so one bad call raises
  // one error.
  if (!r || !VectorPresent(vector)) return;
  float v[3];
  Vectors()->GetVector3(v, vector);
  r->light.position = {v[0], v[1], v[2]};
  Apply(light, *r);
}

void RotateLightToVector3(int32_t light, int32_t vector) {
  LightRecord* r = Lookup(light);
  if (!r || !VectorPresent(vector)) return;
  float v[3];
  Vectors()->GetVector3(v, vector);
  // The vector holds angles in degrees and not a direction, as for RotateLight.
  pm::Vec3 d = DirectionFromAngles(v[0], v[1], v[2]);
  r->light.direction = {d.x, d.y, d.z};
  Apply(light, *r);
}

void SetVector3ToLightPosition(int32_t vector, int32_t light) {
  LightRecord* r = Lookup(light);
  if (!r || !VectorPresent(vector)) return;
  const platform::Vector3& p = r->light.position;
  Vectors()->SetVector3(vector, p.x, p.y, p.z);
}

void SetVector3ToLightRotation(int32_t vector, int32_t light) {
  LightRecord* r = Lookup(light);
  if (!r || !VectorPresent(vector)) return;
  const platform::Vector3& d = r->light.direction;
  // Passing these angles to RotateLight gives the same direction again, with length 1. They can
  // differ from the angles first used, since z comes back as 0.
  pm::Vec3 a = DirectionToAngles({d.x, d.y, d.z});
  Vectors()->SetVector3(vector, a.x, a.y, a.z);
}

void ColorLight(int32_t light, uint32_t colour) {
  LightRecord* r = Lookup(light);
  if (!r) return;
  // Each byte maps to 0 to 1: 0xFF8000 gives red 1.0, green about 0.502 and blue 0.
  r->light.diffuse.r = static_cast<float>((colour >> 16) & 0xFFu) / 255.0f;
  r->light.diffuse.g = static_cast<float>((colour >> 8) & 0xFFu) / 255.0f;
  r->light.diffuse.b = static_cast<float>(colour & 0xFFu) / 255.0f;
  Apply(light, *r);
}

void ColorLightRGB(int32_t light, int32_t red, int32_t green, int32_t blue) {
  LightRecord* r = Lookup(light);
  if (!r) return;
  // Parts are not limited to 0 to 255, so 510 is stored as 2.0 and a negative part stays negative.
  // The diffuse alpha is kept.
  r->light.diffuse.r = static_cast<float>(red) / 255.0f;
  r->light.diffuse.g = static_cast<float>(green) / 255.0f;
  r->light.diffuse.b = static_cast<float>(blue) / 255.0f;
  Apply(light, *r);
}

void SetLightSpecular(int32_t light, float a, float r, float g, float b) {
  // Alpha comes first in the arguments but last in the stored colour.
  if (LightRecord* rec = LookupStored(light)) rec->light.specular = {r, g, b, a};
}

void SetLightAmbient(int32_t light, float a, float r, float g, float b) {
  if (LightRecord* rec = LookupStored(light)) rec->light.ambient = {r, g, b, a};
}

void SetLightFalloff(int32_t light, float value) {
  if (LightRecord* rec = LookupStored(light)) rec->light.falloff = value;
}

void SetLightAttenuation0(int32_t light, float value) {
  // Lost again when the range or the kind of the light is set, since both write this field.
  if (LightRecord* rec = LookupStored(light)) rec->light.attenuation0 = value;
}

void SetLightAttenuation1(int32_t light, float value) {
  if (LightRecord* rec = LookupStored(light)) rec->light.attenuation1 = value;
}

void SetLightAttenuation2(int32_t light, float value) {
  if (LightRecord* rec = LookupStored(light)) rec->light.attenuation2 = value;
}

void ShowLight(int32_t light) {
  LightRecord* r = Lookup(light);
  if (!r) return;
  Enable(light, true);
  // Sets the low byte to 1 and keeps the rest of the field.
  r->enabled = (r->enabled & ~0xFF) | 1;
}

void HideLight(int32_t light) {
  LightRecord* r = Lookup(light);
  if (!r) return;
  Enable(light, false);
  r->enabled = r->enabled & ~0xFF;
}

// ---- Queries ----

int32_t LightType(int32_t light) {
  LightRecord* r = Lookup(light);
  return r ? r->kind : -1;
}

float LightPositionX(int32_t light) { LightRecord* r = Lookup(light); return r ? r->light.position.x : 0.0f; }
float LightPositionY(int32_t light) { LightRecord* r = Lookup(light); return r ? r->light.position.y : 0.0f; }
float LightPositionZ(int32_t light) { LightRecord* r = Lookup(light); return r ? r->light.position.z : 0.0f; }
float LightDirectionX(int32_t light) { LightRecord* r = Lookup(light); return r ? r->light.direction.x : 0.0f; }
float LightDirectionY(int32_t light) { LightRecord* r = Lookup(light); return r ? r->light.direction.y : 0.0f; }
float LightDirectionZ(int32_t light) { LightRecord* r = Lookup(light); return r ? r->light.direction.z : 0.0f; }

int32_t LightVisible(int32_t light) {
  LightRecord* r = Lookup(light);
  return r && (r->enabled & 0xFF) == 1 ? 1 : 0;
}

float LightRange(int32_t light) {
  LightRecord* r = Lookup(light);
  return r ? r->range : 0.0f;
}

bool GetLightRecord(int32_t light, platform::Light* out) {
  // Uses Find directly, so a missing light raises no error and the addressed light stays as it
  // was.
  LightRecord* r = S.lights.Find(light);
  if (!r) return false;
  *out = r->light;
  return true;
}

// ---- Scene settings ----

void SetAmbientLight(int32_t percent) {
  // The percentage is kept apart from the colour, so either can change without losing the
  // precision of the other.
  S.ambientPercent = percent;
  ApplyAmbient();
}

void ColorAmbientLight(uint32_t colour) {
  S.ambientRed = static_cast<int32_t>((colour >> 16) & 0xFFu);
  S.ambientGreen = static_cast<int32_t>((colour >> 8) & 0xFFu);
  S.ambientBlue = static_cast<int32_t>(colour & 0xFFu);
  ApplyAmbient();
}

// The normalisation and specular switches are not remembered in S, unlike ambient and fog values.
void SetNormalizationOn() { SetDeviceState(platform::RenderState::NormalizeNormals, 1); }
void SetNormalizationOff() { SetDeviceState(platform::RenderState::NormalizeNormals, 0); }
void SetSpecularOn() { SetDeviceState(platform::RenderState::SpecularEnable, 1); }
void SetSpecularOff() { SetDeviceState(platform::RenderState::SpecularEnable, 0); }

// Sends every fog setting and not just the switch, so values stored while no device was present
// take effect here.
void FogOn() {
  if (S.core) S.core->FogFlag = 1;
  SetDeviceState(platform::RenderState::FogEnable, 1);
  SetDeviceState(platform::RenderState::FogColor, S.fogColour);
  SetDeviceState(platform::RenderState::FogVertexMode, static_cast<uint32_t>(platform::FogMode::Linear));
  // Render states are 32-bit integers, so the float's bit pattern is passed and not its rounded
  // value: 1.0 goes as 0x3F800000.
  SetDeviceState(platform::RenderState::FogStart, platform::FloatBits(S.fogStart));
  SetDeviceState(platform::RenderState::FogEnd, platform::FloatBits(S.fogEnd));
}

void FogOff() {
  // Colour and distances stay in S for the next FogOn.
  if (S.core) S.core->FogFlag = 0;
  SetDeviceState(platform::RenderState::FogEnable, 0);
}

void FogColor(uint32_t colour) {
  S.fogColour = colour;
  SetDeviceState(platform::RenderState::FogColor, colour);
}

void FogColorRGB(int32_t red, int32_t green, int32_t blue) {
  // 255, 128, 0 gives 0xFF8000. The parts are not masked, so a green of 256 adds 1 to red.
  FogColor(static_cast<uint32_t>(red) * 65536u + static_cast<uint32_t>(green) * 256u + static_cast<uint32_t>(blue));
}

void FogDistance(float end) {
  // Changes only the far end; the start keeps its last value, 0 by default.
  S.fogEnd = end;
  SetDeviceState(platform::RenderState::FogStart, platform::FloatBits(S.fogStart));
  SetDeviceState(platform::RenderState::FogEnd, platform::FloatBits(end));
}

void FogRange(float start, float end) {
  S.fogStart = start;
  S.fogEnd = end;
  SetDeviceState(platform::RenderState::FogStart, platform::FloatBits(start));
  SetDeviceState(platform::RenderState::FogEnd, platform::FloatBits(end));
}

}  // namespace engine::light
