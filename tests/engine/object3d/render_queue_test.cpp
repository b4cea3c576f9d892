// The render queue, the state cache and the passes on the null device, through
// a device that records what they send.
#include <algorithm>

#include "engine/object3d/appearance.h"
#include "tests/engine/object3d/render_fixture.h"

namespace objtest {
namespace {

using platform::RenderState;

// Each test gets newly started modules, so object and image numbers can be used again from 1.
class RenderQueue : public RenderTest {
 protected:
  void SetUp() override { StartNull(); }

  // The registry's passes for one camera (its loop number set by hand).
  size_t DrawsForCamera(int32_t camera) {
    core_->LoopCamera = camera;
    // Calls from the test's own set-up are dropped, so the result counts the draws of this one
    // run.
    recorder_->Forget();
    engine::core::RunUpdateRegistry();
    core_->LoopCamera = 0;
    return recorder_->draws.size();
  }
  static std::vector<int32_t> Numbers(const std::vector<o3::ObjectRecord*>& list) {
    std::vector<int32_t> n;
    for (const o3::ObjectRecord* r : list) n.push_back(r->ownNumber);
    return n;
  }
  // A mesh-drawing frame for one mesh: the pass states, then the mesh.
  bool DrawOne(o3::MeshRecord* mesh) {
    o3::ObjectManager& q = o3::Queue();
    EXPECT_TRUE(q.BeginPassStates());
    EXPECT_TRUE(q.ResetRenderStates());
    // Forgetting comes after the set-up, so the records hold only what the mesh itself sends; a
    // state the cache already holds is missing from them. The callers render a frame first, which
    // gives the mesh its place in a buffer.
    recorder_->Forget();
    return q.DrawMesh(mesh);
  }
};

TEST_F(RenderQueue, RemovingAPooledMeshReleasesItsBufferAndNeighboursAreReplacedNextPass) {
  MakeImage(1, 0xFFFFFFFFu);
  for (int32_t n : {1, 2, 3}) {
    MakeCube(n, 1);
    // A new object asks for buffers of its own; 0 puts its meshes into the shared pool instead.
    Object(n)->ownBuffers = 0;
  }
  RenderFrame();
  ASSERT_NE(StreamOf(1), nullptr);
  EXPECT_EQ(StreamOf(1), StreamOf(2));
  EXPECT_EQ(StreamOf(2), StreamOf(3));
  EXPECT_EQ(o3::Queue().VertexPoolCount(), 1);
  // Each mesh's vertices follow the one before in the shared buffer.
  EXPECT_EQ(Mesh(2)->bufferPlace->baseVertex, 24);

  // The three meshes share one buffer, and removing one releases it whole, so the other two must
  // lose their places as well.
  o3::Queue().RemoveMesh(Mesh(2), true);
  EXPECT_EQ(Mesh(2)->bufferPlace, nullptr);
  EXPECT_EQ(Mesh(1)->bufferPlace, nullptr) << "a place in a released buffer would draw freed memory";
  EXPECT_EQ(Mesh(3)->bufferPlace, nullptr);
  EXPECT_EQ(o3::Queue().VertexPoolCount(), 0);
  EXPECT_EQ(o3::Queue().IndexPoolCount(), 0);

  // The neighbours are placed again in a new shared buffer, while the removed mesh stays out
  // although its object still exists.
  RenderFrame();
  ASSERT_NE(StreamOf(1), nullptr);
  EXPECT_EQ(StreamOf(1), StreamOf(3));
  EXPECT_EQ(Mesh(2)->bufferPlace, nullptr);
  EXPECT_EQ(Mesh(1)->readdMark, 0);
  EXPECT_EQ(DrawOrder({1, 3}), (std::vector<int32_t>{1, 3}));
}

TEST_F(RenderQueue, DeletedObjectsGiveTheirBuffersBack) {
  MakeImage(1, 0xFFFFFFFFu);
  // Both cubes keep the default of separate buffers, which gives two pools of one mesh each.
  MakeCube(1, 1);
  MakeCube(2, 1);
  RenderFrame();
  EXPECT_EQ(o3::Queue().VertexPoolCount(), 2);
  o3::DeleteObject(1);
  // The count is checked after another frame, which gives the queue the chance to drop what the
  // deleted object left.
  RenderFrame();
  EXPECT_EQ(o3::Queue().VertexPoolCount(), 1);
  EXPECT_EQ(o3::Queue().Candidates().size(), 1u);
}

// Objects deleted a few at a time: a buffer goes back only when no mesh of a
// remaining object lies in it, and the meshes that remain are still drawn
// from a place in a buffer.
TEST_F(RenderQueue, DeletionsReleaseOnlyTheBuffersNoRemainingMeshUses) {
  MakeImage(1, 0xFFFFFFFFu);
  // 1-6 share the pool's buffer; 7-9 have a buffer each.
  for (int32_t n = 1; n <= 9; ++n) {
    MakeCube(n, 1);
    Object(n)->ownBuffers = n <= 6 ? 0 : 1;
  }
  RenderFrame();
  // One shared buffer for objects 1 to 6 and one each for 7, 8 and 9.
  ASSERT_EQ(o3::Queue().VertexPoolCount(), 4);
  // The steps build on each other. The shared buffer outlasts the first three because object 6
  // still lies in it; deleting 8 takes one separate buffer, deleting 6 and 9 takes the shared one
  // and another, and 7 leaves none.
  struct Step {
    std::vector<int32_t> deleted;
    int32_t pools;
    std::vector<int32_t> drawn;
  } steps[] = {
      {{2, 5}, 4, {1, 3, 4, 6, 7, 8, 9}},
      {{8}, 3, {1, 3, 4, 6, 7, 9}},
      {{1, 3, 4}, 3, {6, 7, 9}},
      {{6, 9}, 1, {7}},
      {{7}, 0, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::PrintToString(step.deleted));
    for (int32_t n : step.deleted) o3::DeleteObject(n);
    RenderFrame();
    EXPECT_EQ(o3::Queue().VertexPoolCount(), step.pools);
    for (int32_t n : step.drawn) {
      ASSERT_NE(Mesh(n)->bufferPlace, nullptr) << "object " << n;
      ASSERT_NE(StreamOf(n), nullptr) << "object " << n;
    }
    // The objects show the same image, so the default mode falls back on their numbers and the
    // draws come in ascending order.
    EXPECT_EQ(DrawOrder(step.drawn), step.drawn);
  }
}

TEST_F(RenderQueue, SortModesOrderTheCandidates) {
  for (int32_t image : {1, 3}) MakeImage(image, 0xFFFFFFFFu);
  // Made in the order 3, 1, 4, 2; objects 1 and 3 show image 3, objects 2 and 4 image 1.
  for (int32_t n : {3, 1, 4, 2}) MakeCube(n, n % 2 == 1 ? 3 : 1);
  struct Case { int32_t mode; std::vector<int32_t> order; } cases[] = {
      {0, {2, 4, 1, 3}},  // by texture, ties by number
      {1, {3, 1, 4, 2}},  // as made
      {2, {1, 2, 3, 4}},  // by number
  };
  for (const Case& c : cases) {
    o3::Queue().sortMode = c.mode;
    // The lists kept from the case before are marked, so that the next frame sorts them by the new
    // mode.
    o3::Queue().MarkListsDirty();
    RenderFrame();
    EXPECT_EQ(Numbers(o3::Queue().Candidates()), c.order) << "mode " << c.mode;
    EXPECT_EQ(DrawOrder({1, 2, 3, 4}), c.order) << "mode " << c.mode;
  }
}

TEST_F(RenderQueue, DistanceSortDrawsFarFirstAndEqualDistancesByNumber) {
  MakeImage(1, 0xFFFFFFFFu);
  for (int32_t n : {1, 2, 3}) MakeCube(n, 1, 0.5f);
  o3::PositionObject(1, 0, 0, 0);    // 10 from the camera
  o3::PositionObject(2, 0, 0, 10);   // 20
  // 6 to the side and 8 ahead of the camera make exactly 10, so the tie with object 1 does not
  // hang on rounding.
  o3::PositionObject(3, 6, 0, -2);    // 10
  o3::Queue().sortMode = 3;
  RenderFrame();
  EXPECT_EQ(Numbers(o3::Queue().NormalList()), (std::vector<int32_t>{2, 1, 3}));
  EXPECT_EQ(DrawOrder({1, 2, 3}), (std::vector<int32_t>{2, 1, 3}));
}

// Farthest first, equal distances by own number whatever order the objects
// were made in: the normal list in distance mode, the transparent list in
// every mode.
TEST_F(RenderQueue, EqualDistancesDrawByNumberNotByTheOrderMade) {
  MakeImage(1, 0xFFFFFFFFu);
  // Camera at (0, 0, -10): four objects 25 away, one 50, one 10.
  struct Placed { int32_t number; float x, y, z; } placed[] = {
      {5, 0, 0, 15}, {3, 7, 0, 14}, {4, 0, 0, 40}, {1, -7, 0, 14}, {2, 0, 0, 0}, {6, 0, -7, 14},
  };
  for (const Placed& p : placed) {
    MakeCube(p.number, 1, 0.5f);
    o3::PositionObject(p.number, p.x, p.y, p.z);
  }
  const std::vector<int32_t> all = {1, 2, 3, 4, 5, 6};
  const std::vector<int32_t> expected = {4, 1, 3, 5, 6, 2};
  // Mode 1 alone would keep the order of making, so its transparent case shows that transparent
  // objects are sorted by distance regardless.
  struct Case { int32_t sortMode; bool transparent; } cases[] = {{3, false}, {3, true}, {1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.sortMode << (c.transparent ? " transparent" : " normal"));
    // Mode 2 moves an object to the transparent list and 0 back to the normal one.
    for (int32_t n : all) o3::Queue().SetObjectTransparencyMode(Object(n), c.transparent ? 2 : 0);
    o3::Queue().sortMode = c.sortMode;
    o3::Queue().MarkListsDirty();
    RenderFrame();
    if (c.transparent) {
      EXPECT_EQ(Numbers(o3::Queue().TransparentList()), expected);
    } else {
      EXPECT_EQ(Numbers(o3::Queue().NormalList()), expected);
    }
    EXPECT_EQ(DrawOrder(all), expected);
  }
}

TEST_F(RenderQueue, ObjectsWithoutTextureStagesAreNeverDrawn) {
  MakeImage(1, 0xFFFFFFFFu);
  MakeCube(1, 1);
  MakeCube(2, 1);
  // Cleared before the first frame, so the mesh is left out when the candidates are gathered and
  // not merely skipped at the draw.
  Mesh(2)->stages.clear();
  RenderFrame();
  EXPECT_EQ(Numbers(o3::Queue().Candidates()), (std::vector<int32_t>{1}));
  EXPECT_EQ(DrawOrder({1, 2}), (std::vector<int32_t>{1}));
}

TEST_F(RenderQueue, InconsistentMeshDataIsRefusedBeforeUploadOrDraw) {
  MakeImage(1, 0xFFFFFFFFu);
  // Each case breaks one number by just enough. A cube has vertices 0 to 23, so index 24 is the
  // first beyond them, and 13 triangles need 39 of the 36 indices.
  struct Case {
    const char* what;
    void (*spoil)(o3::MeshRecord*);
  } cases[] = {
      {"index beyond the vertex count", [](o3::MeshRecord* m) { m->indices[5] = 24; }},
      {"index count beyond the array", [](o3::MeshRecord* m) { m->indexCount = 40; }},
      {"vertex count beyond the array", [](o3::MeshRecord* m) { m->vertexCount = 25; }},
      {"draw count beyond the indices", [](o3::MeshRecord* m) { m->drawPrimitiveCount = 13; }},
      {"draw vertex count beyond the vertices", [](o3::MeshRecord* m) { m->drawVertexCount = 25; }},
  };
  int32_t n = 1;
  for (const Case& c : cases) {
    MakeCube(n, 1);
    c.spoil(Mesh(n));
    // Each case uses a new object number; the spoilt objects of earlier cases stay in the scene
    // and do not disturb the search for n.
    recorder_->Forget();
    RenderFrame();
    // No place means that the mesh was refused before anything was copied into a buffer.
    EXPECT_EQ(Mesh(n)->bufferPlace, nullptr) << c.what;
    EXPECT_TRUE(DrawOrder({n}).empty()) << c.what;
    ++n;
  }
  // Multi-material ranges beyond the index array: placed, but nothing drawn.
  MakeCube(n, 1);
  o3::MeshRecord* mesh = Mesh(n);
  mesh->MutableRender().multiMaterialMode = 1;
  mesh->multiMaterials.resize(2);
  mesh->multiMaterialCount = 2;
  mesh->multiMaterials[0].primitiveCount = 6;
  mesh->multiMaterials[1].firstIndex = 18;
  mesh->multiMaterials[1].primitiveCount = 7;  // 18 + 21 > 36
  RenderFrame();
  ASSERT_NE(mesh->bufferPlace, nullptr);
  EXPECT_TRUE(DrawOrder({n}).empty());
  // 18 + 6 x 3 = 36 just fits. The second range starts at index 18, which DrawOrder does not take
  // for the object's start, so the object is listed once.
  mesh->multiMaterials[1].primitiveCount = 6;
  RenderFrame();
  EXPECT_EQ(DrawOrder({n}), (std::vector<int32_t>{n}));
}

TEST_F(RenderQueue, LargeUnindexedMeshGetsItsOwnBufferOrAPoolWithinTheDeviceLimit) {
  MakeImage(1, 0xFFFFFFFFu);
  // More vertices than a 16-bit index can reach, which is why the meshes have no indices.
  std::vector<Vertex> vertices(70000, Vertex{0, 0, 0, 0, 0, -1, 0, 0});
  platform::Caps caps = recorder_->GetCaps();
  caps.maxVertexIndex = 100000;
  // Set before the first frame, because that is when the buffers are made and the limit matters.
  recorder_->SetCaps(caps);
  MakeMeshObject(1, vertices, {}, 1);
  MakeMeshObject(2, vertices, {}, 1);
  // Object 1 keeps its own buffer, which must be sized exactly: 70000 vertices of 32 bytes. The
  // pool for object 2 may be roomier but must stay within the 100000 set above.
  Object(2)->ownBuffers = 0;
  RenderFrame();
  ASSERT_NE(Mesh(1)->bufferPlace, nullptr);
  ASSERT_NE(Mesh(2)->bufferPlace, nullptr);
  auto* own = static_cast<o3::VertexPoolNode*>(Mesh(1)->bufferPlace->vertexNode);
  auto* pool = static_cast<o3::VertexPoolNode*>(Mesh(2)->bufferPlace->vertexNode);
  EXPECT_EQ(own->capacity, 70000);
  EXPECT_EQ(own->buffer->Length(), 70000u * sizeof(Vertex));
  EXPECT_GE(pool->capacity, 70000);
  EXPECT_LE(pool->capacity, 100000);
}

TEST_F(RenderQueue, GluedObjectStaysVisibleWhenItsTargetIsDeleted) {
  MakeImage(1, 0xFFFFFFFFu);
  MakeCube(1, 1);
  MakeCube(2, 1);
  // Object 1 now follows limb 0 of object 2, so its position depends on an object that is about to
  // go.
  o3::GlueObjectToLimb(1, 2, 0);
  ASSERT_EQ(Object(1)->transform.glued, 1);
  o3::DeleteObject(2);
  // The glue must be gone after this frame, and object 1 must still be listed for drawing without
  // its target.
  RenderFrame();
  EXPECT_EQ(Object(1)->transform.glued, 0);
  EXPECT_EQ(Numbers(o3::Queue().NormalList()), (std::vector<int32_t>{1}));
}

TEST_F(RenderQueue, ChangedVerticesReachTheirPlace) {
  MakeImage(1, 0xFFFFFFFFu);
  MakeCube(1, 1);
  MakeCube(2, 1);
  Object(1)->ownBuffers = Object(2)->ownBuffers = 0;
  RenderFrame();
  o3::MeshRecord* mesh = Mesh(2);
  // The mesh holds its vertices as plain bytes. Changing them does nothing by itself; the mark
  // below is what makes the next frame send them.
  reinterpret_cast<Vertex*>(mesh->vertices.data())[3].x = 42.0f;
  mesh->verticesChanged = 1;
  RenderFrame();
  EXPECT_EQ(mesh->verticesChanged, 0);
  auto* node = static_cast<o3::VertexPoolNode*>(mesh->bufferPlace->vertexNode);
  void* data = nullptr;
  ASSERT_EQ(node->buffer->Lock(0, 0, &data, platform::lock::kReadOnly), platform::Result::Ok);
  const auto* vertices = static_cast<const Vertex*>(data);
  // Object 2 starts at vertex 24, so its vertex 3 is number 27 in the buffer. Number 3 belongs to
  // object 1, and a copy sent without the offset would land there.
  EXPECT_EQ(vertices[24 + 3].x, 42.0f);
  EXPECT_NE(vertices[3].x, 42.0f);
  node->buffer->Unlock();
  // A mesh that outgrew its place is placed again instead of overwriting its neighbour.
  std::vector<Vertex> bigger(30, Vertex{1, 1, 1, 0, 0, -1, 0, 0});
  o3::MeshRecord* first = Mesh(1);
  // 30 vertices no longer fit the place made for 24, and with no indices the mesh now draws
  // straight from its vertices.
  ASSERT_TRUE(o3::AllocateMeshArrays(first, 30, 0));
  std::memcpy(first->vertices.data(), bigger.data(), bigger.size() * sizeof(Vertex));
  first->drawVertexCount = 30;
  first->drawPrimitiveCount = 10;
  first->verticesChanged = 1;
  RenderFrame();  // refused upload marks the object
  RenderFrame();  // placed anew
  ASSERT_NE(first->bufferPlace, nullptr);
  EXPECT_EQ(first->bufferPlace->vertexCount, 30);
  // Without indices the start compared is the base vertex plus the first vertex.
  EXPECT_EQ(DrawOrder({1}), (std::vector<int32_t>{1}));
}

// A mesh marked for its indices alone sends them without its vertices; a
// vertex mark, before or after, sends both.
TEST_F(RenderQueue, AnIndicesOnlyMarkSendsTheIndicesAndLeavesTheVertices) {
  struct Case {
    const char* what;
    bool vertexMarkBefore, vertexMarkAfter;
    bool verticesSent;
  } cases[] = {{"indices only", false, false, false},
               {"a vertex mark before", true, false, true},
               {"a vertex mark after", false, true, true}};
  MakeImage(1, 0xFFFFFFFFu);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeCube(1, 1);
    MakeCube(2, 1);
    Object(1)->ownBuffers = Object(2)->ownBuffers = 0;
    RenderFrame();
    o3::MeshRecord* mesh = Mesh(2);
    ASSERT_NE(mesh->bufferPlace, nullptr);
    reinterpret_cast<Vertex*>(mesh->vertices.data())[3].x = 42.0f;
    // Both arrays are changed in each case, so the buffers show which of them was sent.
    std::swap(mesh->indices[0], mesh->indices[1]);
    if (c.vertexMarkBefore) mesh->verticesChanged = 1;
    // Marking the indices must not weaken a vertex mark already set, and a vertex mark set later
    // must widen this one.
    mesh->verticesChanged.MarkIndicesOnly();
    if (c.vertexMarkAfter) mesh->verticesChanged = 1;
    EXPECT_EQ(mesh->verticesChanged.IndicesOnly(), !c.verticesSent);
    RenderFrame();
    EXPECT_EQ(mesh->verticesChanged, 0);
    const o3::BufferPlace& place = *mesh->bufferPlace;
    auto* vertexNode = static_cast<o3::VertexPoolNode*>(place.vertexNode);
    void* data = nullptr;
    ASSERT_EQ(vertexNode->buffer->Lock(0, 0, &data, platform::lock::kReadOnly), platform::Result::Ok);
    // The place is read after the frame, since base and first vertex say where the mesh lies in
    // the shared buffer.
    const float x = static_cast<const Vertex*>(data)[place.baseVertex + place.firstVertex + 3].x;
    vertexNode->buffer->Unlock();
    EXPECT_EQ(x == 42.0f, c.verticesSent);
    auto* indexNode = static_cast<o3::IndexPoolNode*>(place.indexNode);
    ASSERT_NE(indexNode, nullptr);
    ASSERT_EQ(indexNode->buffer->Lock(0, 0, &data, platform::lock::kReadOnly), platform::Result::Ok);
    const uint16_t* indices = static_cast<const uint16_t*>(data) + place.firstIndex;
    // The indices are stored as the mesh has them, counted from its own first vertex; the base
    // vertex is added at the draw.
    EXPECT_TRUE(std::equal(mesh->indices.begin(), mesh->indices.end(), indices)) << "the indices were not sent";
    indexNode->buffer->Unlock();
    // The numbers are used again by the next case, which needs meshes without old marks.
    o3::DeleteObject(1);
    o3::DeleteObject(2);
  }
}

// ---- Mesh drawing and the state cache ----

TEST_F(RenderQueue, EqualFirstStageImagesAreBoundOnce) {
  MakeImage(1, 0xFFFFFFFFu);
  MakeImage(2, 0xFF00FF00u);
  struct Case { int32_t second; size_t binds; } cases[] = {{1, 1}, {2, 2}};
  for (const Case& c : cases) {
    MakeCube(1, 1);
    MakeCube(2, c.second);
    // The first frame places the meshes; the second is the one measured. One bind is still
    // expected for equal images, so the texture is bound anew in each frame even if the last frame
    // left it there.
    RenderFrame();
    recorder_->Forget();
    RenderFrame();
    EXPECT_EQ(recorder_->textureBinds.size(), c.binds) << "second image " << c.second;
    EXPECT_EQ(recorder_->draws.size(), 2u);
    o3::DeleteObject(1);
    o3::DeleteObject(2);
  }
}

// A mesh whose stage states are the ones the last mesh left finds them in
// place; whatever changed a stage or sampler state in between, or a mesh
// whose stages differ, has them set again.
TEST_F(RenderQueue, StageStatesLeftByTheLastMeshAreSetAgainOnlyWhenChangedSince) {
  using platform::SamplerState;
  using TSS = platform::TextureStageState;
  MakeImage(1, 0xFFFFFFFFu);
  MakeCube(1, 1);
  MakeCube(2, 1);
  MakeCube(3, 1);
  // Mesh 3 differs from the others in one stage state and one sampler state, so both kinds must be
  // sent for the last case.
  Mesh(3)->stages[0].colourOperation = static_cast<int32_t>(platform::TextureOp::SelectArg1);
  Mesh(3)->stages[0].minFilter = 1;
  RenderFrame();  // places the meshes
  // The change between the draws goes to the device without telling the queue. Comparing the
  // second mesh with the first is therefore not enough to decide that its states are in place.
  struct Case {
    const char* name;
    void (*between)(platform::Device*);
    int32_t second;
  } cases[] = {
      {"nothing between", [](platform::Device*) {}, 2},
      {"stage op changed", [](platform::Device* d) { d->SetTextureStageState(0, TSS::ColorOp, 1u); }, 2},
      {"stage argument changed", [](platform::Device* d) { d->SetTextureStageState(0, TSS::ColorArg1, 0u); }, 2},
      {"sampler changed", [](platform::Device* d) { d->SetSamplerState(0, SamplerState::MagFilter, 0u); }, 2},
      {"other stages", [](platform::Device*) {}, 3},
  };
  o3::ObjectManager& q = o3::Queue();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(DrawOne(Mesh(1)));
    c.between(recorder_.get());
    ASSERT_TRUE(q.DrawMesh(Mesh(c.second)));
    const o3::TextureStageRecord& stage = Mesh(c.second)->stages[0];
    // The states are read back from the device, so the test asks for the right result and not for
    // a number of calls.
    EXPECT_EQ(recorder_->GetTextureStageState(0, TSS::ColorOp), static_cast<uint32_t>(stage.colourOperation));
    EXPECT_EQ(recorder_->GetTextureStageState(0, TSS::ColorArg1), static_cast<uint32_t>(stage.colourArgument1));
    EXPECT_EQ(recorder_->GetSamplerState(0, SamplerState::MagFilter), static_cast<uint32_t>(stage.magFilter));
    EXPECT_EQ(recorder_->GetSamplerState(0, SamplerState::MinFilter), static_cast<uint32_t>(stage.minFilter));
    // The mesh has a single stage, so stage 1 must be off, or a texture stage left by another mesh
    // would still take part.
    EXPECT_EQ(recorder_->GetTextureStageState(1, TSS::ColorOp), static_cast<uint32_t>(platform::TextureOp::Disable));
    EXPECT_EQ(recorder_->draws.size(), 2u);
  }
}

TEST_F(RenderQueue, CullingFollowsTheFlagAndTheMode) {
  MakeImage(1, 0xFFFFFFFFu);
  MakeCube(1, 1);
  RenderFrame();
  // With culling off the device gets 1, no culling, whatever the mode says. With it on, mode 2 is
  // sent as 3 and mode 3 as 2.
  struct Case { uint8_t culling; int32_t mode; uint32_t sent; } cases[] = {
      {0, 2, 1}, {0, 3, 1}, {1, 2, 3}, {1, 3, 2}, {0, 0, 1},
  };
  for (const Case& c : cases) {
    Mesh(1)->MutableRender().culling = c.culling;
    Mesh(1)->MutableRender().cullMode = c.mode;
    ASSERT_TRUE(DrawOne(Mesh(1)));
    std::vector<uint32_t> sent = recorder_->Values(RenderState::CullMode);
    ASSERT_FALSE(sent.empty()) << int(c.culling) << " " << c.mode;
    EXPECT_EQ(sent.back(), c.sent) << int(c.culling) << " " << c.mode;
    // The device inside the recorder is asked too, which shows that the value arrived there.
    EXPECT_EQ(recorder_->Inner().GetRenderState(RenderState::CullMode), c.sent);
  }
  // The default settings match the cache after the pass set-up: nothing is sent.
  Mesh(1)->MutableRender().culling = 1;
  Mesh(1)->MutableRender().cullMode = 0;
  ASSERT_TRUE(DrawOne(Mesh(1)));
  EXPECT_TRUE(recorder_->Values(RenderState::CullMode).empty());
}

// Drawing clones and an instance of their source leaves the settings they
// share shared: a draw writes a mesh's settings only where it changes them.
TEST_F(RenderQueue, DrawnClonesAndInstancesKeepSharingTheirSourcesSettings) {
  MakeImage(1, 0xFFFFFFFFu);
  MakeCube(1, 1);
  // Set before the cloning, so that the settings being shared differ from the defaults.
  o3::SetObjectSpecular(1, 0xFF808080u);
  o3::CloneObject(2, 1);
  o3::CloneObject(3, 1);
  o3::InstanceObject(4, 1);
  o3::PositionObject(2, 2, 0, 0);
  o3::PositionObject(3, -2, 0, 0);
  o3::PositionObject(4, 0, 2, 0);
  // The first frame also places the meshes and the second only draws them; neither may write to
  // the shared settings.
  for (int frame = 0; frame < 2; ++frame) RenderFrame();
  // The last frame alone: the source, its two clones and the instance.
  EXPECT_EQ(recorder_->draws.size(), 4u);
  EXPECT_TRUE(Mesh(2)->render.SharesWith(Mesh(1)->render));
  EXPECT_TRUE(Mesh(3)->render.SharesWith(Mesh(1)->render));
}

// A limb wholly outside the camera's view is not drawn; what is drawn in
// another way than through the pass camera (its own field of view, an
// instance) draws every limb as before.
TEST_F(RenderQueue, LimbsOutsideTheViewAreLeftOutOfTheDraws) {
  MakeImage(1, 0xFFFFFFFFu);
  struct Case {
    const char* what;
    float lookAtX;          // the camera at (0, 0, -10) looks at (lookAtX, 0, 0)
    float fieldOfView;      // the object's own, 0: none
    bool instance;          // drawn through an instance of object 1
    std::vector<int32_t> drawn;
  } cases[] = {
      {"in front only", 0, 0, false, {0}},
      {"camera turned to the side", 100, 0, false, {1}},
      {"own field of view", 0, 60, false, {0, 1, 2}},
      {"instance", 0, 0, true, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    // Limb 0 at the origin, limb 1 far to the side, limb 2 behind the camera
    // (each limb hangs below the one before it).
    MakeCube(1, 1, 0.5f, 3);
    o3::OffsetLimbEx(1, 1, 100, 0, 0, 1);
    // The offset counts from limb 1 at x = 100, so limb 2 ends at (0, 0, -50), behind the camera
    // at z = -10.
    o3::OffsetLimbEx(1, 2, -100, 0, -50, 1);
    Object(1)->fieldOfView = c.fieldOfView;
    if (c.instance) {
      o3::InstanceObject(2, 1);
      // The source is hidden, so that the recorded draws are the instance's alone.
      Object(1)->visible = 0;
    }
    ASSERT_EQ(Error(), 0) << c.what;
    // Looking at (100, 0, 0) puts limb 1 straight ahead and limb 0 about 84 degrees to the side.
    cam::PointCamera(0, c.lookAtX, 0, 0);
    RenderFrame();
    std::vector<int32_t> drawn;
    for (int32_t limb = 0; limb < 3; ++limb) {
      const o3::BufferPlace* place = Mesh(1, limb)->bufferPlace;
      // A limb outside the view is still uploaded, so it has a place to search for.
      ASSERT_NE(place, nullptr);
      // The limbs are searched in their own order, so the list does not depend on the order of the
      // draws.
      const auto start = static_cast<uint32_t>(place->firstIndex);
      for (const RecordingDevice::Draw& d : recorder_->draws)
        if (d.stream == StreamOf(1, limb) && d.indexed && d.start == start) drawn.push_back(limb);
    }
    EXPECT_EQ(drawn, c.drawn) << c.what;
    // The frame's counter must leave out the dropped limbs too.
    EXPECT_EQ(core_->FrameDrawCount, static_cast<int32_t>(c.drawn.size())) << c.what;
    if (c.instance) o3::DeleteObject(2);
    o3::DeleteObject(1);
  }
}

// The growth of a limb's bounding sphere under its matrix: never below the
// most the matrix lengthens any direction (or the cull would drop a limb that
// shows), and that most itself under rotations and scalings, so that patches
// just outside the view are left out.
TEST(LimbSphereGrowth, CoversTheLargestStretchAndIsExactForRotationsAndScalings) {
  namespace pm = platform::math;
  // Lengths are squared: a stretch of 4 gives 16 and a mirroring scale of -2 gives 4. Turning
  // before or after changes no length, and moving by (500, -20, 7) does not count as a stretch.
  struct Case {
    const char* what;
    pm::Mat4 m;
    float exact;  // the largest stretch squared, 0: unknown (sheared)
  } cases[] = {
      {"identity", pm::MatrixIdentity(), 1.0f},
      {"translation only", pm::MatrixTranslation(500, -20, 7), 1.0f},
      {"uniform scale", pm::MatrixScaling(3, 3, 3), 9.0f},
      {"turned", pm::MatrixRotationYawPitchRoll(0.7f, -0.3f, 1.1f), 1.0f},
      {"stretched along one axis, then turned",
       pm::MatrixMultiply(pm::MatrixScaling(1, 4, 0.5f), pm::MatrixRotationY(0.9f)), 16.0f},
      {"turned, then stretched along a world axis",
       pm::MatrixMultiply(pm::MatrixRotationZ(0.6f), pm::MatrixScaling(2, 1, 1)), 4.0f},
      {"mirrored", pm::MatrixScaling(-2, 1, 1), 4.0f},
  };
  pm::Mat4 shear = pm::MatrixIdentity();
  // The squares of the 3 x 3 part add up to 3 + 2.25 + 0.25 = 5.5, and turning the result
  // afterwards keeps that sum.
  shear.m[1][0] = 1.5f;
  shear.m[2][1] = -0.5f;
  for (const Case& c : cases) {
    const float bound = o3::LargestStretchSquared(c.m);
    EXPECT_NEAR(bound, c.exact, 1e-3f * c.exact) << c.what;
  }
  // Sheared: at least the stretch of every direction tried, at most the sum
  // of the squares of the 3 x 3 part.
  for (const pm::Mat4& m : {shear, pm::MatrixMultiply(shear, pm::MatrixRotationX(0.4f))}) {
    const float bound = o3::LargestStretchSquared(m);
    // The sum is an upper limit for the squared stretch of any direction, while the directions
    // tried give a lower one.
    float sum = 0, most = 0;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) sum += m.m[r][c] * m.m[r][c];
    for (int a = 0; a < 64; ++a) {
      for (int b = 0; b < 32; ++b) {
        // Steps cover the full circle in theta and half of it in phi. Opposite directions are
        // stretched alike, so leaving out the lower pole loses nothing.
        const float theta = 6.2831853f * static_cast<float>(a) / 64.0f, phi = 3.1415927f * static_cast<float>(b) / 32.0f;
        const pm::Vec3 v{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
        // The vector is a row multiplied from the left, so the matrix rows are added up; the
        // fourth row, which moves, is left out.
        const pm::Vec3 w{v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                         v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                         v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
        most = std::max(most, w.x * w.x + w.y * w.y + w.z * w.z);
      }
    }
    EXPECT_GE(bound, most);
    // The small allowance is for rounding.
    EXPECT_LE(bound, sum * 1.001f);
  }
}

TEST_F(RenderQueue, PointListWithoutRadiusDrawsHalfSizePoints) {
  MakeImage(1, 0xFFFFFFFFu);
  std::vector<Vertex> points(3, Vertex{0, 0, 0, 0, 0, -1, 0, 0});
  MakeMeshObject(1, points, {}, 1);
  // FillMesh set a triangle list and counted 3 / 3 = 1 triangle; as points, each of the three
  // vertices is a primitive.
  Mesh(1)->primitiveType = 1;
  Mesh(1)->drawPrimitiveCount = 3;
  // A radius of 0 gives no size to derive the points from, which is the case under test.
  Mesh(1)->bounds.Edit().radius = 0;
  RenderFrame();
  ASSERT_TRUE(DrawOne(Mesh(1)));
  EXPECT_EQ(recorder_->Values(RenderState::PointSize), std::vector<uint32_t>{platform::FloatBits(0.5f)});
  EXPECT_EQ(recorder_->Values(RenderState::PointSizeMax), std::vector<uint32_t>{platform::FloatBits(50.0f)});
  // Switched on for the draw and off again after it, so that the next mesh is not drawn as point
  // sprites.
  EXPECT_EQ(recorder_->Values(RenderState::PointSpriteEnable), (std::vector<uint32_t>{1, 0}));
  ASSERT_EQ(recorder_->draws.size(), 1u);
  EXPECT_EQ(recorder_->draws[0].count, 3u);
}

TEST_F(RenderQueue, RefusedLargeDrawIsRepeatedInPieces) {
  MakeImage(1, 0xFFFFFFFFu);
  std::vector<Vertex> vertices(300000, Vertex{0, 0, 0, 0, 0, -1, 0, 0});
  MakeMeshObject(1, vertices, {}, 1);
  RenderFrame();
  // Set after the frame, so that only the draw below meets the refusal.
  recorder_->refuseDrawsAbove = 30000;
  core_->FramePolygonCount = core_->FrameDrawCount = 0;
  ASSERT_TRUE(DrawOne(Mesh(1)));
  std::vector<uint32_t> counts, starts;
  for (const auto& d : recorder_->draws) {
    counts.push_back(d.count);
    // Counted from the first piece, so the result does not depend on where the mesh lies in its
    // buffer.
    starts.push_back(d.start - recorder_->draws[0].start);
  }
  // 300000 vertices are 100000 triangles. A piece takes 21845 of them, 65535 vertices; four pieces
  // make 87380 and leave 12620.
  EXPECT_EQ(counts, (std::vector<uint32_t>{21845, 21845, 21845, 21845, 12620}));
  EXPECT_EQ(starts, (std::vector<uint32_t>{0, 65535, 131070, 196605, 262140}));
  // The pieces together count as the one draw that was asked for, with its full number of
  // triangles.
  EXPECT_EQ(core_->FramePolygonCount, 100000);
  EXPECT_EQ(core_->FrameDrawCount, 1);
}

TEST_F(RenderQueue, FlatColourCameraDrawsWithoutTexturesUnlessThePlaceKeepsItsLook) {
  MakeImage(1, 0xFFFFFFFFu);
  MakeCube(1, 1);
  MakeCube(2, 1);
  cam::GetCameraRecord(0)->flatColour = 0xFF00FF00u;
  RenderFrame();
  EXPECT_TRUE(recorder_->textureBinds.empty());
  EXPECT_EQ(recorder_->Inner().GetRenderState(RenderState::TextureFactor), 0xFF00FF00u);
  EXPECT_EQ(recorder_->draws.size(), 2u);
  // The mark lies on the buffer place, which exists only after the frame above has placed the
  // mesh.
  Mesh(2)->bufferPlace->keepLook = 1;
  recorder_->Forget();
  RenderFrame();
  // The one bind is for object 2; object 1 still gets the camera's flat colour.
  EXPECT_EQ(recorder_->textureBinds.size(), 1u);
}

TEST_F(RenderQueue, TransparencyStatesFollowTheAlphaTestReference) {
  MakeImage(1, 0xFFFFFFFFu);
  MakeCube(1, 1);
  RenderFrame();
  o3::MeshRecord* mesh = Mesh(1);
  mesh->MutableRender().transparency = 1;
  // Function 5 lets through alphas greater than the reference, 7 those greater or equal. The
  // factor's top byte is its alpha: 0x64 is 100, below 207, so the reference drops to 100 and the
  // faded mesh does not fail the test as a whole; 0xF0 is 240 and leaves it at 207.
  struct Case { int32_t reference; uint8_t factorOn; uint32_t factor; uint32_t function, sent; } cases[] = {
      {0, 0, 0, 5, 0},              // every alpha above 0 passes
      {207, 0, 0, 7, 207},
      {207, 1, 0x64000000u, 7, 100},  // the alpha factor's byte below 208
      {207, 1, 0xF0000000u, 7, 207},
  };
  for (const Case& c : cases) {
    mesh->MutableRender().alphaTestReference = c.reference;
    mesh->MutableRender().alphaFactorOn = c.factorOn;
    mesh->MutableRender().alphaFactor = c.factor;
    ASSERT_TRUE(DrawOne(mesh));
    EXPECT_EQ(recorder_->Values(RenderState::AlphaFunc), std::vector<uint32_t>{c.function}) << c.reference;
    EXPECT_EQ(recorder_->Values(RenderState::AlphaRef), std::vector<uint32_t>{c.sent}) << c.reference;
    EXPECT_EQ(recorder_->Inner().GetRenderState(RenderState::AlphaBlendEnable), 1u);
  }
}

// ---- Passes ----

TEST_F(RenderQueue, CameraMaskChoosesTheCamerasThatDrawAnObject) {
  MakeImage(1, 0xFFFFFFFFu);
  MakeCube(1, 1);
  cam::MakeCamera(2);
  // The second camera sees the same view as camera 0, so a missing draw can only come from the
  // mask.
  cam::PositionCamera(2, 0, 0, -10);
  cam::PointCamera(2, 0, 0, 0);
  // One bit for each camera number; this clears bit 2 and leaves the others set.
  Object(1)->cameraMask = ~(1 << 2);
  EXPECT_EQ(DrawsForCamera(0), 1u);
  EXPECT_EQ(DrawsForCamera(2), 0u);
  // -1 has all bits set, so the object is drawn for camera 2 again.
  Object(1)->cameraMask = -1;
  EXPECT_EQ(DrawsForCamera(2), 1u);
}

TEST_F(RenderQueue, WaterIsDrawnAfterWhatLiesBelowIt) {
  MakeImage(1, 0xFFFFFFFFu);
  MakeCube(1, 1, 0.5f);  // water
  MakeCube(2, 1, 0.5f);  // below the water, close to the camera
  MakeCube(3, 1, 0.5f);  // above the water, farther away
  o3::PositionObject(1, 0, 0, 0);
  o3::PositionObject(2, 0, -2, -5);
  o3::PositionObject(3, 0, 5, 20);
  // Mode 5 makes object 1 the water. By distance alone the order would be 3, 1, 2, at about 30.4,
  // 10 and 5.4 from the camera, so the expected order shows that the water level decides first.
  for (int32_t n : {1, 2, 3}) o3::Queue().SetObjectTransparencyMode(Object(n), n == 1 ? 5 : 2);
  RenderFrame();
  EXPECT_EQ(DrawOrder({1, 2, 3}), (std::vector<int32_t>{2, 1, 3}));
  // Without the water, distance alone decides: the farther object first.
  o3::Queue().SetObjectTransparencyMode(Object(1), 2);
  // Now 110 from the camera, the farthest of the three.
  o3::PositionObject(1, 0, 0, 100);
  RenderFrame();
  EXPECT_EQ(DrawOrder({1, 2, 3}), (std::vector<int32_t>{1, 3, 2}));
}

TEST_F(RenderQueue, InstanceHidesItsLimbWithoutHidingTheSources) {
  MakeImage(1, 0xFFFFFFFFu);
  MakeCube(1, 1, 0.5f, 2);
  o3::InstanceObject(2, 1);
  o3::PositionObject(2, 2, 0, 0);
  ASSERT_EQ(Error(), 0);
  // The visibility belongs to the instance, so the source must go on showing its limb 1.
  Object(2)->EditLimbVisibility()[1] = 0;
  RenderFrame();
  platform::VertexBuffer* limb0 = StreamOf(1, 0);
  platform::VertexBuffer* limb1 = StreamOf(1, 1);
  size_t first = 0, second = 0;
  for (const auto& d : recorder_->draws) {
    // Source and instance draw from the same buffers, so the draws are counted by stream; the
    // limbs have separate buffers, which tells them apart.
    first += d.stream == limb0;
    second += d.stream == limb1;
  }
  EXPECT_EQ(first, 2u);   // source and instance
  EXPECT_EQ(second, 1u);  // the source only
}

TEST_F(RenderQueue, LockedObjectWithoutDepthIsDrawnLastWithTheIdentityView) {
  MakeImage(1, 0xFFFFFFFFu);
  MakeCube(1, 1);
  MakeCube(2, 1);
  MakeCube(3, 1);
  // Object 2 is both locked and without depth, object 3 only without depth, so the two draws after
  // object 1 must differ in their view.
  Object(2)->locked = 1;
  Object(2)->noDepth = 1;
  Object(3)->noDepth = 1;
  float fov = cam::GetCameraRecord(0)->fov;
  RenderFrame();
  std::vector<int32_t> order = DrawOrder({1, 2, 3});
  EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 3}));
  ASSERT_EQ(recorder_->draws.size(), 3u);
  EXPECT_EQ(recorder_->draws[1].view, platform::DeviceMatrix::Identity());
  // The camera's view must be back for the draw that follows the locked one.
  EXPECT_EQ(recorder_->draws[2].view, recorder_->draws[0].view);
  EXPECT_NE(recorder_->draws[0].view, platform::DeviceMatrix::Identity());
  // After the frame the device must be left with the camera's view as well, and the check below
  // asks the same of the camera's field of view.
  EXPECT_EQ(recorder_->Inner().GetTransform(platform::TransformState::View), recorder_->draws[0].view);
  EXPECT_FLOAT_EQ(cam::GetCameraRecord(0)->fov, fov);
}

TEST_F(RenderQueue, LevelOfDetailCrossFadesTakeTheirNumberOfDraws) {
  MakeImage(1, 0xFFFFFFFFu);
  MakeCube(1, 1);
  o3::ObjectRecord* object = Object(1);
  // Places the mesh; the loop below then draws the object directly, without the passes.
  RenderFrame();
  struct Case { int32_t from, to, draws; } cases[] = {{0, 1, 67}, {2, 1, 67}, {3, 0, 84}};
  for (const Case& c : cases) {
    object->levelOfDetail = c.to;
    // A previous level other than -1 means that a fade is running, and it becomes -1 when the fade
    // is over.
    object->previousLevel = c.from;
    object->crossFade = 0;
    ASSERT_TRUE(o3::Queue().BeginPassStates());
    ASSERT_TRUE(o3::Queue().ResetRenderStates());
    int32_t draws = 0;
    // Each draw moves the fade on, so counting the draws measures its length; the limit of 1000
    // stops a fade that does not end.
    while (object->previousLevel != -1 && draws < 1000) {
      ASSERT_TRUE(o3::DrawObject(object));
      ++draws;
    }
    EXPECT_EQ(draws, c.draws) << c.from << " to " << c.to;
    // The fade borrows the mesh's alpha factor and depth writing, and both must be back to normal
    // when it ends.
    EXPECT_EQ(Mesh(1)->render->alphaFactorOn, 0);
    EXPECT_EQ(Mesh(1)->render->depthWrite, 1);
  }
}

TEST_F(RenderQueue, LevelOfDetailFollowsTheDistances) {
  MakeImage(1, 0xFFFFFFFFu);
  MakeCube(1, 1);
  o3::ObjectRecord* object = Object(1);
  object->lodDistance1 = 10;
  object->lodDistance2 = 20;
  object->lodDistance3 = 30;
  // A limit belongs to the level beyond it: 10 gives level 1 and 30 level 3, while 9.9 still gives
  // 0.
  struct Case { float distance; int32_t level; } cases[] = {{5, 0}, {10, 1}, {25, 2}, {30, 3}, {9.9f, 0}};
  for (const Case& c : cases) {
    // Ends the fade started by the case before, which would otherwise block the switch.
    object->previousLevel = -1;
    object->transform.cameraDistance = c.distance;
    int32_t before = object->levelOfDetail;
    o3::SelectLevelOfDetail(object);
    EXPECT_EQ(object->levelOfDetail, c.level) << c.distance;
    // The level just left is kept for the fade; without a change no fade starts and -1 stays.
    EXPECT_EQ(object->previousLevel, before == c.level ? -1 : before) << c.distance;
  }
  // No switch while a fade runs.
  object->previousLevel = 1;
  // 100 would call for level 3, but the level must stay at the 0 that the last case left.
  object->transform.cameraDistance = 100;
  o3::SelectLevelOfDetail(object);
  EXPECT_EQ(object->levelOfDetail, 0);
}

}  // namespace
}  // namespace objtest
