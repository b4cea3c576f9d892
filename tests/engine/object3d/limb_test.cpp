// Editing the limb tree: adding, removing, re-linking limbs and exchanging limb meshes.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "arm_model.h"
#include "engine/commands/object3d.h"
#include "engine/memblock/memblock.h"
#include "memblock_fixture.h"
#include "engine/object3d/animation.h"
#include "fixture.h"

namespace objtest {
namespace {

// Drives the limb commands on small box chains and a hand-made table mesh, then reads the object
// records directly as well as through the query commands. The tests that edit the tree case by
// case build object 1 anew each time, clear the error, run one edit and compare the tree's shape
// or count, the flat limb arrays and the recorded error. Object slots, the mesh table and the last
// error are shared module state, so the order of setup, ClearError and command matters. The last
// tests add memory blocks and carry an object's custom data into them and back.
class Limbs : public ObjectModule {
 protected:
  // A table mesh of `vertices` positions (x = i, y = 10, z = 0).
  static void MakeTableMesh(int32_t number, int32_t vertices) {
    // The record goes to the mesh table through StoreMesh and is not freed here.
    auto* mesh = new o3::MeshRecord;
    mesh->vertexFormat = static_cast<int32_t>(platform::fvf::kXyz);
    // Three 4-byte floats make 12 bytes, and the copy below relies on that stride: vertex 2 starts
    // at byte 24.
    mesh->vertexSize = 12;
    // ASSERT macros return from the enclosing function, which is why this helper must be void.
    ASSERT_TRUE(o3::AllocateMeshArrays(mesh, vertices, 0));
    for (int i = 0; i < vertices; ++i) {
      float v[3] = {static_cast<float>(i), 10.0f, 0.0f};
      std::memcpy(mesh->vertices.data() + i * 12, v, 12);
    }
    ASSERT_TRUE(o3::StoreMesh(number, mesh));
  }

  static o3::ObjectRecord* Rec(int32_t object) { return o3::ObjectInSlot(object); }

  // The tree as text: each limb's name with its children in brackets, depth first.
  static std::string Shape(const o3::FrameRecord* f) {
    std::string out;
    // The loop walks siblings and the recursion goes down to children, so a root with two children
    // reads "l0(l1 l2)". A second limb at the root's own level follows after a space, outside the
    // brackets, and a null frame gives an empty string.
    for (; f; f = f->sibling) {
      out += f->name;
      if (f->child) out += "(" + Shape(f->child) + ")";
      if (f->sibling) out += " ";
    }
    return out;
  }

  // Names limbs of a chain "l0", "l1", ... so the shape reads plainly.
  static void NameLimbs(int32_t object) {
    o3::ObjectRecord* r = Rec(object);
    // Names stay with their frames while limb numbers are dealt out again after an edit, so the
    // shape still tells which limb went where.
    for (size_t i = 0; i < r->limbs.size(); ++i) r->limbs[i]->name = ("l" + std::to_string(i)).c_str();
  }
};

// The limb argument does not choose a place. With three limbs, -1 and 3 (the number the new limb
// will get) are accepted quietly; other numbers, even those of existing limbs such as 0 and 2,
// record 7026, yet the limb is added all the same.
TEST_F(Limbs, AddLimbAlwaysAppendsAndFlagsAWrongNumber) {
  struct Case {
    int32_t limb;
    int32_t error;
  } cases[] = {{-1, 0}, {3, 0}, {5, 7026}, {0, 7026}, {2, 7026}};
  MakeTableMesh(7, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limb);
    MakeBoxObject(1, 3);
    ClearError();
    // Both flags are cleared after the object is built, so the ones expected below can only come
    // from AddLimb.
    Rec(1)->boundsChanged = 0;
    Rec(1)->repool = 0;
    AddLimb(1, c.limb, 7);
    EXPECT_EQ(Error(), c.error);
    o3::ObjectRecord* r = Rec(1);
    ASSERT_EQ(r->limbCount, 4);
    EXPECT_STREQ(r->limbs[3]->name, "new limb");
    ASSERT_NE(r->limbs[3]->mesh, nullptr);
    EXPECT_EQ(r->limbs[3]->mesh->vertexCount, 5);
    EXPECT_NE(r->limbs[3]->mesh, o3::FindMesh(7));  // a copy: the table keeps its own
    EXPECT_EQ(r->limbs[3]->limbNumber, 3);
    EXPECT_EQ(r->boundsChanged, 1);
    EXPECT_EQ(r->repool, 1);
    DeleteObject(1);
  }
  // The table's mesh outlives the deletion of the five objects that held copies of it.
  EXPECT_EQ(o3::FindMesh(7)->vertexCount, 5);
}

// LinkLimb takes the object, the new parent and then the limb to move: LinkLimb(1, 2, 1) would
// hang l1 under its own child l2 and close a loop. Such forbidden choices give 7021, as do the
// root and negative numbers, while a limb number past the count gives 7023.
TEST_F(Limbs, TreeEditsRefusedLeaveTheTreeAsItWas) {
  // Chain l0(l1(l2)); mesh 7 exists, mesh 8 does not.
  struct Case {
    const char* what;
    // Lambdas without captures convert to plain function pointers, so each row can carry its own
    // call.
    void (*run)();
    int32_t error;
  } cases[] = {
      {"add to a missing object", [] { AddLimb(2, -1, 7); }, 7008},
      {"add a missing mesh", [] { AddLimb(1, -1, 8); }, 7003},
      {"remove the root", [] { RemoveLimb(1, 0); }, 7021},
      {"remove a negative limb", [] { RemoveLimb(1, -1); }, 7021},
      {"remove beyond the count", [] { RemoveLimb(1, 3); }, 7023},
      {"link a limb to itself", [] { LinkLimb(1, 2, 2); }, 7021},
      {"link the root", [] { LinkLimb(1, 1, 0); }, 7021},
      {"link under its own child", [] { LinkLimb(1, 2, 1); }, 7021},
      {"link under its own grandchild", [] { LinkLimb(1, 2, 0); }, 7021},
      {"link a missing parent", [] { LinkLimb(1, 5, 1); }, 7023},
      {"change with a missing mesh", [] { ChangeLimbMesh(1, 1, 8); }, 7003},
      {"change a missing limb", [] { ChangeLimbMesh(1, 4, 7); }, 7023},
  };
  MakeTableMesh(7, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeBoxObject(1, 3);
    NameLimbs(1);
    const o3::MeshRecord* rootMesh = Rec(1)->limbs[0]->mesh;
    ClearError();
    c.run();
    EXPECT_EQ(Error(), c.error);
    EXPECT_EQ(Shape(Rec(1)->rootFrame), "l0(l1(l2))");
    EXPECT_EQ(Rec(1)->limbCount, 3);
    EXPECT_EQ(Rec(1)->limbs[0]->mesh, rootMesh);
    DeleteObject(1);
  }
}

// A moved limb takes its subtree along and becomes the last child of its new parent. An added limb
// starts beside the root, as its sibling, until it is linked.
TEST_F(Limbs, TreeEditsGiveTheirShapes) {
  struct Case {
    const char* what;
    void (*run)();
    const char* shape;
  } cases[] = {
      {"remove a middle limb with its child", [] { RemoveLimb(1, 1); }, "l0"},
      {"remove the last limb", [] { RemoveLimb(1, 2); }, "l0(l1)"},
      {"lift the last limb to the root", [] { LinkLimb(1, 0, 2); }, "l0(l1 l2)"},
      {"move a subtree under a new limb", [] {
         // The added limb is number 3 here. Once l1 has moved under it with l2, the depth-first
         // order is l0, new limb, l1, l2, so the new limb becomes 1 and l1 becomes 2.
         AddLimb(1, -1, 7);
         LinkLimb(1, 3, 1);
       },
       "l0 new limb(l1(l2))"},
      {"link an added limb as the root's last child", [] {
         // The new limb is placed after l1 and its child, so the depth-first count leaves it at 3.
         AddLimb(1, 3, 7);
         LinkLimb(1, 0, 3);
       },
       "l0(l1(l2) new limb)"},
  };
  MakeTableMesh(7, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeBoxObject(1, 3);
    NameLimbs(1);
    ClearError();
    c.run();
    EXPECT_EQ(Error(), 0);
    o3::ObjectRecord* r = Rec(1);
    EXPECT_EQ(Shape(r->rootFrame), c.shape);
    // The arrays follow the tree: numbered depth first, every limb once.
    for (int32_t i = 0; i < r->limbCount; ++i) EXPECT_EQ(r->limbs[i]->limbNumber, i);
    // Counted again from the limbs themselves, so a mesh count that missed an added or removed
    // limb would show.
    int32_t meshes = 0;
    for (o3::FrameRecord* f : r->limbs) meshes += f->mesh ? 1 : 0;
    EXPECT_EQ(r->meshCount, meshes);
    EXPECT_EQ(r->boundsChanged, 1);
    DeleteObject(1);
  }
}

// The geometry comes from the table mesh, while the texture stages and render settings are carried
// over from the mesh being replaced.
TEST_F(Limbs, ChangeLimbMeshKeepsTexturesAndSettings) {
  MakeTableMesh(7, 6);
  MakeBoxObject(1, 2);
  o3::MeshRecord* old = Rec(1)->limbs[0]->mesh;
  // MakeTableMesh sets up no stages, so the two found afterwards must have come from this mesh.
  old->stages.resize(2);
  old->stages[0].imageNumber = 11;
  old->stages[1].imageNumber = 12;
  old->MutableRender().wireframe = 1;
  old->MutableRender().culling = 0;
  old->MutableRender().transparency = 1;
  ClearError();
  ChangeLimbMesh(1, 0, 7);
  EXPECT_EQ(Error(), 0);
  o3::MeshRecord* now = Rec(1)->limbs[0]->mesh;
  ASSERT_NE(now, nullptr);
  EXPECT_NE(now, o3::FindMesh(7));
  EXPECT_EQ(now->vertexCount, 6);
  ASSERT_EQ(now->stages.size(), 2u);
  EXPECT_EQ(now->stages[0].imageNumber, 11);
  EXPECT_EQ(now->stages[1].imageNumber, 12);
  EXPECT_EQ(now->render->wireframe, 1);
  EXPECT_EQ(now->render->culling, 0);
  EXPECT_EQ(now->render->transparency, 1);
  // The object's flat mesh array has to follow the exchange too, or it would still point at the
  // former record.
  EXPECT_EQ(Rec(1)->meshes[0], now);
  // The bounds now hold the new geometry (x from 0 to 5 at y = 10).
  EXPECT_NEAR(now->bounds->boxMax.x, 5.0f, 1e-6f);
  EXPECT_NEAR(now->bounds->boxMin.y, 10.0f, 1e-6f);

  // A limb without a mesh: nothing changes and nothing is recorded.
  o3::FrameRecord* bare = Rec(1)->limbs[1];
  // Makes a limb without a mesh by hand. The pointer is nulled so that the mesh is not freed again
  // with the object.
  delete bare->mesh;
  bare->mesh = nullptr;
  // The counts restart at zero and the arrays are rebuilt from the tree before the next command,
  // since they were last built while the deleted mesh was still in place. One mesh remains, that
  // of limb 0.
  Rec(1)->meshCount = 0;
  Rec(1)->limbCount = 0;
  o3::BuildObjectArrays(Rec(1));
  ClearError();
  ChangeLimbMesh(1, 1, 7);
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(Rec(1)->limbs[1]->mesh, nullptr);
  EXPECT_EQ(Rec(1)->meshCount, 1);
}

// The arm has a skin on limb 0 with two bones, the second bound to limb 1. Tree edits must keep
// both the animation's track list and these bone pointers in step with the limbs.
TEST_F(Limbs, TracksAndBonesFollowTheTree) {
  ASSERT_TRUE(BuildArm(1));
  o3::ObjectRecord* r = Rec(1);
  ASSERT_EQ(r->limbCount, 2);
  o3::MeshRecord* skin = r->limbs[0]->mesh;
  ASSERT_EQ(skin->BoneLimbs().size(), 2u);
  EXPECT_EQ(skin->BoneLimbs()[1], r->limbs[1]);

  // A track with no limb gets a question mark, so a plain "new limb" below shows that the track
  // exists and is also bound.
  auto trackNames = [&] {
    std::vector<std::string> out;
    for (o3::AnimationTrackRecord* t = r->animation->firstTrack; t; t = t->next) {
      out.push_back(std::string(t->name) + (t->limb ? "" : "?"));
    }
    return out;
  };
  // trackNames reads the animation without a check, so this must hold before its first call.
  ASSERT_NE(r->animation, nullptr);
  MakeTableMesh(7, 3);
  AddLimb(1, -1, 7);
  std::vector<std::string> withNew = trackNames();
  EXPECT_EQ(withNew.back(), "new limb");

  // Removing "lower" drops its track and unbinds the bone that hung on it.
  RemoveLimb(1, 1);
  ASSERT_EQ(r->limbCount, 2);
  for (const std::string& name : trackNames()) EXPECT_NE(name, "lower");
  // The bone's entry stays in the list as null instead of being taken out, so the other bones keep
  // their indices.
  EXPECT_EQ(skin->BoneLimbs()[1], nullptr);
  EXPECT_EQ(skin->BoneLimbs()[0], r->limbs[0]);

  // The object still animates and is freed cleanly (ASan watches both).
  SetObjectFrame(1, 5.0f);
  o3::Pass1000();
  DeleteObject(1);
}

// Each row holds the limb's number in a, its parent in b, its next sibling in c and its first
// child in d, with -1 for none. Limb 1 therefore reads 1, 0, 2, -1: under the root, followed by
// limb 2, without children.
TEST_F(Limbs, ListObjectLimbsGivesParentSiblingAndChild) {
  MakeTableMesh(7, 3);
  MakeBoxObject(1, 1);
  AddLimb(1, -1, 7);
  AddLimb(1, -1, 7);
  LinkLimb(1, 0, 1);
  LinkLimb(1, 0, 2);
  Rec(1)->limbs[2]->name = "turret gun";
  ClearError();
  ListObjectLimbs(1);
  EXPECT_EQ(Error(), 0);
  // A reference to the live list, so the count checked after the failed call is the current one
  // and not a saved copy.
  const engine::core::Checklist& list = core_->Checklist;
  EXPECT_EQ(list.valid, 1);
  EXPECT_EQ(list.hasValues, 1);
  EXPECT_EQ(list.hasStrings, 1);
  ASSERT_EQ(list.count, 3);
  struct Row {
    const char* text;
    int32_t a, b, c, d;
  } rows[] = {{"root", 0, -1, -1, 1}, {"new limb", 1, 0, 2, -1}, {"turret gun", 2, 0, -1, -1}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const engine::core::ChecklistItem& item = list.rows[i];
    EXPECT_STREQ(item.text, rows[i].text);
    EXPECT_EQ(item.a, rows[i].a);
    EXPECT_EQ(item.b, rows[i].b);
    EXPECT_EQ(item.c, rows[i].c);
    EXPECT_EQ(item.d, rows[i].d);
  }
  // A missing object leaves the list as it was and records its error.
  ListObjectLimbs(4);
  EXPECT_EQ(Error(), 7008);
  EXPECT_EQ(list.count, 3);
}

// An instance answers from its source's limbs: object 2 has limb 1 but no limb 2, as object 1
// does. LimbExist answers 0 without an error for a limb just past the count, whereas LimbCheck
// records 7023 for the same number.
TEST_F(Limbs, QueriesAnswerWithoutChangingAnything) {
  MakeTableMesh(7, 3);
  MakeBoxObject(1, 2);
  InstanceObject(2, 1);
  struct Case {
    const char* what;
    int32_t (*query)();
    int32_t result;
    int32_t error;
  } cases[] = {
      {"mesh 0", [] { return MeshExist(0); }, 0, 0},
      {"mesh -1", [] { return MeshExist(-1); }, 0, 0},
      {"mesh beyond the range", [] { return MeshExist(22000001); }, 0, 0},
      {"empty mesh slot", [] { return MeshExist(8); }, 0, 0},
      {"mesh in the table", [] { return MeshExist(7); }, 1, 0},
      {"limb count", [] { return ObjectLimbCount(1); }, 2, 0},
      {"limb count of a missing object", [] { return ObjectLimbCount(3); }, 0, 7008},
      {"negative limb", [] { return LimbExist(1, -1); }, 0, 7021},
      {"limb beyond the range", [] { return LimbExist(1, 22000001); }, 0, 7021},
      {"last limb", [] { return LimbExist(1, 1); }, 1, 0},
      {"limb past the count", [] { return LimbExist(1, 2); }, 0, 0},
      {"instance's limb", [] { return LimbExist(2, 1); }, 1, 0},
      {"instance past its source's limbs", [] { return LimbExist(2, 2); }, 0, 0},
      {"limb check passes", [] { return LimbCheck(1, 1); }, 1, 0},
      {"limb check fails", [] { return LimbCheck(1, 2); }, 0, 7023},
      {"visible limb", [] { return LimbVisible(1, 0); }, 1, 0},
      {"visible instance limb", [] { return LimbVisible(2, 1); }, 1, 0},
      {"instance limb past the source", [] { return LimbVisible(2, 5); }, 0, 0},
      {"texture without a stage", [] { return LimbTexture(1, 0); }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, or an error from one query could be read as the next one's.
    ClearError();
    EXPECT_EQ(c.query(), c.result);
    EXPECT_EQ(Error(), c.error);
  }
}

TEST_F(Limbs, HidingAndExcludingTouchOnlyTheirLimb) {
  MakeBoxObject(1, 3);
  InstanceObject(2, 1);
  InstanceObject(3, 1);
  // Hiding a limb of one instance must reach neither its source nor the other instance.
  HideLimb(2, 1);
  EXPECT_EQ(LimbVisible(2, 1), 0);
  EXPECT_EQ(LimbVisible(2, 0), 1);
  EXPECT_EQ(LimbVisible(3, 1), 1);
  EXPECT_EQ(LimbVisible(1, 1), 1);
  ShowLimb(2, 1);
  EXPECT_EQ(LimbVisible(2, 1), 1);
  HideLimb(1, 2);
  // For an object with its own meshes the flag sits on the limb's mesh.
  EXPECT_EQ(Rec(1)->limbs[2]->mesh->visible, 0);
  EXPECT_EQ(LimbVisible(1, 2), 0);
  EXPECT_EQ(LimbVisible(3, 2), 1);  // an instance keeps its own visibility

  // Only a valid limb of an object that owns its limbs is flagged. A limb out of range, an
  // instance and a missing object are passed over without an error, and the instance's call must
  // not reach through to its source, object 1.
  struct Case {
    int32_t object, limb;
    uint8_t expect[3];
  } cases[] = {{1, -1, {0, 0, 0}}, {1, 3, {0, 0, 0}}, {1, 1, {0, 1, 0}}, {2, 1, {0, 0, 0}}, {9, 0, {0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limb);
    for (o3::FrameRecord* f : Rec(1)->limbs) f->excluded = 0;
    ClearError();
    ExcludeLimbOn(c.object, c.limb);
    EXPECT_EQ(Error(), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Rec(1)->limbs[i]->excluded, c.expect[i]) << i;
    // Takes the same arguments as the call before, so the cases passed over there must be harmless
    // here too.
    ExcludeLimbOff(c.object, c.limb);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Rec(1)->limbs[i]->excluded, 0) << i;
  }
}

// The texture name is empty without a stage, then comes from stage 0, and the first
// multi-material's name takes precedence once there is one.
TEST_F(Limbs, NamesComeFromTheLimbAndItsTextures) {
  MakeBoxObject(1, 2);
  Rec(1)->limbs[1]->name = "hull";
  o3::MeshRecord* mesh = Rec(1)->limbs[0]->mesh;
  EXPECT_STREQ(LimbName(1, 1), "hull");
  EXPECT_STREQ(LimbTextureName(1, 0), "");
  mesh->stages.resize(1);
  mesh->stages[0].textureFileName = "tiger.dds";
  mesh->stages[0].imageNumber = 42;
  EXPECT_STREQ(LimbTextureName(1, 0), "tiger.dds");
  EXPECT_EQ(LimbTexture(1, 0), 42);
  mesh->multiMaterials.resize(2);
  mesh->multiMaterialCount = 2;
  std::strcpy(mesh->multiMaterials[0].textureFileName, "camo.bmp");
  EXPECT_STREQ(LimbTextureName(1, 0), "camo.bmp");
  ClearError();
  // A failed lookup returns an empty string, not null, and records why.
  EXPECT_STREQ(LimbName(1, 2), "");
  EXPECT_EQ(Error(), 7023);
  EXPECT_STREQ(LimbName(2, 0), "");
  EXPECT_EQ(Error(), 7008);
}

// The memory-block module started beside the object module.
class CustomData : public WithMemblocks<Limbs> {
 protected:
  // Reads through the module's own calls, so comparing two results checks both size and contents.
  static std::vector<uint8_t> Block(int32_t block) {
    std::vector<uint8_t> out(static_cast<size_t>(engine::memblock::MemblockSize(block)));
    for (size_t i = 0; i < out.size(); ++i) {
      out[i] = static_cast<uint8_t>(engine::memblock::MemblockByte(block, static_cast<int32_t>(i)));
    }
    return out;
  }
};

// An object keeps a block's bytes between a 4-byte code and a 4-byte zero tail: 10 bytes become 4
// + 10 + 4 = 18, with the first at offset 4, the last at 13 and the tail at 14.
TEST_F(CustomData, RoundTripsThroughMemoryBlocks) {
  namespace mb = engine::memblock;
  MakeBoxObject(1);
  mb::MakeMemblock(3, 10);
  for (int i = 0; i < 10; ++i) mb::WriteMemblockByte(3, i, 200 + i);
  ClearError();
  MakeObjectDataFromMemblock(3, 1);
  const std::vector<uint8_t>& data = Rec(1)->CustomData();
  ASSERT_EQ(data.size(), 18u);
  // The starting values differ from the expected 406 and 0, so a match must come from the data.
  // Copying with memcpy also avoids an unaligned read at offset 14.
  int32_t code = 0, tail = -1;
  std::memcpy(&code, data.data(), 4);
  std::memcpy(&tail, data.data() + 14, 4);
  EXPECT_EQ(code, 406);
  EXPECT_EQ(tail, 0);
  EXPECT_EQ(data[4], 200);
  EXPECT_EQ(data[13], 209);

  // Back into a block that already exists with another size: it is made anew.
  mb::MakeMemblock(4, 3);
  MakeMemblockFromObjectData(4, 1);
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(Block(4), Block(3));

  DeleteObjectData(1);
  EXPECT_TRUE(Rec(1)->CustomData().empty());
  // Block 4 goes first, so its absence afterwards shows that empty data creates no block.
  mb::DeleteMemblock(4);
  MakeMemblockFromObjectData(4, 1);
  EXPECT_EQ(mb::MemblockExists(4), 0);
}

// The code 406 is 0x196, stored low byte first as 0x96, 0x01, 0, 0. With code and tail taking 8
// bytes, the shortest data that yields a block is 9 long; the last case is 11 long but starts with
// 405.
TEST_F(CustomData, DataWithoutItsFramingMakesNoBlock) {
  namespace mb = engine::memblock;
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
  } cases[] = {
      {"nothing", {}},
      {"the code alone", {0x96, 0x01, 0, 0}},
      {"the code and a short tail", {0x96, 0x01, 0, 0, 0, 0, 0}},
      {"framing without bytes", {0x96, 0x01, 0, 0, 0, 0, 0, 0}},
      {"another code", {0x95, 0x01, 0, 0, 1, 2, 3, 0, 0, 0, 0}},
  };
  MakeBoxObject(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mb::MakeMemblock(5, 4);
    // Marks the block, so one made anew with the same size would still be noticed.
    mb::WriteMemblockByte(5, 0, 77);
    Rec(1)->EditCustomData() = c.data;
    ClearError();
    MakeMemblockFromObjectData(5, 1);
    EXPECT_EQ(Error(), 0);
    ASSERT_EQ(mb::MemblockSize(5), 4);  // the old block stays as it was
    EXPECT_EQ(mb::MemblockByte(5, 0), 77);
    EXPECT_EQ(Rec(1)->CustomData(), c.data);
    mb::DeleteMemblock(5);
  }
  // A missing block leaves the object's data alone.
  Rec(1)->EditCustomData() = {1, 2, 3};
  // Block 9 is never made in this test.
  MakeObjectDataFromMemblock(9, 1);
  EXPECT_EQ(Rec(1)->CustomData(), (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace objtest
