// What a clone shares with its source and what it copies: the transform's
// free-flight and pivot part, the names its limbs, meshes and texture stages
// carry, its meshes' render settings, its limbs' file and user matrices and
// their local matrices (the pose; a limb never posed holds its file matrix);
// what it copies only when its source has it: the object's rarely used
// arrays (custom data, delete callbacks, an instance's limb visibility);
// what it starts without: the meshes few limbs carry (bound box and sphere);
// what it shares until it measures other bounds: its meshes' bounds; what it
// copies only when its source's meshes have them: their bones. A
// write through a command on one object never reaches another, an object
// outlives the one it was cloned from, and each is drawn and hit where it was put.
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/commands/object3d.h"
#include "arm_model.h"
#include "engine/memblock/memblock.h"
#include "engine/object3d/animation.h"
#include "memblock_fixture.h"
#include "engine/object3d/appearance.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/primitives.h"
#include "fixture.h"

namespace objtest {
namespace {

namespace pm = platform::math;
using CloneParts = ObjectModule;

Mat4 MatrixValue(const Mat4& m) { return m; }

bool SameBits(const Mat4& a, const Mat4& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void ExpectIdentity(const Mat4& m) {
  const Mat4 identity = pm::MatrixIdentity();
  EXPECT_TRUE(SameBits(m, identity));
}

// ---- Names ----

TEST(RecordName, KeepsAtMostWhatAFieldHolds) {
  const std::string longest(o3::RecordName::kMaxLength, 'a');
  struct Case {
    const char* what;
    std::string text;
    size_t length;  // passed to Assign; npos: the whole C string
    std::string want;
  };
  const Case cases[] = {
      {"a plain name", "arm", std::string::npos, "arm"},
      {"empty", "", std::string::npos, ""},
      {"the longest that fits", longest, std::string::npos, longest},
      {"one too long is cut", longest + "b", std::string::npos, longest},
      {"far too long is cut", std::string(1000, 'c'), std::string::npos, std::string(longest.size(), 'c')},
      {"a length inside the text", "shoulder", 5, "shoul"},
      {"a length past an end inside it", std::string("leg\0foot", 8), 8, "leg"},
      {"a length of nothing", "hand", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    o3::RecordName name;
    name = "old";
    if (c.length == std::string::npos) {
      name = c.text.c_str();
    } else {
      name.Assign(c.text.data(), c.length);
    }
    EXPECT_STREQ(name.c_str(), c.want.c_str());
    EXPECT_EQ(name.size(), c.want.size());
    EXPECT_EQ(name.empty(), c.want.empty());
  }
  o3::RecordName none;
  none = nullptr;
  EXPECT_STREQ(none, "");
}

TEST(RecordName, CopiesShareUntilOneIsSet) {
  o3::RecordName a;
  a = "turret";
  o3::RecordName b = a;
  o3::RecordName c;
  c = b;
  EXPECT_TRUE(b.SharesWith(a));
  EXPECT_TRUE(c.SharesWith(a));
  b = "hull";
  EXPECT_STREQ(a, "turret");
  EXPECT_STREQ(b, "hull");
  EXPECT_STREQ(c, "turret");
  c = c.c_str();  // from its own text
  EXPECT_STREQ(c, "turret");
  EXPECT_FALSE(c.SharesWith(a));
  {
    o3::RecordName gone = a;
    a.clear();
  }
  EXPECT_STREQ(c, "turret");
  EXPECT_TRUE(a.empty());
  o3::RecordName moved = std::move(c);
  EXPECT_STREQ(moved, "turret");
}

TEST(RecordName, CopiedIntoAFixedFieldAsTheFilesHoldIt) {
  o3::RecordName name;
  name = "gun";
  char field[8];
  std::memset(field, 'x', sizeof field);
  name.CopyTo(field, sizeof field);
  EXPECT_EQ(std::memcmp(field, "gun\0\0\0\0\0", 8), 0);
  name = "barrel-long";
  name.CopyTo(field, sizeof field);
  EXPECT_EQ(std::memcmp(field, "barrel-\0", 8), 0);
}

// The source's limbs, its mesh's effect file and texture stage named; a clone
// shares each name until one side is given another.
TEST_F(CloneParts, ClonesShareNamesAndKeepTheirOwnOnceSet) {
  MakeBoxObject(1, 2);
  o3::ObjectRecord* source = o3::ObjectInSlot(1);
  source->limbs[1]->name = "barrel";
  o3::MeshRecord* mesh = source->rootFrame->mesh;
  mesh->effectFileName = "effects\\shine.fx";
  mesh->stages.resize(1);
  mesh->stages[0].textureFileName = "tank.dds";
  ::CloneObject(2, 1);
  ::CloneObject(3, 1);
  ::CloneObject(4, 2);  // a clone of a clone
  for (int32_t n : {2, 3, 4}) {
    ASSERT_EQ(::ObjectExist(n), 1) << n;
    const o3::ObjectRecord* clone = o3::ObjectInSlot(n);
    EXPECT_TRUE(clone->limbs[1]->name.SharesWith(source->limbs[1]->name)) << n;
    EXPECT_TRUE(clone->rootFrame->mesh->effectFileName.SharesWith(mesh->effectFileName)) << n;
    ASSERT_EQ(clone->rootFrame->mesh->stages.size(), 1u) << n;
    EXPECT_TRUE(clone->rootFrame->mesh->stages[0].textureFileName.SharesWith(mesh->stages[0].textureFileName)) << n;
  }

  o3::ObjectRecord* two = o3::ObjectInSlot(2);
  two->limbs[1]->name = "gun";
  two->rootFrame->mesh->effectFileName = "effects\\dull.fx";
  two->rootFrame->mesh->stages[0].textureFileName = "wreck.dds";
  EXPECT_STREQ(::LimbName(2, 1), "gun");
  EXPECT_STREQ(::LimbTextureName(2, 0), "wreck.dds");
  for (int32_t n : {1, 3, 4}) {
    SCOPED_TRACE(n);
    EXPECT_STREQ(::LimbName(n, 1), "barrel");
    EXPECT_STREQ(::LimbTextureName(n, 0), "tank.dds");
    EXPECT_STREQ(o3::ObjectInSlot(n)->rootFrame->mesh->effectFileName, "effects\\shine.fx");
  }

  ::DeleteObject(1);
  ::DeleteObject(2);
  for (int32_t n : {3, 4}) {
    SCOPED_TRACE(n);
    ASSERT_EQ(::ObjectExist(n), 1);
    EXPECT_STREQ(::LimbName(n, 0), "root");
    EXPECT_STREQ(::LimbName(n, 1), "barrel");
    EXPECT_STREQ(::LimbTextureName(n, 0), "tank.dds");
    EXPECT_STREQ(o3::ObjectInSlot(n)->rootFrame->mesh->effectFileName, "effects\\shine.fx");
  }
}

// ---- The transform's matrices ----

// Each write goes through a command on clone 2 of object 1; object 3 is
// another clone of 1 and object 4 a clone of 2. The source is cloned once
// without a free-flight or pivot part and once with both.
TEST_F(CloneParts, AWriteOnACloneLeavesItsSourceAndTheOtherClones) {
  struct Read {
    const char* what;
    Mat4 (*of)(const o3::ObjectTransform&);
  };
  const Read reads[] = {
      {"free flight", [](const o3::ObjectTransform& t) { return MatrixValue(t.FreeFlightMatrix()); }},
      {"pivot", [](const o3::ObjectTransform& t) { return MatrixValue(t.PivotMatrix()); }},
      {"rotation", [](const o3::ObjectTransform& t) { return o3::ObjectRotation(t); }},
      {"world", [](const o3::ObjectTransform& t) { return MatrixValue(t.worldMatrix); }},
      {"scale and rotation", [](const o3::ObjectTransform& t) { return t.ScaledRotationMatrix(); }},
  };
  constexpr size_t kReads = std::size(reads);
  struct Write {
    const char* what;
    void (*on)(int32_t object);
    const char* changes;  // the read that must change on the written object
  };
  const Write writes[] = {
      {"a free-flight turn", [](int32_t o) { ::TurnObjectLeft(o, 30); }, "free flight"},
      {"a pitch", [](int32_t o) { ::PitchObjectDown(o, 20); }, "free flight"},
      {"a fixed pivot", [](int32_t o) { ::YRotateObject(o, 25); ::FixObjectPivot(o); }, "pivot"},
      {"a turn", [](int32_t o) { ::RotateObject(o, 10, 20, 30); ::PositionObject(o, 0, 0, 0); }, "rotation"},
      {"a move", [](int32_t o) { ::PositionObject(o, 5, 6, 7); }, "world"},
      {"a scale", [](int32_t o) { ::ScaleObject(o, 50, 100, 300); }, "scale and rotation"},
      {"another object's orientation with its pivot",
       [](int32_t o) {
         ::SetObjectToObjectOrientationEx(o, 9, 1);
         ::MoveObject(o, 1);
       },
       "pivot"},
  };
  for (bool withParts : {false, true}) {
    for (const Write& write : writes) {
      SCOPED_TRACE(testing::Message() << write.what << (withParts ? ", source with its parts" : ""));
      for (int32_t n = 1; n <= 4; ++n) ::DeleteObject(n);
      ::DeleteObject(9);
      MakeBoxObject(9);
      ::TurnObjectRight(9, 40);
      ::FixObjectPivot(9);
      ::RollObjectLeft(9, 15);
      MakeBoxObject(1);
      ::PositionObject(1, 1, 2, 3);
      if (withParts) {
        ::XRotateObject(1, 15);
        ::FixObjectPivot(1);
        ::TurnObjectLeft(1, 10);
        ASSERT_NE(o3::ObjectInSlot(1)->transform.extras.get(), nullptr);
      } else {
        ::YRotateObject(1, 15);
        ASSERT_EQ(o3::ObjectInSlot(1)->transform.extras.get(), nullptr);
      }
      ::CloneObject(2, 1);
      ::CloneObject(3, 1);
      ::CloneObject(4, 2);
      Mat4 before[5][kReads];
      for (int32_t n = 1; n <= 4; ++n)
        for (size_t r = 0; r < kReads; ++r) before[n][r] = reads[r].of(o3::ObjectInSlot(n)->transform);
      for (size_t r = 0; r < kReads; ++r) {
        EXPECT_TRUE(SameBits(before[2][r], before[1][r])) << "the clone starts with its source's " << reads[r].what;
      }

      write.on(2);
      for (size_t r = 0; r < kReads; ++r) {
        SCOPED_TRACE(reads[r].what);
        const Mat4 now = reads[r].of(o3::ObjectInSlot(2)->transform);
        if (std::strcmp(reads[r].what, write.changes) == 0) {
          EXPECT_FALSE(SameBits(now, before[2][r]));
        }
        for (int32_t n : {1, 3, 4}) {
          EXPECT_TRUE(SameBits(reads[r].of(o3::ObjectInSlot(n)->transform), before[n][r])) << "object " << n;
        }
      }

      // The source goes; its clones keep what they had.
      Mat4 written[kReads];
      for (size_t r = 0; r < kReads; ++r) written[r] = reads[r].of(o3::ObjectInSlot(2)->transform);
      ::DeleteObject(1);
      for (size_t r = 0; r < kReads; ++r) {
        EXPECT_TRUE(SameBits(reads[r].of(o3::ObjectInSlot(2)->transform), written[r])) << reads[r].what;
        EXPECT_TRUE(SameBits(reads[r].of(o3::ObjectInSlot(4)->transform), before[4][r])) << reads[r].what;
      }
    }
  }
}

// The values the commands hand out or work from, for an object that made its
// free-flight or pivot part and for one that never did.
TEST_F(CloneParts, TheMatricesCommandsReadKeepTheirValues) {
  MakeBoxObject(1);
  Mat4 flight;
  uint8_t inFlight = 9;
  ASSERT_TRUE(o3::GetObjectOrientation(1, nullptr, nullptr, nullptr, nullptr, &inFlight, &flight, nullptr));
  EXPECT_EQ(inFlight, 0);
  ExpectMatrixNear(flight, pm::MatrixIdentity());  // never in free flight: the identity
  ::PositionObject(1, 4, 0, 0);
  ::YRotateObject(1, 30);
  ::MoveObject(1, 2);
  EXPECT_EQ(o3::ObjectInSlot(1)->transform.extras.get(), nullptr) << "placing and turning makes no part";

  ::RotateObject(1, 0, 0, 0);
  ::TurnObjectLeft(1, 90);  // about its own y axis by -90 degrees
  ASSERT_TRUE(o3::GetObjectOrientation(1, nullptr, nullptr, nullptr, nullptr, &inFlight, &flight, nullptr));
  EXPECT_EQ(inFlight, 1);
  Mat4 want{};
  want.m[0][2] = 1;
  want.m[1][1] = 1;
  want.m[2][0] = -1;
  want.m[3][3] = 1;
  ExpectMatrixNear(flight, want);
  ::PositionObject(1, 0, 0, 0);
  ExpectMatrixNear(o3::ObjectInSlot(1)->transform.worldMatrix, want);

  // The box from (-1, -2, -3) to (1, 2, 3) turned a quarter about y in its pivot:
  // its x size is the box's z size and the other way round.
  MakeBoxObject(2);
  EXPECT_NEAR(::ObjectSizeX(2), 2.0f, 1e-5f);
  ::YRotateObject(2, 90);
  ::FixObjectPivot(2);
  EXPECT_NEAR(::ObjectSizeX(2), 6.0f, 1e-5f);
  EXPECT_NEAR(::ObjectSizeZ(2), 2.0f, 1e-5f);
  ::PositionObject(2, 1, 2, 3);
  const Mat4& world = o3::ObjectInSlot(2)->transform.worldMatrix;
  EXPECT_NEAR(world.m[0][2], -1.0f, 1e-6f);
  EXPECT_NEAR(world.m[2][0], 1.0f, 1e-6f);
  EXPECT_NEAR(world.m[3][0], 1.0f, 1e-6f);
  EXPECT_NEAR(world.m[3][2], 3.0f, 1e-6f);
  // An instance takes its source's pivot.
  ::InstanceObject(3, 2);
  ExpectMatrixNear(o3::ObjectInSlot(3)->transform.PivotMatrix(), o3::ObjectInSlot(2)->transform.PivotMatrix());
}

// ---- The meshes' render settings ----

// How the root mesh of an object is drawn: its settings and the device
// states the drawing takes from them.
struct Drawn {
  o3::MeshRenderSettings settings;
  std::array<uint32_t, 12> states{};
  bool operator==(const Drawn&) const = default;
};

Drawn DrawnAs(int32_t object) {
  const o3::MeshRecord& mesh = *o3::ObjectInSlot(object)->rootFrame->mesh;
  const o3::MeshDeviceStates s = o3::DescribeMeshStates(mesh, 3);
  return {mesh.render.Get(),
          {s.fillMode, s.lighting, s.cullMode, s.alphaBlendEnable, s.srcBlend, s.destBlend, s.blendPairSet ? 1u : 0u,
           s.alphaTestEnable, s.alphaFunc, s.alphaRef, s.zEnable, s.zWriteEnable}};
}

const o3::MeshRecord& RootMesh(int32_t object) { return *o3::ObjectInSlot(object)->rootFrame->mesh; }

// Each write goes through a command on clone 2 of object 1; object 3 is
// another clone of 1 and object 4 a clone of 2. The source is cloned with
// the settings a new mesh starts with (nothing held), with settings of its
// own that its file would carry (shared by the clones), and with a mipmap
// bias and cull mode its file does not carry (which a clone starts without).
TEST_F(CloneParts, ASettingWrittenOnACloneLeavesItsSourceAndTheOtherClones) {
  struct Write {
    const char* what;
    void (*on)(int32_t object);
    bool (*shows)(const Drawn& d);  // true once the write is in the drawing
  };
  const Write writes[] = {
      {"wireframe", [](int32_t o) { ::SetObjectWireframe(o, 1); }, [](const Drawn& d) { return d.states[0] == 2; }},
      {"light off", [](int32_t o) { ::SetObjectLight(o, 0); }, [](const Drawn& d) { return d.states[1] == 0; }},
      {"cull mode", [](int32_t o) { ::SetObjectCull(o, 3); }, [](const Drawn& d) { return d.states[2] == 2; }},
      {"cull off", [](int32_t o) { ::SetObjectCull(o, 0); }, [](const Drawn& d) { return d.states[2] == 1; }},
      {"fog off", [](int32_t o) { ::SetObjectFog(o, 0); }, [](const Drawn& d) { return d.settings.fog == 0; }},
      {"ambient off", [](int32_t o) { ::SetObjectAmbient(o, 0); },
       [](const Drawn& d) { return d.settings.ambient == 0; }},
      {"transparency", [](int32_t o) { ::SetObjectTransparency(o, 1); },
       [](const Drawn& d) { return d.states[3] == 1 && d.states[7] == 1; }},
      {"ghost", [](int32_t o) { ::GhostObjectOnMode(o, 1); },
       [](const Drawn& d) { return d.states[3] == 1 && d.states[4] == 1 && d.states[5] == 3; }},
      {"no depth read", [](int32_t o) { ::DisableObjectZRead(o); }, [](const Drawn& d) { return d.states[10] == 0; }},
      {"no depth write", [](int32_t o) { ::DisableObjectZWrite(o); },
       [](const Drawn& d) { return d.states[11] == 0; }},
      {"depth bias", [](int32_t o) { ::EnableObjectZBias(o, 1.5f, 0.25f); },
       [](const Drawn& d) {
         return d.settings.depthBiasOn == 1 && d.settings.slopeScaleDepthBias == 1.5f && d.settings.depthBias == 0.25f;
       }},
      {"mipmap bias", [](int32_t o) { ::SetObjectMipmapBias(o, 0.75f); },
       [](const Drawn& d) { return d.settings.mipMapBias == 0.75f; }},
      {"colour", [](int32_t o) { ::ColorObject(o, 0xFF336699u); },
       [](const Drawn& d) {
         return d.settings.materialOn == 1 && std::fabs(d.settings.material.diffuse.r - 0.2f) < 1e-6f;
       }},
      {"specular power", [](int32_t o) { ::SetObjectSpecularPower(o, 40.0f); },
       [](const Drawn& d) { return d.settings.material.power == 40.0f; }},
      {"emissive", [](int32_t o) { ::SetObjectEmissive(o, 0xFF00FF00u); },
       [](const Drawn& d) { return d.settings.material.emissive.g == 1.0f; }},
      {"alpha", [](int32_t o) { ::SetObjectAlpha(o, 50); },
       [](const Drawn& d) { return d.settings.alphaFactorOn == 1 && (d.settings.alphaFactor >> 24) == 127; }},
  };
  enum Source { kStarting, kCarried, kNotCarried };
  for (Source source : {kStarting, kCarried, kNotCarried}) {
    for (const Write& write : writes) {
      SCOPED_TRACE(testing::Message() << write.what << ", source " << source);
      for (int32_t n = 1; n <= 4; ++n) ::DeleteObject(n);
      MakeBoxObject(1);
      if (source != kStarting) {
        ::SetObjectSpecular(1, 0xFF808080u);
        ::EnableObjectZBias(1, 0.5f, 0.125f);
      }
      if (source == kNotCarried) {
        ::SetObjectMipmapBias(1, 0.25f);
        ::SetObjectCull(1, 2);
      }
      ::CloneObject(2, 1);
      ::CloneObject(3, 1);
      ::CloneObject(4, 2);
      Drawn before[5];
      for (int32_t n = 1; n <= 4; ++n) before[n] = DrawnAs(n);
      EXPECT_FALSE(write.shows(before[2])) << "the case must change something";
      if (source == kStarting) {
        for (int32_t n = 1; n <= 4; ++n) EXPECT_FALSE(RootMesh(n).render.Holds()) << n;
      }
      if (source == kNotCarried) {
        EXPECT_TRUE(before[2].settings.mipMapBias == 0 && before[2].settings.cullMode == 0);
        EXPECT_EQ(before[2].settings.material, before[1].settings.material);
        EXPECT_TRUE(RootMesh(4).render.SharesWith(RootMesh(2).render));
      } else {
        EXPECT_EQ(before[2], before[1]);
      }
      if (source == kCarried) {
        for (int32_t n : {2, 3, 4}) EXPECT_TRUE(RootMesh(n).render.SharesWith(RootMesh(1).render)) << n;
      }

      write.on(2);
      const Drawn written = DrawnAs(2);
      EXPECT_TRUE(write.shows(written));
      for (int32_t n : {1, 3, 4}) EXPECT_EQ(DrawnAs(n), before[n]) << "object " << n;
      if (source == kCarried) {
        EXPECT_TRUE(RootMesh(3).render.SharesWith(RootMesh(1).render));
        EXPECT_TRUE(RootMesh(4).render.SharesWith(RootMesh(1).render));
      }

      // The source goes; its clones keep what they had.
      ::DeleteObject(1);
      EXPECT_EQ(DrawnAs(2), written);
      EXPECT_EQ(DrawnAs(3), before[3]);
      EXPECT_EQ(DrawnAs(4), before[4]);
      ::DeleteObject(3);
      EXPECT_EQ(DrawnAs(4), before[4]);
    }
  }
}

// ---- The limbs' file and user matrices ----

TEST_F(CloneParts, ALimbMatrixWrittenOnACloneLeavesItsSourceAndTheOtherClones) {
  struct Write {
    const char* what;
    void (*on)(int32_t object);
  };
  const Write writes[] = {
      {"offset", [](int32_t o) { ::OffsetLimb(o, 1, 0, 5, 0); }},
      {"rotation", [](int32_t o) { ::RotateLimb(o, 1, 90, 0, 0); }},
      {"scale", [](int32_t o) { ::ScaleLimb(o, 1, 200, 300, 400); }},
      {"back to the identity", [](int32_t o) { ::OffsetLimb(o, 1, 0, 0, 0); }},
  };
  const auto user = [](int32_t o) { return MatrixValue(o3::ObjectInSlot(o)->limbs[1]->userMatrix); };
  const auto local = [](int32_t o) { return MatrixValue(o3::ObjectInSlot(o)->limbs[1]->animatedLocalMatrix); };
  for (bool sourceOffset : {false, true}) {
    for (const Write& write : writes) {
      SCOPED_TRACE(testing::Message() << write.what << (sourceOffset ? ", source limb offset" : ""));
      for (int32_t n = 1; n <= 4; ++n) ::DeleteObject(n);
      MakeBoxObject(1, 2);
      o3::FrameRecord* limb = o3::ObjectInSlot(1)->limbs[1];
      limb->fileMatrix = pm::MatrixTranslation(3, 0, 0);
      if (sourceOffset) ::OffsetLimb(1, 1, 0, 1, 0);
      if (!sourceOffset && std::strcmp(write.what, "back to the identity") == 0) continue;  // nothing to change
      ::CloneObject(2, 1);
      ::CloneObject(3, 1);
      ::CloneObject(4, 2);
      for (int32_t n : {2, 3, 4}) {
        const o3::FrameRecord* copy = o3::ObjectInSlot(n)->limbs[1];
        EXPECT_TRUE(copy->fileMatrix.SharesWith(limb->fileMatrix)) << n;
        EXPECT_EQ(copy->userMatrix.SharesWith(limb->userMatrix), sourceOffset) << n;
        EXPECT_EQ(copy->userMatrix.Holds(), sourceOffset) << n << ": no offset, nothing held";
        EXPECT_EQ(copy->animatedLocalMatrix.SharesWith(limb->fileMatrix), !sourceOffset)
            << n << ": a limb without an offset of its own holds its file matrix as its local matrix";
      }
      Mat4 userBefore[5], localBefore[5];
      float yBefore[5];
      for (int32_t n = 1; n <= 4; ++n) {
        userBefore[n] = user(n);
        localBefore[n] = local(n);
        yBefore[n] = ::LimbPositionY(n, 1);
      }
      EXPECT_TRUE(SameBits(userBefore[2], userBefore[1]));

      write.on(2);
      EXPECT_FALSE(SameBits(user(2), userBefore[2]));
      EXPECT_FALSE(SameBits(local(2), localBefore[2]));
      for (int32_t n : {1, 3, 4}) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(SameBits(user(n), userBefore[n]));
        EXPECT_TRUE(SameBits(local(n), localBefore[n]));
        EXPECT_EQ(::LimbPositionY(n, 1), yBefore[n]);
      }
      if (std::strcmp(write.what, "offset") == 0) { EXPECT_NEAR(::LimbPositionY(2, 1), 5.0f, 1e-5f); }
      if (!sourceOffset) {
        for (int32_t n : {3, 4}) {
          const o3::FrameRecord* other = o3::ObjectInSlot(n)->limbs[1];
          EXPECT_TRUE(other->animatedLocalMatrix.SharesWith(other->fileMatrix)) << n;
        }
      }

      const Mat4 written = user(2);
      ::DeleteObject(1);
      EXPECT_TRUE(SameBits(user(2), written));
      EXPECT_TRUE(SameBits(user(4), userBefore[4]));
      ExpectMatrixNear(o3::ObjectInSlot(4)->limbs[1]->fileMatrix, pm::MatrixTranslation(3, 0, 0));
    }
  }
}

// A clone animated to its own frame poses its own limb: the source and the
// other clones keep the pose they share; the pose outlives the source.
TEST_F(CloneParts, AnAnimatedCloneLeavesItsSourceAndTheOtherClonesPosed) {
  ASSERT_TRUE(o3::CreateObjectWithLimbs(1, "a", 1));
  o3::ObjectRecord* source = o3::ObjectInSlot(1);
  source->animation = new o3::AnimationSetRecord;
  source->animation->length = 10;
  auto* track = new o3::AnimationTrackRecord;
  std::strcpy(track->name, "a");
  track->matrixKeys = {o3::MatrixKey{0, pm::MatrixTranslation(1, 0, 2), {}},
                       o3::MatrixKey{10, pm::MatrixTranslation(11, 0, 2), {}}};
  track->matrixKeyCount = 2;
  source->animation->firstTrack = track;
  ASSERT_TRUE(o3::SetupNewObject(1, -1.0f));
  ::CloneObject(2, 1);
  ::CloneObject(3, 1);
  ::CloneObject(4, 2);
  const auto local = [](int32_t o) -> const o3::SharedValue<Mat4>& {
    return o3::ObjectInSlot(o)->rootFrame->animatedLocalMatrix;
  };
  // A clone holds the very pose of the object it was made from (2 was posed
  // again when 4 was made from it).
  EXPECT_TRUE(local(3).SharesWith(local(1)));
  EXPECT_TRUE(local(4).SharesWith(local(2)));
  for (int32_t n : {2, 3, 4}) EXPECT_FLOAT_EQ(local(n)->m[3][0], 1.0f) << n;

  o3::SetAnimationFrame(o3::ObjectInSlot(2), 5);
  EXPECT_FLOAT_EQ(local(2)->m[3][0], 6.0f);
  EXPECT_FALSE(local(2).SharesWith(local(1)));
  for (int32_t n : {1, 3, 4}) {
    EXPECT_FLOAT_EQ(local(n)->m[3][0], 1.0f) << n;
    EXPECT_FLOAT_EQ(local(n)->m[3][2], 2.0f) << n;
  }
  EXPECT_TRUE(local(3).SharesWith(local(1)));

  // The next frame writes the clone's own pose; the others keep theirs.
  o3::SetAnimationFrame(o3::ObjectInSlot(2), 7);
  EXPECT_FLOAT_EQ(local(2)->m[3][0], 8.0f);
  EXPECT_FLOAT_EQ(local(1)->m[3][0], 1.0f);

  ::DeleteObject(1);
  EXPECT_FLOAT_EQ(local(2)->m[3][0], 8.0f);
  EXPECT_FLOAT_EQ(local(3)->m[3][0], 1.0f);
  EXPECT_FLOAT_EQ(local(4)->m[3][0], 1.0f);
}

// ---- Where a clone is drawn ----

// Object 1 is a box whose limb sits 5 along z in the object; 2 is a clone of
// it and 3 a clone of 2. After each command a ray straight down through each
// object's expected box centre hits the box's top where that object alone
// was put: the world and limb matrices the draw and the collision read follow
// every move, turn, scale and pose of that object and of no other.
TEST_F(CloneParts, ARayFindsEachCloneWhereItWasPut) {
  struct Place {
    float x, z, top;  // the box centre's x and z, the top's height
  };
  struct Step {
    const char* what;
    void (*act)();
    Place places[4];  // index = object; a top below -100: the object is gone
  };
  constexpr float kGone = -1000;
  const Step steps[] = {
      {"cloned", [] {}, {{}, {0, 5, 2}, {0, 5, 2}, {0, 5, 2}}},
      {"the source moves", [] { ::PositionObject(1, 10, 0, 0); }, {{}, {10, 5, 2}, {0, 5, 2}, {0, 5, 2}}},
      {"a clone moves", [] { ::PositionObject(2, -10, 1, 0); }, {{}, {10, 5, 2}, {-10, 5, 3}, {0, 5, 2}}},
      {"a clone turns", [] { ::YRotateObject(2, 90); }, {{}, {10, 5, 2}, {-5, 0, 3}, {0, 5, 2}}},
      {"the clone of the clone has its limb offset", [] { ::OffsetLimb(3, 0, 0, 1, 0); },
       {{}, {10, 5, 2}, {-5, 0, 3}, {0, 5, 3}}},
      {"and is scaled", [] { ::ScaleObject(3, 200, 200, 200); }, {{}, {10, 5, 2}, {-5, 0, 3}, {0, 10, 6}}},
      {"the source turns and moves again", [] { ::YRotateObject(1, 180); ::PositionObject(1, 20, 0, 0); },
       {{}, {20, -5, 2}, {-5, 0, 3}, {0, 10, 6}}},
      {"the source is deleted", [] { ::DeleteObject(1); }, {{0, 0, kGone}, {0, 0, kGone}, {-5, 0, 3}, {0, 10, 6}}},
  };
  o3::MakeObjectBox(1, 2, 4, 6);
  o3::ObjectRecord* source = o3::ObjectInSlot(1);
  source->rootFrame->fileMatrix = pm::MatrixTranslation(0, 0, 5);
  ASSERT_TRUE(o3::SetupObjectMatrices(source));
  ::CloneObject(2, 1);
  ::CloneObject(3, 2);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    for (int32_t n = 1; n <= 3; ++n) {
      const Place& p = step.places[n];
      if (p.top < -100) continue;
      SCOPED_TRACE(n);
      EXPECT_NEAR(::IntersectObject(n, p.x, 50, p.z, p.x, -50, p.z), 50 - p.top, 1e-3f);
      // Beside the box (the box is 2 wide, 6 deep, at most twice that), nothing.
      EXPECT_EQ(::IntersectObject(n, p.x + 7, 50, p.z + 7, p.x + 7, -50, p.z + 7), 0.0f);
    }
  }
}

// ---- The object's rarely used arrays ----

// The memory-block module beside the object module, for the custom data commands.
class CloneRareParts : public WithMemblocks<ObjectModule> {};

void IgnoreDeletion(int32_t, int32_t) {}

// What an object holds in its rarely used arrays.
struct RareRead {
  bool made = false;
  std::vector<uint8_t> customData;
  int32_t callbackCount = 0;
  std::vector<int32_t> callbackValues;
  bool operator==(const RareRead&) const = default;
};

RareRead RareOf(int32_t object) {
  const o3::ObjectRecord* r = o3::ObjectInSlot(object);
  RareRead read{r->rare.get() != nullptr, r->CustomData(), r->deleteCallbackCount, {}};
  for (int32_t i = 0; i < r->deleteCallbackCount; ++i) read.callbackValues.push_back(r->DeleteCallbacks()[i].userValue);
  return read;
}

// Each write goes through a command on clone 2 of object 1; object 3 is
// another clone of 1 and object 4 a clone of 2. The source is cloned once
// without the part and once with custom data and a delete callback.
TEST_F(CloneRareParts, AWriteOnACloneLeavesItsSourceAndTheOtherClones) {
  namespace mb = engine::memblock;
  struct Write {
    const char* what;
    void (*on)(int32_t object);
    bool (*shows)(const RareRead& r);
  };
  const Write writes[] = {
      {"custom data from a block", [](int32_t o) { ::MakeObjectDataFromMemblock(11, o); },
       [](const RareRead& r) { return r.customData.size() == 13 && r.customData[4] == 77; }},
      {"custom data deleted", [](int32_t o) { ::DeleteObjectData(o); },
       [](const RareRead& r) { return r.customData.empty(); }},
      {"a delete callback", [](int32_t o) { ::AddObjectDeleteCallback(o, &IgnoreDeletion, 40 + o); },
       [](const RareRead& r) { return !r.callbackValues.empty() && r.callbackValues.back() == 42; }},
  };
  mb::MakeMemblock(10, 3);
  mb::MakeMemblock(11, 5);
  mb::WriteMemblockByte(11, 0, 77);
  for (bool withPart : {false, true}) {
    for (const Write& write : writes) {
      SCOPED_TRACE(testing::Message() << write.what << (withPart ? ", source with the part" : ""));
      for (int32_t n = 1; n <= 4; ++n) ::DeleteObject(n);
      MakeBoxObject(1);
      if (withPart) {
        ::MakeObjectDataFromMemblock(10, 1);
        ::AddObjectDeleteCallback(1, &IgnoreDeletion, 7);
      }
      ::CloneObject(2, 1);
      ::CloneObject(3, 1);
      ::CloneObject(4, 2);
      RareRead before[5];
      for (int32_t n = 1; n <= 4; ++n) before[n] = RareOf(n);
      for (int32_t n : {2, 3, 4}) {
        SCOPED_TRACE(n);
        // A clone copies its source's custom data (its own copy) and no callbacks.
        EXPECT_EQ(before[n].customData, before[1].customData);
        EXPECT_EQ(before[n].callbackCount, 0);
        EXPECT_EQ(before[n].made, withPart) << "a clone makes the part only for what it copies";
        if (withPart) { EXPECT_NE(o3::ObjectInSlot(n)->rare.get(), o3::ObjectInSlot(1)->rare.get()); }
      }
      if (withPart || write.on != writes[1].on) {
        EXPECT_FALSE(write.shows(before[2])) << "the case must change something";
      }

      write.on(2);
      const RareRead written = RareOf(2);
      EXPECT_TRUE(write.shows(written));
      for (int32_t n : {1, 3, 4}) EXPECT_EQ(RareOf(n), before[n]) << "object " << n;

      // The source goes; its clones keep what they had.
      ::DeleteObject(1);
      EXPECT_EQ(RareOf(2), written);
      EXPECT_EQ(RareOf(4), before[4]);
      ::DeleteObject(2);
      EXPECT_EQ(RareOf(3), before[3]);
      EXPECT_EQ(RareOf(4), before[4]);
    }
  }
}

// Hiding a limb of one instance leaves the source and the other instances
// showing it; an object that never hid one makes no part.
TEST_F(CloneParts, HidingAnInstancesLimbLeavesTheOthers) {
  MakeBoxObject(1, 3);
  ::InstanceObject(2, 1);
  ::InstanceObject(3, 1);
  EXPECT_EQ(o3::ObjectInSlot(1)->rare.get(), nullptr);
  ::HideLimb(2, 1);
  EXPECT_EQ(::LimbVisible(2, 1), 0);
  EXPECT_EQ(::LimbVisible(2, 2), 1);
  EXPECT_EQ(::LimbVisible(3, 1), 1);
  EXPECT_EQ(::LimbVisible(1, 1), 1);
  EXPECT_EQ(o3::ObjectInSlot(1)->rare.get(), nullptr);
  ::DeleteObject(3);
  EXPECT_EQ(::LimbVisible(2, 1), 0);
  ::ShowLimb(2, 1);
  EXPECT_EQ(::LimbVisible(2, 1), 1);
}

// ---- The limbs' rarely carried meshes ----

// Which of the bound meshes each limb of an object carries, with their sizes.
struct BoundMeshes {
  std::vector<int32_t> boxVertices, sphereVertices;  // 0: none
  std::vector<bool> made;                            // the limb made the part
  bool operator==(const BoundMeshes&) const = default;
};

BoundMeshes BoundMeshesOf(int32_t object) {
  BoundMeshes read;
  for (const o3::FrameRecord* limb : o3::ObjectInSlot(object)->limbs) {
    read.boxVertices.push_back(limb->BoundBoxMesh() ? limb->BoundBoxMesh()->vertexCount : 0);
    read.sphereVertices.push_back(limb->BoundSphereMesh() ? limb->BoundSphereMesh()->vertexCount : 0);
    read.made.push_back(limb->extraMeshes != nullptr);
  }
  return read;
}

// Each write goes through a command on clone 2 of object 1; object 3 is
// another clone of 1 and object 4 a clone of 2. A clone starts without the
// bound meshes whether its source shows them or not.
TEST_F(CloneParts, BoundsShownOnACloneLeaveItsSourceAndTheOtherClones) {
  struct Write {
    const char* what;
    void (*on)(int32_t object);
    bool sphere;  // the write makes spheres too
  };
  const Write writes[] = {
      {"the object's bounds", [](int32_t o) { ::ShowObjectBounds(o); }, true},
      {"a limb's bounds", [](int32_t o) { ::ShowLimbBounds(o, 1); }, false},
  };
  for (bool sourceShows : {false, true}) {
    for (const Write& write : writes) {
      SCOPED_TRACE(testing::Message() << write.what << (sourceShows ? ", source showing its bounds" : ""));
      for (int32_t n = 1; n <= 4; ++n) ::DeleteObject(n);
      MakeBoxObject(1, 2);
      if (sourceShows) ::ShowObjectBounds(1);
      ::CloneObject(2, 1);
      ::CloneObject(3, 1);
      ::CloneObject(4, 2);
      BoundMeshes before[5];
      for (int32_t n = 1; n <= 4; ++n) before[n] = BoundMeshesOf(n);
      const size_t limbs = before[1].made.size();
      for (int32_t n : {2, 3, 4}) EXPECT_EQ(before[n].made, std::vector<bool>(limbs, false)) << n;

      write.on(2);
      const BoundMeshes written = BoundMeshesOf(2);
      for (size_t i = 0; i < limbs; ++i) {
        if (!o3::ObjectInSlot(2)->limbs[i]->mesh) continue;
        EXPECT_GT(written.boxVertices[i], 0) << i;
        EXPECT_EQ(written.sphereVertices[i] > 0, write.sphere) << i;
        EXPECT_NE(o3::ObjectInSlot(2)->limbs[i]->BoundBoxMesh(), o3::ObjectInSlot(1)->limbs[i]->BoundBoxMesh()) << i;
      }
      for (int32_t n : {1, 3, 4}) EXPECT_EQ(BoundMeshesOf(n), before[n]) << "object " << n;

      // The source goes; its clones keep what they had.
      ::DeleteObject(1);
      EXPECT_EQ(BoundMeshesOf(2), written);
      ::HideObjectBounds(2);
      EXPECT_EQ(BoundMeshesOf(2), written) << "hiding keeps the meshes";
      ::DeleteObject(2);
      EXPECT_EQ(BoundMeshesOf(4), before[4]);
    }
  }
}

// ---- The meshes' bounds ----

o3::CollisionBounds MeshBoundsOf(int32_t object) { return RootMesh(object).bounds.Get(); }

bool SameBounds(const o3::CollisionBounds& a, const o3::CollisionBounds& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Each write goes through the vertex commands on clone 2 of object 1; object
// 3 is another clone of 1 and object 4 a clone of 2. The clones share the
// source's bounds; bounds measured again to the same values stay shared.
TEST_F(CloneParts, MeshBoundsMeasuredOnACloneLeaveItsSourceAndTheOtherClones) {
  struct Write {
    const char* what;
    void (*on)(int32_t object);
    bool changes;
  };
  const Write writes[] = {
      {"a vertex moved out",
       [](int32_t o) {
         ::LockVertexDataForLimb(o, 0, 1);
         ::SetVertexDataPosition(0, 9, 9, 9);
         ::UnlockVertexData();
       },
       true},
      {"a vertex written where it is",
       [](int32_t o) {
         ::LockVertexDataForLimb(o, 0, 1);
         ::SetVertexDataPosition(0, ::GetVertexDataPositionX(0), ::GetVertexDataPositionY(0),
                                 ::GetVertexDataPositionZ(0));
         ::UnlockVertexData();
       },
       false},
  };
  for (const Write& write : writes) {
    SCOPED_TRACE(write.what);
    for (int32_t n = 1; n <= 4; ++n) ::DeleteObject(n);
    MakeBoxObject(1);
    ::CloneObject(2, 1);
    ::CloneObject(3, 1);
    ::CloneObject(4, 2);
    ASSERT_TRUE(RootMesh(1).bounds.Holds());
    o3::CollisionBounds before[5];
    for (int32_t n = 1; n <= 4; ++n) before[n] = MeshBoundsOf(n);
    for (int32_t n : {2, 3, 4}) EXPECT_TRUE(RootMesh(n).bounds.SharesWith(RootMesh(1).bounds)) << n;

    write.on(2);
    const o3::CollisionBounds written = MeshBoundsOf(2);
    EXPECT_EQ(!SameBounds(written, before[2]), write.changes);
    if (write.changes) { EXPECT_FLOAT_EQ(written.boxMax.x, 9.0f); }
    EXPECT_EQ(RootMesh(2).bounds.SharesWith(RootMesh(1).bounds), !write.changes);
    for (int32_t n : {1, 3, 4}) EXPECT_TRUE(SameBounds(MeshBoundsOf(n), before[n])) << "object " << n;
    for (int32_t n : {3, 4}) EXPECT_TRUE(RootMesh(n).bounds.SharesWith(RootMesh(1).bounds)) << n;

    // The source goes; its clones keep what they had.
    ::DeleteObject(1);
    EXPECT_TRUE(SameBounds(MeshBoundsOf(2), written));
    ::DeleteObject(2);
    EXPECT_TRUE(SameBounds(MeshBoundsOf(3), before[3]));
    EXPECT_TRUE(SameBounds(MeshBoundsOf(4), before[4]));
  }
}

// ---- The meshes' bones ----

// Names of the bones of an object's root mesh and the limbs they are bound to.
struct BonesRead {
  std::vector<std::string> names;
  std::vector<const o3::FrameRecord*> limbs;
  bool operator==(const BonesRead&) const = default;
};

BonesRead BonesOf(int32_t object) {
  BonesRead read;
  const o3::MeshRecord& mesh = RootMesh(object);
  for (const o3::BoneRecord& bone : mesh.Bones()) read.names.emplace_back(bone.name);
  for (const o3::FrameRecord* limb : mesh.BoneLimbs()) read.limbs.push_back(limb);
  return read;
}

// A clone of a mesh without bones makes no bone part; a clone of a skinned
// mesh copies its bones and binds them to its own limbs, and keeps them when
// its source goes. Object 1 is the arm, 2 and 3 its clones, 4 a clone of 2.
TEST_F(CloneParts, ClonesOfASkinnedMeshHaveBonesOfTheirOwn) {
  MakeBoxObject(5);
  ::CloneObject(6, 5);
  EXPECT_EQ(RootMesh(5).skin.get(), nullptr);
  EXPECT_EQ(RootMesh(6).skin.get(), nullptr) << "no bones, no part";

  ASSERT_TRUE(BuildArm(1));
  ::CloneObject(2, 1);
  ::CloneObject(3, 1);
  ::CloneObject(4, 2);
  const BonesRead source = BonesOf(1);
  ASSERT_EQ(source.names, (std::vector<std::string>{"upper", "lower"}));
  BonesRead before[5];
  for (int32_t n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    before[n] = BonesOf(n);
    EXPECT_EQ(before[n].names, source.names);
    const o3::ObjectRecord* r = o3::ObjectInSlot(n);
    EXPECT_EQ(before[n].limbs, (std::vector<const o3::FrameRecord*>{r->limbs[0], r->limbs[1]})) << "its own limbs";
    if (n != 1) { EXPECT_NE(RootMesh(n).skin.get(), RootMesh(1).skin.get()); }
  }

  ::DeleteObject(1);
  ::DeleteObject(2);
  EXPECT_EQ(BonesOf(3), before[3]);
  EXPECT_EQ(BonesOf(4), before[4]);
  EXPECT_EQ(RootMesh(4).Bones()[1].influenceCount, static_cast<int32_t>(RootMesh(4).Bones()[1].vertexIndices.size()));
}

// The holder itself: the start value read while nothing is held, a value
// equal to the start value or to the one held made no copy of.
TEST(SharedValue, HoldsOnlyWhatDiffersAndCopiesOnWrite) {
  o3::SharedValue<Mat4> a;
  ExpectIdentity(a);
  a = pm::MatrixIdentity();
  o3::SharedValue<Mat4> none = a;
  EXPECT_FALSE(none.SharesWith(a)) << "the identity holds nothing";
  a = pm::MatrixTranslation(1, 2, 3);
  o3::SharedValue<Mat4> b = a;
  EXPECT_TRUE(b.SharesWith(a));
  b = pm::MatrixTranslation(1, 2, 3);
  EXPECT_TRUE(b.SharesWith(a)) << "the same value keeps sharing";
  b.Edit().m[3][0] = 9;
  EXPECT_FALSE(b.SharesWith(a));
  EXPECT_EQ(a.Get().m[3][0], 1.0f);
  EXPECT_EQ(b.Get().m[3][0], 9.0f);
  o3::SharedValue<Mat4> c = b;
  b = a.Get();
  EXPECT_TRUE(!b.SharesWith(a) && SameBits(b, a));
  EXPECT_EQ(c.Get().m[3][0], 9.0f);
  b = b.Get();  // its own value
  EXPECT_EQ(b.Get().m[3][0], 1.0f);
  a = pm::MatrixIdentity();
  ExpectIdentity(a);
  EXPECT_EQ(b.Get().m[3][0], 1.0f);
  o3::SharedValue<Mat4> moved = std::move(c);
  EXPECT_EQ(moved.Get().m[3][0], 9.0f);
}

}  // namespace
}  // namespace objtest
