// The numbered vector and matrix values: the store, the checking protocol and
// the commands' results.
#include "engine/vectors/vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "platform/device.h"
#include "platform/math/math.h"

namespace ev = engine::vectors;
namespace pm = platform::math;

namespace {

// The numbered values are reached through free functions rather than an object, so one test's
// values could still be there when the next one starts. SetUp therefore clears the numbers -5 to
// 20, and the tests here stay inside that range. A test that used number 21 would have to delete
// it itself.
class VectorsTest : public ::testing::Test {
 protected:
  // The error handlers and the core data are connected before the deletes. The error code is
  // cleared last, so whatever happened during the setup cannot be taken for a result of the test.
  // The camera getter is reset because a test may leave its own in place.
  void SetUp() override {
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    ev::SetErrorHandler(engine::core::ErrorState());
    ev::PassCoreData(engine::core::GetCoreData());
    ev::SetCameraRecordGetter(nullptr);
    for (int32_t n = -5; n <= 20; ++n) ev::DeleteMatrix4(n);
    ClearError();
  }
  // A recorded code stays until it is cleared. Tests with several failing steps call this before
  // each one, or an old 7801 would pass for a new one.
  static void ClearError() { engine::core::ErrorState()->code = 0; }
  static int32_t Error() { return engine::core::ErrorState()->code; }

  // Make has to come first, because setting a number that holds nothing raises 7801 and creates
  // nothing. Make also replaces a value of another kind, so a test can reuse a number.
  static void MakeV2(int32_t n, float x, float y) {
    ev::MakeVector2(n);
    ev::SetVector2(n, x, y);
  }
  static void MakeV3(int32_t n, float x, float y, float z) {
    ev::MakeVector3(n);
    ev::SetVector3(n, x, y, z);
  }
  static void MakeV4(int32_t n, float x, float y, float z, float w) {
    ev::MakeVector4(n);
    ev::SetVector4(n, x, y, z, w);
  }
  // Reads three floats into the address of x, which relies on x, y and z lying one after the
  // other. A missing number or one of another kind reads as zeros and raises a code, so an
  // expected 0 alone does not prove that the value exists.
  static pm::Vec3 ReadV3(int32_t n) {
    pm::Vec3 v;
    ev::GetVector3(&v.x, n);
    return v;
  }
  // The sixteen floats arrive row by row, so element i is row i / 4, column i % 4. Element 13, for
  // example, is row 3, column 1: the y translation.
  static pm::Mat4 ReadMatrix(int32_t n) {
    pm::Mat4 m;
    ev::GetMatrix(m.Data(), n);
    return m;
  }
  // A tolerance of 0 asks for equal numbers in each element, though -0.0 still matches 0.0. A NaN
  // element fails at any tolerance.
  static void ExpectMatrixNear(const pm::Mat4& actual, const pm::Mat4& expected, float tolerance = 1e-6f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.Data()[i], expected.Data()[i], tolerance) << "element " << i;
  }
};

TEST_F(VectorsTest, MakeReplacesWhateverTheNumberHeld) {
  ASSERT_EQ(ev::MakeMatrix4(5), 1);
  // The identity puts 1 in element 0, so old contents showing through the new vector would be read
  // as x = 1 instead of 0.
  ev::SetIdentityMatrix(5);
  ASSERT_EQ(ev::MakeVector3(5), 1);
  EXPECT_EQ(ev::GetXVector3(5), 0.0f);
  EXPECT_EQ(ev::GetZVector3(5), 0.0f);
  EXPECT_EQ(Error(), 0);
  // Number 5 is a vector now: a matrix command fails its kind check.
  ev::SetIdentityMatrix(5);
  EXPECT_EQ(Error(), 7801);
  EXPECT_EQ(ev::GetZVector3(5), 0.0f);

  // A fresh matrix is sixteen zeros, not the identity.
  ev::MakeMatrix4(6);
  EXPECT_EQ(ev::IsIdentityMatrix(6), 0);
  pm::Mat4 zeros = ReadMatrix(6);
  for (float e : zeros.m[0]) EXPECT_EQ(e, 0.0f);
  // This corner is checked as well because both an identity and a translation matrix hold 1 here.
  EXPECT_EQ(zeros.m[3][3], 0.0f);
}

TEST_F(VectorsTest, DeleteAndExistsIgnoreTheKind) {
  ev::MakeVector2(1);
  ev::MakeVector3(2);
  ev::MakeVector4(0);
  ev::MakeMatrix4(-1);  // 0 and negative numbers are ordinary numbers
  for (int32_t n : {1, 2, 0, -1}) EXPECT_EQ(ev::VectorExists(n), 1) << n;
  // The delete commands named for a kind do not check it: a Vector2 delete removes a matrix, and a
  // matrix delete removes a Vector3.
  EXPECT_EQ(ev::DeleteVector2(-1), 1);  // deletes the matrix
  EXPECT_EQ(ev::VectorExists(-1), 0);
  EXPECT_EQ(ev::DeleteMatrix4(2), 1);
  EXPECT_EQ(ev::VectorExists(2), 0);
  EXPECT_EQ(ev::DeleteVector3(15), 1);  // nothing there: still 1, nothing changes
  EXPECT_EQ(ev::VectorExists(1), 1);
  EXPECT_EQ(Error(), 0);
}

// A command that meets an empty number must fail without making anything there. The code depends
// on the command and not just on the kind of operand: a missing matrix gives 7802 in
// SetIdentityMatrix but 7801 in GetWorldMatrix and as the matrix of TransformVectorCoordinates2.
TEST_F(VectorsTest, MissingValuesRaiseTheirCodeAndCreateNothing) {
  MakeV2(1, 4.0f, 2.0f);
  MakeV3(4, 0.0f, 1.0f, 0.0f);
  ev::MakeMatrix4(3);
  struct Case {
    const char* name;
    std::function<void()> run;
    int32_t code;
    std::vector<int32_t> absent;  // numbers that must still hold nothing
  };
  std::vector<Case> cases = {
      {"SetVector2 on 9", [] { ev::SetVector2(9, 1, 2); }, 7801, {9}},
      {"ScaleVector2 into 2", [] { ev::ScaleVector2(2, 1, 0.5f); }, 7801, {2}},
      {"AddVector3 all missing", [] { ev::AddVector3(7, 8, 9); }, 7801, {7, 8, 9}},
      {"TransformVectorCoordinates2 matrix", [] { ev::TransformVectorCoordinates2(1, 1, 10); }, 7801, {10}},
      {"SetIdentityMatrix", [] { ev::SetIdentityMatrix(11); }, 7802, {11}},
      {"CopyMatrix source", [] { ev::CopyMatrix(12, 3); }, 7802, {12}},
      {"MultiplyMatrix b", [] { ev::MultiplyMatrix(3, 3, 13); }, 7802, {13}},
      {"BuildLookAtLHMatrix result", [] { ev::BuildLookAtLHMatrix(14, 4, 4, 4); }, 7802, {14}},
      {"BuildRotationAxisMatrix axis", [] { ev::BuildRotationAxisMatrix(3, 15, 1.0f); }, 7801, {15}},
      {"RotateYMatrix", [] { ev::RotateYMatrix(16, 1.0f); }, 7802, {16}},
      {"GetWorldMatrix", [] { ev::GetWorldMatrix(17); }, 7801, {17}},
      {"GetViewMatrix", [] { ev::GetViewMatrix(17); }, 7801, {17}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so that the code checked below was raised by this command and not by
    // the one before it.
    ClearError();
    c.run();
    EXPECT_EQ(Error(), c.code);
    // Catches a lookup that inserts a default value for an unknown number, which would make later
    // reads succeed without a word.
    for (int32_t n : c.absent) EXPECT_EQ(ev::VectorExists(n), 0);
  }
  // The untouched operands keep their values.
  EXPECT_EQ(ev::GetXVector2(1), 4.0f);
  EXPECT_EQ(ev::IsIdentityMatrix(3), 0);

  // Reading what was never made gives 0 and raises the code again.
  ClearError();
  // Number 2 was the result of the failed ScaleVector2, so this also shows that the command did
  // not make its own destination.
  EXPECT_EQ(ev::GetXVector2(2), 0.0f);
  EXPECT_EQ(Error(), 7801);
  ClearError();
  EXPECT_EQ(ev::IsEqualVector3(1, 7), 0);
  EXPECT_EQ(Error(), 7801);
  ClearError();
  // On failure the unequal command is not the opposite of the equal one: both return 0, so a
  // caller has to look at the error code to tell failure from an answer.
  EXPECT_EQ(ev::IsNotEqualVector3(7, 8), 0);  // fails like IsEqualVector3
  EXPECT_EQ(Error(), 7801);
}

TEST_F(VectorsTest, KindChecksComeBeforeLookups) {
  MakeV2(1, 1.0f, 2.0f);
  MakeV3(2, 1.0f, 2.0f, 3.0f);
  ev::MakeMatrix4(3);
  ev::SetIdentityMatrix(3);
  struct Case {
    const char* name;
    std::function<void()> run;
    int32_t code;
  };
  // CopyMatrix takes source then destination, so 12 is the missing source and 1 the vector.
  // GetMatrixElement has its codes the other way round from SetIdentityMatrix: a wrong kind gives
  // 7802 and an empty number 7801, while SetIdentityMatrix gives 7801 for a vector and 7802 for
  // nothing.
  std::vector<Case> cases = {
      // The missing source would raise 7802, but the destination's wrong kind is found first.
      {"CopyMatrix with a vector destination", [] { ev::CopyMatrix(12, 1); }, 7801},
      {"AddVector3 with a Vector2 operand", [] { ev::AddVector3(2, 2, 1); }, 7801},
      {"GetXVector2 of a Vector3", [] { ev::GetXVector2(2); }, 7801},
      {"TransformVectorCoordinates3 with a vector as matrix", [] { ev::TransformVectorCoordinates3(2, 2, 1); },
       7801},
      {"GetMatrixElement of a vector", [] { ev::GetMatrixElement(1, 0); }, 7802},
      {"GetMatrixElement of nothing", [] { ev::GetMatrixElement(18, 0); }, 7801},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearError();
    c.run();
    EXPECT_EQ(Error(), c.code);
  }
  // Nothing was written.
  pm::Vec3 v = ReadV3(2);
  // Number 2 was the result of the failed AddVector3 and TransformVectorCoordinates3. Its old 1
  // and 3 show that the operands were checked before anything was stored.
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(v.z, 3.0f);
  EXPECT_EQ(ev::GetYVector2(1), 2.0f);
  EXPECT_EQ(ev::IsIdentityMatrix(3), 1);
}

// A failed read still fills the caller's buffer, with as many zeros as the requested kind has
// elements, whatever the number really holds. Callers that ignore the error code thus get zeros
// and not stale memory.
TEST_F(VectorsTest, WholeValueReadersFillZerosOnFailure) {
  MakeV2(1, 1.0f, 2.0f);
  float out[16];
  struct Case {
    const char* name;
    std::function<float*(float*)> read;
    int count;
  };
  std::vector<Case> cases = {
      {"GetVector3 of a Vector2", [](float* o) { return ev::GetVector3(o, 1); }, 3},
      {"GetVector4 of nothing", [](float* o) { return ev::GetVector4(o, 9); }, 4},
      {"GetVector2 of nothing", [](float* o) { return ev::GetVector2(o, 9); }, 2},
      {"GetMatrix of a vector", [](float* o) { return ev::GetMatrix(o, 1); }, 16},
      {"GetMatrix of nothing", [](float* o) { return ev::GetMatrix(o, 9); }, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearError();
    // The buffer is refilled before each read, so the zeros below must come from this command and
    // not from an earlier case.
    for (float& f : out) f = 99.0f;
    EXPECT_EQ(c.read(out), out);
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(out[i], 0.0f);
    // A matrix fills the whole buffer, so index 16 would lie past its end and is not looked at.
    if (c.count < 16) {
      EXPECT_EQ(out[c.count], 99.0f);  // nothing beyond the value's size
    }
    EXPECT_EQ(Error(), 7801);
  }
}

// Vector copies name the destination first, matrix copies the source first. Swapping the arguments
// of either would overwrite the value that was meant to be kept.
TEST_F(VectorsTest, CopyDirectionsDiffer) {
  MakeV3(1, 1, 1, 1);
  MakeV3(2, 5, 6, 7);
  ev::CopyVector3(1, 2);  // destination, source
  EXPECT_EQ(ev::GetZVector3(1), 7.0f);
  ev::MakeMatrix4(1);
  ev::MakeMatrix4(2);
  ev::TranslateMatrix(1, 3, 4, 5);
  ev::CopyMatrix(1, 2);  // source, destination
  // Element 13 is row 3, column 1, where the translation (3, 4, 5) keeps its y.
  EXPECT_EQ(ev::GetMatrixElement(2, 13), 4.0f);
  EXPECT_EQ(ev::IsEqualMatrix(1, 2), 1);
}

TEST_F(VectorsTest, MatrixProductsAndScaling) {
  ev::MakeMatrix4(1);
  ev::MakeMatrix4(2);
  ev::MakeMatrix4(3);
  ev::TranslateMatrix(1, 1, 0, 0);
  ev::RotateYMatrix(2, 1.5707964f);
  ev::MultiplyMatrix(3, 1, 2);  // translate first, then turn
  pm::Mat4 expected = pm::MatrixMultiply(pm::MatrixTranslation(1, 0, 0), pm::MatrixRotationY(1.5707964f));
  // Tolerance 0: the command has to give the same floats as the math library's product, not just a
  // close result.
  ExpectMatrixNear(ReadMatrix(3), expected, 0);
  // The translation row (1, 0, 0) times a quarter turn about y gives (0, 0, -1), and its z is
  // element 14. Had the turn come first, the row would still be (1, 0, 0).
  EXPECT_NEAR(ev::GetMatrixElement(3, 14), -1.0f, 1e-6);

  // With two arguments the command scales the matrix in place. Doubling and halving a float are
  // exact here, so the original must come back with tolerance 0.
  ev::MultiplyMatrix(3, 2.0f);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(ev::GetMatrixElement(3, i), 2.0f * expected.Data()[i]);
  ev::DivideMatrix(3, 2.0f);
  ExpectMatrixNear(ReadMatrix(3), expected, 0);

  // The result may be an operand.
  ev::MultiplyMatrix(1, 1, 2);
  ExpectMatrixNear(ReadMatrix(1), expected, 0);
  // Matrix 1 becomes twice the expected product, so its corner is 1 + 1 = 2. Subtracting matrix 3,
  // which still holds the product, leaves it exactly once.
  ev::AddMatrix(1, 1, 1);
  EXPECT_EQ(ev::GetMatrixElement(1, 15), 2.0f);
  ev::SubtractMatrix(1, 1, 3);
  ExpectMatrixNear(ReadMatrix(1), expected, 0);

  // The inverse of 3 goes into 2 and is then multiplied by 3. Rounding in the inverse is why the
  // identity is only expected within the default 1e-6.
  ev::InverseMatrix(2, 3);
  ev::MultiplyMatrix(2, 2, 3);
  ExpectMatrixNear(ReadMatrix(2), pm::MatrixIdentity());
  // A singular source leaves the result as it was.
  ev::MakeMatrix4(4);
  // Matrix 4 is still sixteen zeros and has no inverse. The nines are put into the result
  // beforehand to show that it is left alone, and no error is raised either.
  ev::TranslateMatrix(2, 9, 9, 9);
  ev::InverseMatrix(2, 4);
  EXPECT_EQ(ev::GetMatrixElement(2, 12), 9.0f);
  EXPECT_EQ(Error(), 0);

  ev::TransposeMatrix(4, 2);
  // Transposing swaps row and column, so the x translation at element 12 (row 3, column 0) lands
  // at element 3 (row 0, column 3).
  EXPECT_EQ(ev::GetMatrixElement(4, 3), 9.0f);
}

TEST_F(VectorsTest, OverwritingBuildersIgnoreTheOldContents) {
  ev::MakeMatrix4(1);
  ev::TranslateMatrix(1, 5, 5, 5);
  ev::RotateYMatrix(1, 1.5707964f);
  ExpectMatrixNear(ReadMatrix(1), pm::MatrixRotationY(1.5707964f), 0);
  // Element 12 held 5 before. A command that multiplied its turn into the old matrix would have
  // left a translation here.
  EXPECT_EQ(ev::GetMatrixElement(1, 12), 0.0f);

  struct Case {
    const char* name;
    std::function<void()> build;
    pm::Mat4 expected;
  };
  // The expected matrices come from the math library with the same arguments. The cases therefore
  // check that each command passes its arguments in the right order and replaces the matrix; they
  // do not check the formulas themselves.
  std::vector<Case> cases = {
      {"ortho LH", [] { ev::BuildOrthoLHMatrix(1, 8, 6, 1, 100); }, pm::MatrixOrthoLH(8, 6, 1, 100)},
      {"ortho RH", [] { ev::BuildOrthoRHMatrix(1, 8, 6, 1, 100); }, pm::MatrixOrthoRH(8, 6, 1, 100)},
      {"perspective LH", [] { ev::BuildPerspectiveLHMatrix(1, 8, 6, 1, 100); },
       pm::MatrixPerspectiveLH(8, 6, 1, 100)},
      {"perspective RH", [] { ev::BuildPerspectiveRHMatrix(1, 8, 6, 1, 100); },
       pm::MatrixPerspectiveRH(8, 6, 1, 100)},
      {"fov LH", [] { ev::BuildPerspectiveFovLHMatrix(1, 0.8f, 1.5f, 1, 100); },
       pm::MatrixPerspectiveFovLH(0.8f, 1.5f, 1, 100)},
      {"fov RH", [] { ev::BuildPerspectiveFovRHMatrix(1, 0.8f, 1.5f, 1, 100); },
       pm::MatrixPerspectiveFovRH(0.8f, 1.5f, 1, 100)},
      {"reflection", [] { ev::BuildReflectionMatrix(1, 0, 1, 0, -2); }, pm::MatrixReflect({0, 1, 0, -2})},
      {"yaw pitch roll", [] { ev::RotateYawPitchRollMatrix(1, 0.1f, 0.2f, 0.3f); },
       pm::MatrixRotationYawPitchRoll(0.1f, 0.2f, 0.3f)},
      {"scale", [] { ev::ScaleMatrix(1, 2, 3, 4); }, pm::MatrixScaling(2, 3, 4)},
      {"world", [] { ev::GetWorldMatrix(1); }, pm::MatrixIdentity()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts sevens into the translation row before each build, so that old contents leaking into
    // the result would show.
    ev::TranslateMatrix(1, 7, 7, 7);
    c.build();
    ExpectMatrixNear(ReadMatrix(1), c.expected, 0);
  }

  // Numbers 2, 3 and 4 are the eye, the target and the up direction, in the order the look-at
  // commands take them after the result.
  MakeV3(2, 0, 0, -5);
  MakeV3(3, 0, 0, 0);
  MakeV3(4, 0, 1, 0);
  ev::BuildLookAtLHMatrix(1, 2, 3, 4);
  ExpectMatrixNear(ReadMatrix(1), pm::MatrixLookAtLH({0, 0, -5}, {0, 0, 0}, {0, 1, 0}), 0);
  ev::BuildLookAtRHMatrix(1, 2, 3, 4);
  ExpectMatrixNear(ReadMatrix(1), pm::MatrixLookAtRH({0, 0, -5}, {0, 0, 0}, {0, 1, 0}), 0);
  ev::BuildRotationAxisMatrix(1, 4, 0.5f);
  // The turn about the axis (0, 1, 0) only has to agree with the plain Y rotation within 1e-6, not
  // float for float.
  ExpectMatrixNear(ReadMatrix(1), pm::MatrixRotationY(0.5f));
}

TEST_F(VectorsTest, EqualityOfVectorsIsFloatAndOfMatricesIsBytes) {
  MakeV2(1, 0.0f, 0.0f);
  // -0.0 and 0.0 compare equal as floats although their sign bits differ. The byte comparison of
  // matrices below tells them apart.
  MakeV2(2, -0.0f, 0.0f);
  EXPECT_EQ(ev::IsEqualVector2(1, 2), 1);
  EXPECT_EQ(ev::IsNotEqualVector2(1, 2), 0);
  // NaN is unequal to itself, so even comparing number 3 with itself gives unequal.
  MakeV2(3, NAN, 0.0f);
  EXPECT_EQ(ev::IsEqualVector2(3, 3), 0);
  EXPECT_EQ(ev::IsNotEqualVector2(3, 3), 1);

  ev::MakeMatrix4(4);
  ev::MakeMatrix4(5);
  ev::ScaleMatrix(4, 0.0f, 0.0f, 0.0f);
  ev::ScaleMatrix(5, -0.0f, 0.0f, 0.0f);  // one element -0.0
  EXPECT_EQ(ev::IsEqualMatrix(4, 5), 0);
  EXPECT_EQ(ev::IsNotEqualMatrix(4, 5), 1);
  ev::ScaleMatrix(5, NAN, 0.0f, 0.0f);
  // The source comes first, so matrix 4 receives the NaN of matrix 5 bit for bit. A float
  // comparison would still call the two unequal.
  ev::CopyMatrix(5, 4);
  EXPECT_EQ(ev::IsEqualMatrix(4, 5), 1);  // the same NaN bits match

  ev::SetIdentityMatrix(6);  // missing: no identity made
  ev::MakeMatrix4(6);
  ev::ScaleMatrix(6, 1.0f, -0.0f, 1.0f);
  EXPECT_EQ(ev::IsIdentityMatrix(6), 0);
  ev::ScaleMatrix(6, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(ev::IsIdentityMatrix(6), 1);
}

TEST_F(VectorsTest, MatrixElementIndices) {
  ev::MakeMatrix4(1);
  ev::ScaleMatrix(1, 2.0f, 3.0f, 4.0f);
  struct Case {
    int32_t index;
    float expected;
  };
  // The scales sit on the diagonal at 0, 5 and 10, and the corner 15 is 1. The indices 16 and -1
  // lie outside the matrix and read as 0 without raising a code, so a caller cannot tell them from
  // a real zero element.
  for (const Case& c : {Case{0, 2.0f}, Case{5, 3.0f}, Case{10, 4.0f}, Case{15, 1.0f}, Case{16, 0.0f},
                        Case{-1, 0.0f}, Case{1, 0.0f}}) {
    EXPECT_EQ(ev::GetMatrixElement(1, c.index), c.expected) << c.index;
  }
  EXPECT_EQ(Error(), 0);
}

// The operands are chosen so that most results are exact: (3, 4) has length 5, its dot product
// with (1, 0.5) is 3 + 2 = 5, and halfway between x = 3 and x = 1 lies 2. Only the normalized 4 /
// 5 needs a float tolerance.
TEST_F(VectorsTest, ComponentCommands) {
  MakeV2(1, 3.0f, 4.0f);
  MakeV2(2, 1.0f, 0.5f);
  ev::MakeVector2(3);
  EXPECT_EQ(ev::GetLengthVector2(1), 5.0f);
  EXPECT_EQ(ev::GetLengthSquaredVector2(1), 25.0f);
  EXPECT_EQ(ev::DotProductVector2(1, 2), 5.0f);
  EXPECT_EQ(ev::GetCCWVector2(1, 2), 3.0f * 0.5f - 4.0f * 1.0f);
  ev::LinearInterpolationVector2(3, 1, 2, 0.5f);
  EXPECT_EQ(ev::GetXVector2(3), 2.0f);
  ev::NormalizeVector2(3, 1);
  EXPECT_FLOAT_EQ(ev::GetYVector2(3), 0.8f);
  ev::ScaleVector2(3, 1, 0.5f);
  EXPECT_EQ(ev::GetYVector2(3), 2.0f);
  // (1.5, 2) minus (1, 0.5) gives x = 0.5, with number 3 being both the result and the first
  // operand.
  ev::SubtractVector2(3, 3, 2);  // the result may be an operand
  EXPECT_EQ(ev::GetXVector2(3), 0.5f);

  // Maximize takes b on ties.
  MakeV2(4, 1.0f, 5.0f);
  MakeV2(5, 1.0f, 2.0f);
  ev::MaximizeVector2(3, 4, 5);
  EXPECT_EQ(ev::GetXVector2(3), 1.0f);
  EXPECT_EQ(ev::GetYVector2(3), 5.0f);
  ev::MinimizeVector2(3, 4, 5);
  EXPECT_EQ(ev::GetYVector2(3), 2.0f);

  // Division multiplies by the float reciprocal and raises nothing for 0.
  MakeV2(6, 0.0f, 2.0f);
  // The reciprocal of 0 is infinity: 0 times infinity is NaN, and 2 times infinity stays infinite.
  ev::DivideVector2(6, 0.0f);
  EXPECT_TRUE(std::isnan(ev::GetXVector2(6)));
  EXPECT_TRUE(std::isinf(ev::GetYVector2(6)));
  MakeV3(7, 5.0f, 7.0f, 1.0f);
  ev::DivideVector3(7, 3.0f);
  // Multiplying by a rounded third can differ in the last bit from dividing by 3, so the expected
  // values are written as products too.
  const float third = 1.0f / 3.0f;
  EXPECT_EQ(ev::GetXVector3(7), 5.0f * third);
  EXPECT_EQ(ev::GetYVector3(7), 7.0f * third);
  EXPECT_EQ(Error(), 0);

  // Cross product into one of its operands.
  MakeV3(8, 1, 0, 0);
  MakeV3(9, 0, 1, 0);
  // The z result is 1 * 1 - 0 * 0 and needs the old x of number 8. If the new x of 0 were stored
  // before z was worked out, z would come out as 0.
  ev::CrossProductVector3(8, 8, 9);
  pm::Vec3 cross = ReadV3(8);
  EXPECT_EQ(cross.x, 0.0f);
  EXPECT_EQ(cross.y, 0.0f);
  EXPECT_EQ(cross.z, 1.0f);
  ev::AddVector3(8, 8, 9);
  EXPECT_EQ(ev::GetYVector3(8), 1.0f);
  EXPECT_EQ(ev::DotProductVector3(8, 9), 1.0f);

  MakeV4(10, 1, 2, 3, 4);
  ev::MultiplyVector4(10, 2.0f);
  EXPECT_EQ(ev::GetWVector4(10), 8.0f);
  EXPECT_EQ(ev::GetLengthSquaredVector4(10), 4.0f + 16.0f + 36.0f + 64.0f);
}

TEST_F(VectorsTest, InterpolationAndTransformCommands) {
  MakeV3(1, 0, 0, 0);
  MakeV3(2, 1, 2, 0);
  MakeV3(3, 4, 2, 1);
  MakeV3(4, 5, 0, 3);
  ev::MakeVector3(5);
  ev::CatmullRomVector3(5, 1, 2, 3, 4, 0.3f);
  pm::Vec3 expected = pm::Vec3CatmullRom({0, 0, 0}, {1, 2, 0}, {4, 2, 1}, {5, 0, 3}, 0.3f);
  EXPECT_EQ(ReadV3(5).y, expected.y);
  // The operands are position, tangent, position, tangent. At 1 the curve has reached the second
  // position, number 3, whose x is 4.
  ev::HermiteVector3(5, 1, 2, 3, 4, 1.0f);
  EXPECT_EQ(ReadV3(5).x, 4.0f);
  // The first point plus half the way to each of the others: 0 + 0.5 * (1 - 0) + 0.5 * (4 - 0) =
  // 2.5.
  ev::GetBaryCentricCoordinatesVector3(5, 1, 2, 3, 0.5f, 0.5f);
  EXPECT_EQ(ReadV3(5).x, 2.5f);

  ev::MakeMatrix4(6);
  ev::TranslateMatrix(6, 10, 20, 30);
  // As a position, (1, 2, 0) is moved by the translation and y becomes 22. As a normal in the next
  // step it ignores the translation and y stays 2.
  ev::TransformVectorCoordinates3(5, 2, 6);
  EXPECT_EQ(ReadV3(5).y, 22.0f);
  ev::TransformVectorNormalCoordinates3(5, 2, 6);
  EXPECT_EQ(ReadV3(5).y, 2.0f);
  MakeV2(7, 1, 1);
  ev::TransformVectorCoordinates2(7, 7, 6);
  EXPECT_EQ(ev::GetXVector2(7), 11.0f);
  MakeV4(8, 1, 1, 1, 0);
  ev::TransformVectorCoordinates4(8, 8, 6);
  EXPECT_EQ(ev::GetXVector4(8), 1.0f);  // w 0: not moved
  EXPECT_EQ(Error(), 0);
}

// With no device to ask, the target rectangle is the whole display from the core data, with depth
// from 0 to 1.
TEST_F(VectorsTest, ProjectUsesTheDisplayWhenNoDeviceIsOpen) {
  engine::core::CoreData* core = engine::core::GetCoreData();
  core->DisplayWidth = 800;
  core->DisplayHeight = 600;
  MakeV3(1, 0, 0, 0);
  ev::MakeVector3(2);
  ev::MakeMatrix4(3);
  ev::MakeMatrix4(4);
  ev::MakeMatrix4(5);
  ev::BuildPerspectiveFovLHMatrix(3, 1.0f, 800.0f / 600.0f, 1.0f, 100.0f);
  ev::TranslateMatrix(4, 0, 0, 10);  // view: the origin ten units ahead
  ev::SetIdentityMatrix(5);
  // After the result and the point come the projection, view and world matrices. The origin ends
  // up on the view axis and so in the middle of the display, at 800 / 2 and 600 / 2. Its depth is
  // about 100 / 99 * 9 / 10 = 0.91.
  ev::ProjectVector3(2, 1, 3, 4, 5);
  pm::Vec3 screen = ReadV3(2);
  EXPECT_NEAR(screen.x, 400.0f, 1e-4);
  EXPECT_NEAR(screen.y, 300.0f, 1e-4);
  EXPECT_GT(screen.z, 0.0f);
  EXPECT_LT(screen.z, 1.0f);
  ClearError();
  ev::ProjectVector3(2, 1, 3, 4, 9);  // the world matrix is missing
  EXPECT_EQ(Error(), 7801);
}

namespace {
// The link function below captures nothing, so it finds the device through this variable, which it
// reads at the time of the call.
platform::Device* g_testDevice = nullptr;
}

TEST_F(VectorsTest, ProjectUsesTheDeviceViewport) {
  std::unique_ptr<platform::Device> device = platform::CreateNullDevice(platform::PresentParams{});
  ASSERT_TRUE(device);
  platform::Viewport viewport;
  viewport.x = 100;
  viewport.y = 50;
  viewport.width = 200;
  viewport.height = 100;
  viewport.minZ = 0.5f;
  viewport.maxZ = 1.0f;
  device->SetViewport(viewport);
  g_testDevice = device.get();

  engine::core::CoreData* core = engine::core::GetCoreData();
  engine::core::ModuleLinkTable links;
  links.display.GetDirect3DDevice = [] { return g_testDevice; };
  // The link table is a local of this test, so the old pointer has to go back before the test
  // ends, or the core data would point at a dead object.
  engine::core::ModuleLinkTable* saved = core->Links;
  core->Links = &links;
  // Called after the links are in place, because this is where the module picks up the device.
  ev::Constructor();

  MakeV3(1, 0, 0, 0);
  ev::MakeVector3(2);
  ev::MakeMatrix4(3);
  ev::MakeMatrix4(4);
  ev::BuildOrthoLHMatrix(3, 2.0f, 2.0f, 0.0f, 1.0f);
  ev::SetIdentityMatrix(4);
  ev::ProjectVector3(2, 1, 3, 4, 4);
  pm::Vec3 screen = ReadV3(2);
  // The origin projects to the middle of the viewport: 100 + 200 / 2 = 200 and 50 + 100 / 2 = 100.
  // It lies on the near plane, so its depth is minZ, 0.5.
  EXPECT_EQ(screen.x, 200.0f);
  EXPECT_EQ(screen.y, 100.0f);
  EXPECT_EQ(screen.z, 0.5f);

  // After a device refresh without a display the whole display is used again.
  links.display.GetDirect3DDevice = [] { return static_cast<platform::Device*>(nullptr); };
  // Changing the link is not enough; the refresh with 1 makes the module ask for the device again
  // and find none. Then x is 64 / 2 = 32 and the depth starts at 0 instead of 0.5.
  ev::VectorsRefreshD3D(1);
  core->DisplayWidth = 64;
  core->DisplayHeight = 32;
  ev::ProjectVector3(2, 1, 3, 4, 4);
  EXPECT_EQ(ReadV3(2).x, 32.0f);
  EXPECT_EQ(ReadV3(2).z, 0.0f);
  core->Links = saved;
  // Runs after the old links are back, so the module takes its device through them and not from
  // this test, whose device is about to be destroyed.
  ev::Constructor();
  g_testDevice = nullptr;
}

TEST_F(VectorsTest, CameraMatricesComeFromTheCurrentCamera) {
  // Each float holds its own index, so a value shows where it was read: the projection starts at 0
  // and the view at 16. Element 5 is therefore 5 in one and 16 + 5 = 21 in the other. The array is
  // static so that the getter can use it without capturing.
  static float record[32];
  for (int i = 0; i < 32; ++i) record[i] = static_cast<float>(i);
  engine::core::GetCoreData()->CurrentCamera = 3;
  ev::MakeMatrix4(1);
  ev::TranslateMatrix(1, 1, 2, 3);
  // Without a camera record the matrix stays as it was.
  ev::GetViewMatrix(1);
  EXPECT_EQ(ev::GetMatrixElement(1, 12), 1.0f);
  ev::SetCameraRecordGetter([](int32_t camera) -> const float* { return camera == 3 ? record : nullptr; });
  ev::GetProjectionMatrix(1);
  EXPECT_EQ(ev::GetMatrixElement(1, 5), 5.0f);
  ev::GetViewMatrix(1);
  EXPECT_EQ(ev::GetMatrixElement(1, 5), 21.0f);
  // The getter has no record for camera 4. The matrix keeps the 21 of the last view, and no error
  // is raised.
  engine::core::GetCoreData()->CurrentCamera = 4;
  ev::GetProjectionMatrix(1);
  EXPECT_EQ(ev::GetMatrixElement(1, 5), 21.0f);
  EXPECT_EQ(Error(), 0);
}

TEST_F(VectorsTest, EntriesOfferedToOtherModules) {
  engine::core::ModuleLinkTable links;
  // Other modules call through this table. The test mixes table calls with direct ones to show
  // that both work on the same numbered values.
  ev::FillEntries(links);
  const auto& e = links.vectors;
  ASSERT_TRUE(e.Constructor && e.Destructor && e.SetErrorHandler && e.PassCoreData && e.RefreshD3D);
  MakeV3(1, 1, 2, 3);
  MakeV4(2, 4, 3, 2, 1);
  EXPECT_EQ(e.VectorExists(1), 1);
  EXPECT_EQ(e.VectorExists(2), 1);
  EXPECT_EQ(e.VectorExists(3), 0);
  e.SetVector3(1, 7, 8, 9);
  float v[4] = {};
  // The buffer has four floats although a Vector3 fills three, because the Vector4 read below uses
  // it too.
  EXPECT_EQ(e.GetVector3(v, 1), v);
  EXPECT_EQ(v[2], 9.0f);
  e.GetVector4(v, 2);
  EXPECT_EQ(v[0], 4.0f);
  EXPECT_EQ(v[3], 1.0f);
  // A wrong kind: nothing written, zeros read, 7801 recorded.
  e.SetVector3(2, 0, 0, 0);
  EXPECT_EQ(Error(), 7801);
  EXPECT_EQ(ev::GetXVector4(2), 4.0f);
  ClearError();
  e.GetVector3(v, 2);
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_EQ(Error(), 7801);
  ev::MakeMatrix4(3);
  ev::TranslateMatrix(3, 5, 6, 7);
  float m[16];
  e.GetMatrix(m, 3);
  EXPECT_EQ(m[14], 7.0f);
  EXPECT_EQ(m[15], 1.0f);
  // The refresh with 1 takes the device again and keeps the values.
  e.RefreshD3D(0);
  e.RefreshD3D(1);
  // The 9 was set through the table and is read directly, so it has survived both refreshes.
  EXPECT_EQ(ev::GetZVector3(1), 9.0f);
}

}  // namespace
