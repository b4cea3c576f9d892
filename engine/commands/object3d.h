/*
 * Gives game code a flat set of global functions over the 3D object module, so a caller works with
 * int32_t numbers for objects, limbs, meshes, images and effects instead of holding the records
 * behind them. Because those numbers share one type, the compiler cannot catch two that are
 * swapped, and argument order is the main thing to check in a call. Results that do not fit a
 * return value are read back through argument-less getters, as after picking, or written to caller
 * storage. Vertex editing depends on call order: lock one mesh, read or change it through calls
 * that no longer name it, then unlock it.
 */
#pragma once
// The 3D object commands the game calls. Each passes its arguments unchanged
// to the module's entry (engine/object3d/object3d.h describes the checks,
// the error codes and what each command returns when a check fails).
#include <cstdint>

#include "engine/object3d/records.h"

// ---- Loading, deleting, cloning and instancing ----
void LoadObject(const char* file, int32_t object);
// The longer forms have their own names instead of being overloads, so adding an argument means
// changing the name called as well.
void LoadObjectEx(const char* file, int32_t object, int32_t materialMode);
void LoadObjectEx2(const char* file, int32_t object, int32_t materialMode, int32_t textureFlag);
void SaveObject(const char* file, int32_t object);
void LoadMesh(const char* file, int32_t mesh);
void SaveMesh(const char* file, int32_t mesh);
// The third argument is the whole-number level and the fourth the distance. Swapping them still
// compiles, because C++ converts between int32_t and float, and the distance would then lose its
// fraction.
void AddLODToObject(int32_t object, int32_t lodObject, int32_t level, float distance);
int32_t ObjectExist(int32_t object);
void DeleteObject(int32_t object);
void DeleteObjects(int32_t first, int32_t last);
// value is 32 bits wide, so a pointer does not fit in it on a 64-bit build. Pass an index or a
// number that the callback can look up.
void AddObjectDeleteCallback(int32_t object, engine::object3d::DeleteCallback callback, int32_t value);
// The number being created comes first and the source second: CloneObject(20, 10) makes object 20
// from object 10. CloneObjectEx and InstanceObject keep this order.
void CloneObject(int32_t newObject, int32_t sourceObject);
void CloneObjectEx(int32_t newObject, int32_t sourceObject, int32_t shareAnimation);
void InstanceObject(int32_t newObject, int32_t sourceObject);
void DeleteMesh(int32_t mesh);

// ---- Placing and turning ----
void PositionObject(int32_t object, float x, float y, float z);
void RotateObject(int32_t object, float x, float y, float z);
void XRotateObject(int32_t object, float angle);
void YRotateObject(int32_t object, float angle);
void ZRotateObject(int32_t object, float angle);
void ScaleObject(int32_t object, float x, float y, float z);
void PointObject(int32_t object, float x, float y, float z);
void MoveObject(int32_t object, float distance);
void MoveObjectUp(int32_t object, float distance);
void MoveObjectDown(int32_t object, float distance);
void MoveObjectLeft(int32_t object, float distance);
void MoveObjectRight(int32_t object, float distance);
void TurnObjectLeft(int32_t object, float angle);
void TurnObjectRight(int32_t object, float angle);
void PitchObjectUp(int32_t object, float angle);
void PitchObjectDown(int32_t object, float angle);
void RollObjectLeft(int32_t object, float angle);
void RollObjectRight(int32_t object, float angle);
// Takes no angles, only the object whose turning order is chosen. Order matters because turns
// about different axes do not commute: 90 degrees about X and then Y carries (0, 1, 0) to (0, 0,
// 1) and on to (1, 0, 0), while Y first leaves it in place and X then ends at (0, 0, 1).
void SetObjectRotationXYZ(int32_t object);
void SetObjectRotationZYX(int32_t object);
void FixObjectPivot(int32_t object);
void SetObjectToObjectOrientation(int32_t object, int32_t other);
// withPivot stands last, after both object numbers, and the plain form has no way to express it.
void SetObjectToObjectOrientationEx(int32_t object, int32_t other, int32_t withPivot);
void SetObjectToCameraOrientation(int32_t object);
// The four camera vector getters and the view matrix getter take no camera number, so the caller
// cannot choose a camera through them. A float pointer carries no length either: the caller must
// supply room for the whole result, and a matrix needs more than a vector.
float* GetCameraLookVector(float* out);
float* GetCameraPositionVector(float* out);
float* GetCameraUpVector(float* out);
float* GetCameraRightVector(float* out);
float* GetCurrentCameraViewMatrix(float* out);
// The object being changed comes first; other and limb together name the limb it is matched to. A
// limb number means something only beside its object's number.
void SetObjectToLimbOrientation(int32_t object, int32_t other, int32_t limb);
void GlueObjectToLimb(int32_t object, int32_t target, int32_t limb);
void GlueObjectToLimbEx(int32_t object, int32_t target, int32_t limb, int32_t mode);
// Needs only the object, not the target or limb that was given to GlueObjectToLimb.
void UnglueObject(int32_t object);
// The matrix is read through a const pointer with no length, so the caller must make sure that a
// full matrix lies behind it.
void SetObjectWorldMatrix(int32_t object, const float* matrix);
void CalculateObjectBoundsCmd(int32_t object);

// ---- Reading placement back ----
float ObjectPositionX(int32_t object);
// Position and angles are read one component per call. Read all three before moving or turning the
// object, or the values will mix two placements.
float ObjectPositionY(int32_t object);
float ObjectPositionZ(int32_t object);
float ObjectAngleX(int32_t object);
float ObjectAngleY(int32_t object);
float ObjectAngleZ(int32_t object);
// Hands back an address, unlike GetCameraPositionVector, which is given the caller's own floats to
// fill. Declare a const float* p and pass &p; the floats behind p can be read but not written
// through it.
void GetObjectPositionVector(int32_t object, const float** out);

// ---- Limbs ----
void OffsetLimb(int32_t object, int32_t limb, float x, float y, float z);
// The Ex forms of the three limb setters end in updateBounds, which lets a caller decide about the
// bounds call by call. It follows the three floats, so it is the sixth argument.
void OffsetLimbEx(int32_t object, int32_t limb, float x, float y, float z, int32_t updateBounds);
void RotateLimb(int32_t object, int32_t limb, float x, float y, float z);
void RotateLimbEx(int32_t object, int32_t limb, float x, float y, float z, int32_t updateBounds);
void ScaleLimb(int32_t object, int32_t limb, float x, float y, float z);
void ScaleLimbEx(int32_t object, int32_t limb, float x, float y, float z, int32_t updateBounds);
float LimbOffsetX(int32_t object, int32_t limb);
float LimbOffsetY(int32_t object, int32_t limb);
float LimbOffsetZ(int32_t object, int32_t limb);
float LimbAngleX(int32_t object, int32_t limb);
float LimbAngleY(int32_t object, int32_t limb);
float LimbAngleZ(int32_t object, int32_t limb);
float LimbScaleX(int32_t object, int32_t limb);
float LimbScaleY(int32_t object, int32_t limb);
float LimbScaleZ(int32_t object, int32_t limb);
// Separate from LimbOffsetX, which reads the value that OffsetLimb deals in. The position and
// direction getters have no setter of the same kind here.
float LimbPositionX(int32_t object, int32_t limb);
float LimbPositionY(int32_t object, int32_t limb);
float LimbPositionZ(int32_t object, int32_t limb);
float LimbDirectionX(int32_t object, int32_t limb);
float LimbDirectionY(int32_t object, int32_t limb);
float LimbDirectionZ(int32_t object, int32_t limb);
void GetLimbWorldMatrix(int32_t object, int32_t limb, float* out);

// Second name of YRotateObject.
void SetObjectAngleY(int32_t object, float angle);


// ---- Appearance ----
void SetObjectRenderFlags(int32_t object, int32_t solid, int32_t transparency, int32_t cull);
// Each longer form in this family adds one argument at the end, in the order filter, light, fog,
// ambient. SetObjectRenderFlagsFog(5, 1, 0, 1, 2, 1, 0) therefore gives object 5 solid 1,
// transparency 0, cull 1, filter 2, light 1 and fog 0.
void SetObjectRenderFlagsFilter(int32_t object, int32_t solid, int32_t transparency, int32_t cull, int32_t filter);
void SetObjectRenderFlagsLight(int32_t object, int32_t solid, int32_t transparency, int32_t cull, int32_t filter, int32_t light);
void SetObjectRenderFlagsFog(int32_t object, int32_t solid, int32_t transparency, int32_t cull, int32_t filter, int32_t light, int32_t fog);
void SetObjectRenderFlagsAmbient(int32_t object, int32_t solid, int32_t transparency, int32_t cull, int32_t filter, int32_t light, int32_t fog, int32_t ambient);
void SetObjectWireframe(int32_t object, int32_t on);
void SetObjectCull(int32_t object, int32_t mode);
void SetObjectFilter(int32_t object, int32_t filter);
// The stage goes between the object and the setting, here and in the texture commands with Stage
// in their names, so the second argument changes meaning when moving from the short form.
void SetObjectFilterStage(int32_t object, int32_t stage, int32_t filter);
void SetObjectLight(int32_t object, int32_t on);
void SetObjectFog(int32_t object, int32_t on);
void SetObjectAmbient(int32_t object, int32_t on);
void DisableObjectZRead(int32_t object);
void EnableObjectZRead(int32_t object);
void DisableObjectZWrite(int32_t object);
void EnableObjectZWrite(int32_t object);
void DisableObjectZBias(int32_t object);
// Both bias values must be given on each enable. DisableObjectZBias takes none, so code that
// switches the bias off and on again has to keep them itself.
void EnableObjectZBias(int32_t object, float slopeScale, float bias);
void SetObjectMipmapBias(int32_t object, float bias);
// The second argument is a mesh index, not a limb number as in SetLimbEffect. A limb can be
// without a mesh, so the two numberings need not agree.
void SetObjectMipmapBiasLimb(int32_t object, int32_t meshIndex, float bias);
void SetObjectSmoothing(int32_t object, int32_t percent);
void SetObjectNormals(int32_t object);
void HideObject(int32_t object);
void ShowObject(int32_t object);
void LockObjectOn(int32_t object);
void LockObjectOff(int32_t object);
void DisableObjectZDepth(int32_t object);
void EnableObjectZDepth(int32_t object);
void GhostObjectOnMode(int32_t object, int32_t mode);
void GhostObjectOn(int32_t object);
void GhostObjectOff(int32_t object);
void SetObjectMask(int32_t object, int32_t mask);
void SetObjectMaskEx(int32_t object, int32_t mask, int32_t unused1, int32_t unused2, int32_t value);
void SetObjectFOV(int32_t object, float fov);
void SetObjectWorldSpace(int32_t object, int32_t flag);
void ExcludeObjectOn(int32_t object);
void ExcludeObjectOff(int32_t object);
// The colour is one packed 32-bit value, unlike SetShadowColor and SetReflectionColor, which take
// red, green, blue and alpha as separate arguments.
void ColorObject(int32_t object, uint32_t colour);
void SetObjectColorMaterial(int32_t object, uint32_t colour);
void SetObjectDiffuseLevel(int32_t object, int32_t percent);
void SetObjectAmbience(int32_t object, uint32_t colour);
void SetObjectSpecular(int32_t object, uint32_t colour);
void SetObjectSpecularPower(int32_t object, float power);
// Sets colour and power in one call, where SetObjectSpecular and SetObjectSpecularPower take one
// each.
void SetObjectSpecularEx(int32_t object, uint32_t colour, float power);
void SetObjectEmissive(int32_t object, uint32_t colour);
// Alpha is a whole percentage here, while SetShadowColor counts its alpha from 0 to 255. Half
// strength is 50 in this call but about 128 in that one, so a value cannot be carried over
// unconverted.
void SetObjectAlpha(int32_t object, int32_t percent);
void SetObjectTransparency(int32_t object, int32_t mode);
void TextureObject(int32_t object, int32_t image);
void TextureObjectStage(int32_t object, int32_t stage, int32_t image);
void ScrollObjectTexture(int32_t object, float u, float v);
void ScrollObjectTextureStage(int32_t object, int32_t stage, float u, float v);
void ScaleObjectTexture(int32_t object, float u, float v);
void ScaleObjectTextureStage(int32_t object, int32_t stage, float u, float v);
void SetObjectTextureMode(int32_t object, int32_t addressMode, int32_t mipMode);
void SetObjectTextureModeStage(int32_t object, int32_t stage, int32_t addressMode, int32_t mipMode);
void SetLightMappingOn(int32_t object, int32_t image);
void SetLightMappingOnEx(int32_t object, int32_t image, int32_t keepImages);
void SetSphereMappingOn(int32_t object, int32_t image);
void SetDetailMappingOn(int32_t object, int32_t image);
// The longest of four blend forms. SetBlendMappingOnEx drops the limb, SetBlendMappingOn also
// drops arg1 to arg4, and SetBlendMappingOnSimple keeps just object, image and operation. The
// second argument is thus a limb, a stage, a stage and an image in turn: image 12 with operation 3
// is (5, 1, 12, 0, 3) in SetBlendMappingOn on stage 1 but (5, 12, 3) in the simple form.
void SetBlendMappingOnLimb(int32_t object, int32_t limb, int32_t stage, int32_t image, int32_t texCoordMode, int32_t operation, int32_t arg1, int32_t arg2, int32_t arg3, int32_t arg4);
void SetBlendMappingOnEx(int32_t object, int32_t stage, int32_t image, int32_t texCoordMode, int32_t operation, int32_t arg1, int32_t arg2, int32_t arg3, int32_t arg4);
void SetBlendMappingOn(int32_t object, int32_t stage, int32_t image, int32_t texCoordMode, int32_t operation);
void SetBlendMappingOnSimple(int32_t object, int32_t image, int32_t operation);
// Takes a stage and an image but no shader slot; the shader itself is chosen with
// SetPixelShaderOn.
void SetPixelShaderTexture(int32_t object, int32_t stage, int32_t image);
void ShowObjectBounds(int32_t object);
void ShowLimbBounds(int32_t object, int32_t limb);
void HideObjectBounds(int32_t object);

// ---- Primitive objects ----
void MakeObjectSphere(int32_t object, float diameter);
void MakeObjectSphereEx(int32_t object, float diameter, int32_t rows, int32_t segments);
void MakeObjectBox(int32_t object, float width, float height, float depth);
void MakeObjectCube(int32_t object, float size);
void MakeObjectPlane(int32_t object, float width, float height);
// size is a whole number, unlike the float size of the cube, pyramid, cylinder and cone. Passing
// 2.5 makes a square of 2, while MakeObjectCube receives the full 2.5.
void MakeObjectSquare(int32_t object, int32_t size);
// The order of the three corners sets the winding, so exchanging two of them turns the face the
// other way, which matters when back faces are culled.
void MakeObjectTriangle(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3);
void MakeObjectPyramid(int32_t object, float size);
void MakeObjectCylinder(int32_t object, float size);
void MakeObjectCone(int32_t object, float size);
void MakeObjectFromMesh(int32_t object, int32_t mesh, int32_t image);
// The new object comes first, then the object and limb it is taken from.
void MakeObjectFromLimb(int32_t newObject, int32_t object, int32_t limb);
void RebuildObjectRootLimb(int32_t object, int32_t format, int32_t vertexCount, int32_t indexCount);

// ---- The static universe ----
void MakeUniverse(float x, float y, float z);
void ClearUniverse();
// The distance to the nearest wall hit before the end point (at least 1), 0 for none.
int32_t UniverseRayCast(float x1, float y1, float z1, float x2, float y2, float z2);
// 1 when the ellipsoid met a wall on its way (the static slide getters then tell where it ends).
int32_t UniverseSlide(float x1, float y1, float z1, float x2, float y2, float z2, float heightFactor);
int32_t AddObjectToUniverse(int32_t object, int32_t collisionMode, int32_t collisionTag, int32_t shadowMode,
                            int32_t coverKind);
// Same arguments as AddObjectToUniverse with the limb put in second place, which moves each later
// argument along by one.
int32_t AddLimbToUniverse(int32_t object, int32_t limb, int32_t collisionMode, int32_t collisionTag,
                          int32_t shadowMode, int32_t coverKind);
int32_t UniverseNoOp(int32_t value);
void ShowUniverseAreas();
void HideUniverseAreas();
void SetUniverseOption();
void ResetUniverseOption();
void SetUniverseValue(int32_t value);
int32_t BuildUniverse();
void AddDynamicObjectToUniverse(int32_t object);
void RemoveDynamicObjectFromUniverse(int32_t object);
// The vector holds raw pointers, so clearing or destroying it releases only the list and deletes
// no mesh record.
void GetUniverseMeshList(std::vector<engine::object3d::MeshRecord*>& out);

// ---- Animation ----
void PlayObject(int32_t object);
void PlayObjectFrom(int32_t object, int32_t start);
void PlayObjectRange(int32_t object, int32_t start, int32_t end);
void LoopObject(int32_t object);
void LoopObjectFrom(int32_t object, int32_t start);
void LoopObjectRange(int32_t object, int32_t start, int32_t end);
void StopObject(int32_t object);
void SetObjectSpeed(int32_t object, int32_t speed);
void SetObjectInterpolation(int32_t object, int32_t percent);
// Takes a fraction, but ObjectFrame truncates: after setting 12.75 a read gives 12. Writing that
// result back would move the object off its place, so keep the float if the exact frame matters.
void SetObjectFrame(int32_t object, float frame);
// The frame is already whole on arrival, so a float argument such as 12.75 is cut to 12 before the
// command runs.
void SetObjectFrameInteger(int32_t object, int32_t frame);
void SetObjectFrameEx(int32_t object, float frame, int32_t mode);
void AppendObjectAnimation(const char* file, int32_t object, int32_t frame);
// The current frame, truncated to an integer.
int32_t ObjectFrame(int32_t object);
int32_t TotalObjectFrames(int32_t object);
int32_t ObjectPlaying(int32_t object);
int32_t ObjectLooping(int32_t object);
// Returns a float although SetObjectSpeed takes an int32_t, so passing the result straight back
// cuts off any fraction. ObjectInterpolation and SetObjectInterpolation differ in the same way.
float ObjectSpeed(int32_t object);
float ObjectInterpolation(int32_t object);

// ---- Limb tree ----
void AddLimb(int32_t object, int32_t limb, int32_t mesh);
void RemoveLimb(int32_t object, int32_t limb);
// Parent first, then child: LinkLimb(5, 1, 3) puts limb 3 of object 5 under limb 1.
void LinkLimb(int32_t object, int32_t parent, int32_t child);
void ChangeLimbMesh(int32_t object, int32_t limb, int32_t mesh);

// ---- Limb appearance (acts on the limb's mesh; nothing without one) ----
void HideLimb(int32_t object, int32_t limb);
void ShowLimb(int32_t object, int32_t limb);
void ExcludeLimbOn(int32_t object, int32_t limb);
void ExcludeLimbOff(int32_t object, int32_t limb);
void TextureLimb(int32_t object, int32_t limb, int32_t image);
void TextureLimbStage(int32_t object, int32_t limb, int32_t stage, int32_t image);
void ColorLimb(int32_t object, int32_t limb, uint32_t colour);
void ScrollLimbTexture(int32_t object, int32_t limb, float u, float v);
void ScrollLimbTextureStage(int32_t object, int32_t limb, int32_t stage, float u, float v);
void ScaleLimbTexture(int32_t object, int32_t limb, float u, float v);
void ScaleLimbTextureStage(int32_t object, int32_t limb, int32_t stage, float u, float v);
void SetLimbSmoothing(int32_t object, int32_t limb, int32_t percent);
void SetLimbNormals(int32_t object, int32_t limb);

// ---- Limb queries ----
int32_t ObjectLimbCount(int32_t object);
int32_t LimbExist(int32_t object, int32_t limb);
int32_t LimbCheck(int32_t object, int32_t limb);
int32_t LimbVisible(int32_t object, int32_t limb);
int32_t LimbTexture(int32_t object, int32_t limb);
// Returns a pointer to characters, not a string object. Comparing two results with == compares
// addresses, so use a text comparison, and copy the name if it has to be kept.
const char* LimbName(int32_t object, int32_t limb);
const char* LimbTextureName(int32_t object, int32_t limb);
// Returns nothing to the caller; code that needs to walk the limbs should use ObjectLimbCount and
// the queries that take a limb number.
void ListObjectLimbs(int32_t object);
int32_t MeshExist(int32_t mesh);

// ---- Custom data ----
void MakeObjectDataFromMemblock(int32_t memblock, int32_t object);
void MakeMemblockFromObjectData(int32_t memblock, int32_t object);
void DeleteObjectData(int32_t object);

// ---- Mesh table ----
void MakeMeshFromObject(int32_t mesh, int32_t object);
void MakeMeshFromObjectEx(int32_t mesh, int32_t object, int32_t flag);
// The result comes last, unlike MakeMeshFromObject, where it comes first. MakeReducedMesh(3, 500,
// 4) reads mesh 3, aims at 500 vertices and makes mesh 4.
void MakeReducedMesh(int32_t mesh, int32_t targetVertices, int32_t newMesh);
void MakeMeshVoxelGrid(int32_t mesh, float a, float b, int32_t nx, int32_t ny, int32_t nz);
// ---- Object queries and picking ----
int32_t ObjectVisible(int32_t object);
float ObjectSize(int32_t object);
float ObjectSizeEx(int32_t object, int32_t scaled);
float ObjectSizeX(int32_t object);
float ObjectSizeY(int32_t object);
float ObjectSizeZ(int32_t object);
float ObjectSizeXEx(int32_t object, int32_t scaled);
float ObjectSizeYEx(int32_t object, int32_t scaled);
float ObjectSizeZEx(int32_t object, int32_t scaled);
int32_t ObjectScreenX(int32_t object);
int32_t ObjectScreenY(int32_t object);
int32_t ObjectInScreen(int32_t object);
int32_t PickObject(int32_t screenX, int32_t screenY, int32_t first, int32_t last);
// Returns nothing itself; the result is read with GetPickVectorX, GetPickVectorY and
// GetPickVectorZ. Those take no argument and so cannot tell one calculation from another: read all
// three before calculating again.
void CalculatePickVector(int32_t screenX, int32_t screenY, float distance);
float GetPickDistance();
float GetPickVectorX();
float GetPickVectorY();
float GetPickVectorZ();
// Takes the two end points of a line, not a start and a direction. To test 50 units along X from
// (10, 0, 0), pass (60, 0, 0) as the second point.
float IntersectObject(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2);
int32_t ObjectMeshContainsBox(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2);
int32_t GetObjectEngineStatistic(int32_t kind);

// ---- Vertex data (one locked mesh at a time) ----
void LockVertexDataForLimb(int32_t object, int32_t limb, int32_t mode);
void LockVertexDataForLimbDefault(int32_t object, int32_t limb);
// Locks by mesh number, where the limb forms reach a mesh through an object and a limb.
void LockVertexDataForMesh(int32_t mesh);
// Ends the work on the locked mesh. Call it on each path out of the editing code, early returns
// included, since only one mesh can be locked at a time.
void UnlockVertexData();
// Carries no normal, so code that reshapes a surface also has to supply new ones with
// SetVertexDataNormals if the lighting is to follow the new shape.
void SetVertexDataPosition(int32_t vertex, float x, float y, float z);
void SetVertexDataNormals(int32_t vertex, float nx, float ny, float nz);
void SetVertexDataDiffuse(int32_t vertex, uint32_t colour);
void SetVertexDataUV(int32_t vertex, float u, float v);
void SetVertexDataUVStage(int32_t vertex, int32_t set, float u, float v);
// Has no matching getter here, so a caller that needs the size later must remember it.
void SetVertexDataSize(int32_t vertex, float size);
// index is the place in the index list and value the vertex that place refers to: SetIndexData(7,
// 2) makes place 7 use vertex 2. Swapping the two still compiles but changes a different triangle
// corner.
void SetIndexData(int32_t index, int32_t value);
int32_t GetVertexDataVertexCount();
int32_t GetVertexDataIndexCount();
float GetVertexDataPositionX(int32_t vertex);
float GetVertexDataPositionY(int32_t vertex);
float GetVertexDataPositionZ(int32_t vertex);
float GetVertexDataNormalsX(int32_t vertex);
float GetVertexDataNormalsY(int32_t vertex);
float GetVertexDataNormalsZ(int32_t vertex);
uint32_t GetVertexDataDiffuse(int32_t vertex);
float GetVertexDataU(int32_t vertex);
float GetVertexDataV(int32_t vertex);
float GetVertexDataUStage(int32_t vertex, int32_t set);
float GetVertexDataVStage(int32_t vertex, int32_t set);
int32_t GetIndexData(int32_t index);
// Changes how much data is locked, so counts read earlier no longer hold. Ask
// GetVertexDataVertexCount and GetVertexDataIndexCount again before looping.
void AddMeshToVertexData(int32_t mesh);
// Vertices and indices are given as two separate ranges, vertices first. Remaining indices refer
// to vertices by number, so the two ranges have to be chosen to fit each other.
void DeleteMeshFromVertexData(int32_t firstVertex, int32_t endVertex, int32_t firstIndex, int32_t endIndex);
// Takes one mesh number, because the other operand is the locked data. PerformCSGMerge takes two
// object numbers instead.
void PerformCSGMergeOnVertexData(int32_t mesh);
void PerformCSGClipBothOnVertexData(int32_t mesh);
void PerformCSGClipFirstOnVertexData(int32_t mesh);

// ---- Meshes and memory blocks (through the memory-block module) ----
void MeshToMemblock(int32_t mesh, int32_t block);
void MemblockToMesh(int32_t block, int32_t mesh);

// ---- Object collision (the static world does the work; engine/object3d/collision_commands.h) ----
void SetObjectCollisionOn(int32_t object);
void SetObjectCollisionOff(int32_t object);
// Second name of SetObjectCollisionOff.
void CollisionOffForObject(int32_t object);
// The box is given by two corners, not by a corner and a size: a box 10 wide starting at x 5 has
// x1 5 and x2 15.
void MakeObjectCollisionBox(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2, int32_t rotated);
void RemoveObjectCollisionBox(int32_t object);
void UseObjectCollisionSpheres(int32_t object);
void UseObjectCollisionBoxes(int32_t object);
void UseObjectCollisionPolygons(int32_t object);
void SetObjectRadius(int32_t object, float radius);
void SetObjectAutoCollision(int32_t object, float radius, int32_t response);
// The first number is a camera, not an object, although the rest matches SetObjectAutoCollision.
void SetCameraAutoCollision(int32_t camera, float radius, int32_t response);
void ApplyAutoCollisionNow();
void SetGlobalCollisionOn();
void SetGlobalCollisionOff();
// Second name of SetGlobalCollisionOff.
void GlobalCollisionOff();
int32_t ObjectCollision(int32_t object, int32_t other);
int32_t ObjectHit(int32_t object, int32_t other);
// The arguments form two pairs, each an object followed by its own limb; LimbHit uses the same
// order.
int32_t LimbCollision(int32_t object, int32_t limb, int32_t other, int32_t otherLimb);
int32_t LimbHit(int32_t object, int32_t limb, int32_t other, int32_t otherLimb);
float ObjectCollisionRadius(int32_t object);
float ObjectCollisionCenterX(int32_t object);
float ObjectCollisionCenterY(int32_t object);
float ObjectCollisionCenterZ(int32_t object);
// Takes no object, unlike ObjectCollisionCenterX, so the caller cannot ask for a particular
// object's result. Read X, Y and Z together, before further collision work.
float GetObjectCollisionX();
float GetObjectCollisionY();
float GetObjectCollisionZ();

// ---- Mesh boolean operations (the static world does the work; engine/object3d/csg_commands.h) ----
// Every mesh of the first object against every visible mesh of the second;
// operation 1 union, 2 difference with caps, 3 difference without, 4 the
// triangles inside the second's box.
void PerformCSG(int32_t object, int32_t other, int32_t operation);
void PerformCSGMerge(int32_t object, int32_t other);
// The order of the two objects matters whenever one shape is cut by another. In one dimension, 0
// to 10 cut by 5 to 15 leaves 0 to 5, while the swapped order leaves 10 to 15.
void PerformCSGClipBoth(int32_t object, int32_t other);
void PerformCSGClipFirst(int32_t object, int32_t other);
void PerformCSGRemoveInsideBox(int32_t object, int32_t other);

// ---- Stencil shadows, mirrors and the screen quad (engine/object3d/stencil.h) ----
void SetShadowShadingOn(int32_t object);
// Mode 1: the volume is extruded by its effect within range (-1: 1000); any
// other: on the processor. Mesh above 0: the volume comes from that mesh.
void SetShadowShadingOnCore(int32_t object, int32_t mesh, int32_t range, int32_t mode);
void SetShadowShadingOff(int32_t object);
void SetReflectionShadingOn(int32_t object);
void SetObjectStencilShadingOff(int32_t object);
// Light -1: the point (x, y, z).
void SetShadowLightSource(int32_t light, float x, float y, float z);
void SetShadowDepthRange(int32_t mode, float nearZ, float farZ);
// Alpha is the shade's full strength, 0 to 255.
void SetShadowColor(int32_t red, int32_t green, int32_t blue, int32_t alpha);
// Layers of the shade, 1 to 64.
void SetShadowShades(int32_t count);
void SetReflectionColor(int32_t red, int32_t green, int32_t blue, int32_t alpha);
// Bit 0: new objects share the manager's buffers (1) or have their own (0);
// modes 0 to 7 also set the sort mode mode / 2.
void SetObjectRenderMode(int32_t mode);
void EnableStencilClear();
void DisableStencilClear();
// The stage comes first and there is no object number, since there is just the one quad.
void SetCameraQuadTexture(int32_t stage, int32_t image);
void SetCameraQuadEffect(int32_t effect);
// Flag 1 draws the quad and gives 1; any other gives 1 when the quad exists.
int32_t DrawCameraQuad(int32_t flag);

// ---- Effects and shaders on objects ----
void SetObjectEffect(int32_t object, int32_t effect);
void SetLimbEffect(int32_t object, int32_t limb, int32_t effect);
void SetBumpMappingOn(int32_t object, int32_t image);
void SetCartoonShadingOn(int32_t object, int32_t image, int32_t edgeImage);
void SetRainbowShadingOn(int32_t object, int32_t image);
// A cube has six faces, hence six images. Their order decides which face each one lands on, so
// exchanging two numbers gives a wrong but still valid picture.
void SetCubeMappingOn(int32_t object, int32_t i1, int32_t i2, int32_t i3, int32_t i4, int32_t i5, int32_t i6);
// LoadEffect is the one overloaded name among these commands. Taking its address needs a target
// type that picks the three- or four-argument form.
void LoadEffect(const char* file, int32_t effect, int32_t value);
void LoadEffect(const char* file, int32_t effect, int32_t value, int32_t flag);
void DeleteEffect(int32_t effect);
// Takes a file instead of an effect number and returns none. Where constants or a technique have
// to be set afterwards, LoadEffect followed by SetObjectEffect leaves the caller with a number to
// use.
void SetObjectEffectFile(int32_t object, const char* file, int32_t flag);
int32_t EffectExist(int32_t effect);
void SetEffectTechnique(int32_t effect, const char* name);
void SetEffectTranspose(int32_t effect, int32_t flag);
void SetEffectConstantBoolean(int32_t effect, const char* name, int32_t value);
void SetEffectConstantInteger(int32_t effect, const char* name, int32_t value);
void SetEffectConstantFloat(int32_t effect, const char* name, float value);
// vector is a number that refers to a vector, not a pointer to floats; SetEffectConstantMatrix and
// the two vertex shader constant commands take numbers in the same way.
void SetEffectConstantVector(int32_t effect, const char* name, int32_t vector);
void SetEffectConstantMatrix(int32_t effect, const char* name, int32_t matrix);
void PerformChecklistForEffectValues(int32_t effect);
void PerformChecklistForEffectErrors();
// The slot ties the vertex shader calls together: use the same number for the declaration, its
// elements, the shader file and the constants. elementCount says how many elements
// SetVertexShaderStreamElement is to describe.
void CreateVertexShaderDeclaration(int32_t slot, int32_t elementCount);
void SetVertexShaderStreamElement(int32_t slot, int32_t element, int32_t usage, int32_t type);
void CreateVertexShaderFromFile(int32_t slot, const char* file);
void SetVertexShaderVector(int32_t slot, int32_t reg, int32_t vector);
void SetVertexShaderMatrix(int32_t slot, int32_t reg, int32_t matrix);
void DeleteVertexShader(int32_t slot);
int32_t VertexShaderExist(int32_t slot);
// The object comes first here, whereas the commands that create and fill a shader start with the
// slot. SetVertexShaderOff needs only the object.
void SetVertexShaderOn(int32_t object, int32_t slot);
void SetVertexShaderOff(int32_t object);
// A Direct3D vertex format code is a set of bits joined with OR. To add one component, combine its
// bit with those already wanted; passing that bit alone asks for a format without the others.
void ConvertObjectFVF(int32_t object, int32_t fvf);
void CreatePixelShaderFromFile(int32_t slot, const char* file);
void DeletePixelShader(int32_t slot);
// Answers for pixel shaders only. Slot 1 here and slot 1 in VertexShaderExist are separate
// questions, so check each kind with its own command.
int32_t PixelShaderExist(int32_t slot);
void SetPixelShaderOn(int32_t object, int32_t slot);
void SetPixelShaderOff(int32_t object);
