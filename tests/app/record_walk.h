/*
 * Turns a record type into a fixed sequence of visitor calls while compiling. ForEachMember asks
 * MemberCount how many members the type has; MemberCount tries one more initialiser at a time
 * through TakesInitialisers, which offers that many AnyMember placeholders inside a requires
 * expression, so no record is ever built for the count. The number picks the one branch of
 * ForEachMember that declares as many names, and that branch hands the members to the visitor one
 * after the other. No state is kept between walks, and only the visitor calls are left at run
 * time. kMaxMembers holds the parts together: it ends the counting and has to agree with the last
 * branch written out.
 */
#pragma once
// Every member of an entry or hook record, walked in declaration order. The
// records are aggregates of std::function members only; their members are
// counted by how many initialisers the record takes and reached through a
// structured binding, so that a member added to a record is walked without
// being named here. (The bindings below are written out for each count.)
#include <cstddef>
#include <utility>

namespace recordwalk {

// The largest count that has a branch in ForEachMember, and the point where MemberCount gives up.
// The two must move together: with 81 here and no branch for 81, a record of 81 members would pass
// the static_assert, match no branch and be walked without a single visit.
inline constexpr std::size_t kMaxMembers = 80;

// Converts to any member type: counts the initialisers a record takes.
struct AnyMember {
  // The target type is deduced from the member being initialised, so one placeholder fits members
  // of unlike types. There is no body because the conversion is only named inside a requires
  // expression, which is checked but not run; using it in code that executes would fail at link
  // time.
  template <typename T>
  operator T() const;
};

template <typename T, std::size_t... I>
constexpr bool TakesInitialisers(std::index_sequence<I...>) {
  // Each index is cast to void and dropped by the comma operator, which leaves one AnyMember per
  // index: the indices 0, 1, 2 give T{AnyMember{}, AnyMember{}, AnyMember{}}. An aggregate accepts
  // fewer initialisers than it has members but not more, and since the expression depends on T,
  // too many makes the requires expression false instead of stopping the build. A base class would
  // take an initialiser as well, although it is not a member, so a record should not have one.
  return requires { T{(static_cast<void>(I), AnyMember{})...}; };
}

// N is the number already known to fit, and callers leave it at 0. For a record of three members N
// = 0, 1 and 2 find that one more still fits, N = 3 finds that four do not, and the result is 3.
template <typename T, std::size_t N = 0>
constexpr std::size_t MemberCount() {
  // This test comes first so that a very large record is not probed without end. It has to be >
  // and not >=: a record of exactly 80 members must still reach the probe for 81 at N = 80, be
  // refused there and return 80.
  if constexpr (N > kMaxMembers) {
    // Reached only with N = 81, whether the record has 81 members or 200. The value means "more
    // than can be bound" and is not a true count; the static_assert in ForEachMember turns it
    // down.
    return N;
  } else if constexpr (!TakesInitialisers<T>(std::make_index_sequence<N + 1>{})) {
    // The first refusal ends the count, so each smaller number must have been accepted. That holds
    // when the members left without an initialiser can start out empty, as std::function does. A
    // second member whose type has no default constructor would make the very first probe fail,
    // and the count would come out as 0.
    return N;
  } else {
    // As this is the else of an if constexpr, the next step is instantiated only when one more
    // initialiser fits. With an ordinary if, each step would instantiate the following one
    // regardless of the tests, and the recursion would not end.
    return MemberCount<T, N + 1>();
  }
}

// Calls visit(member) for every member of the record, in declaration order.
template <typename T, typename Visit>
void ForEachMember(T& record, Visit&& visit) {
  // n must be a compile-time constant for the static_assert and the if constexpr tests below. It
  // follows from the type alone and not from what the record holds. As the parameter is T&, a
  // non-const temporary is not accepted: the caller keeps the record in a variable.
  constexpr std::size_t n = MemberCount<T>();
  // Rejects the two results that have no branch: 0, from a record without members or one that
  // refuses the first probe, and 81, from a record that is too large. Without this line both would
  // compile and visit nothing, which a caller could take for a complete walk.
  static_assert(n >= 1 && n <= kMaxMembers, "a record the walk cannot bind");
  if constexpr (n == 1) {
    // The reference matters: m0 names the member inside the caller's record, so a visitor can
    // change it, where plain auto would bind to a copy. The number of names must equal the number
    // of members exactly, which is why the branches are chosen by if constexpr: those that do not
    // match are dropped before their bindings are checked against T.
    auto& [m0] = record;
    // The visitor is called by its name here and in the other branches, not through std::forward.
    // It is needed again for the next member, and a forwarded temporary could give up its contents
    // in the first call. One callable thus sees the whole walk and can carry state, such as a
    // running index, from member to member.
    visit(m0);
  } else if constexpr (n == 2) {
    // The binding takes the members in the order of their declaration, whatever their types: m0 is
    // the one declared first and m1 the one after it.
    auto& [m0, m1] = record;
    // Each call is a statement of its own, so the visit of m0 is over before that of m1 begins. As
    // arguments of a single function call they could run in either order. A visitor that throws
    // ends the walk there, and the members after it are not visited.
    visit(m0); visit(m1);
  } else if constexpr (n == 3) {
    // For a record with three members, MemberCount returns 3, the tests for 1 and 2 are false
    // while compiling, and this binding is the only one instantiated for that type.
    auto& [m0, m1, m2] = record;
    // The call is resolved anew for each member's type, so a generic visitor can take function
    // members with different signatures in one walk. A member that the visitor cannot accept is a
    // compile error, not a member passed over.
    visit(m0); visit(m1); visit(m2);
  } else if constexpr (n == 4) {
    // The numbers are positions counted from zero: the fourth member is m3, and the last name of a
    // branch is always one below the count it tests for.
    auto& [m0, m1, m2, m3] = record;
    // The compiler compares the number of names with the record, but nothing compares the calls
    // with the names. A visit left out here would skip that member in silence, and one written
    // twice would visit it twice, so names and calls must be kept equal by hand.
    visit(m0); visit(m1); visit(m2); visit(m3);
  } else if constexpr (n == 5) {
    // A record that grows from four members to five leaves the branch above and arrives here at
    // the next build, with no edit in this header and none where the walk is called.
    auto& [m0, m1, m2, m3, m4] = record;
    // The names refer to the live members and are not a snapshot taken at the start. If the visit
    // of m0 assigns something to the fifth member, the visit of m4 sees the new value.
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4);
  } else if constexpr (n == 6) {
    // The names belong to the braces of their branch, so the next branch can declare m0 to m5
    // again without a clash.
    auto& [m0, m1, m2, m3, m4, m5] = record;
    // For a record of six the function body comes down to these six calls in a row; there is no
    // loop and no test of n left at run time.
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5);
  } else if constexpr (n == 7) {
    // Binding copies no member, so a type that cannot be copied can be walked too, as long as the
    // visitor takes its argument by reference. A visitor that takes it by value makes its own
    // copy, and changes to that copy do not reach the record.
    auto& [m0, m1, m2, m3, m4, m5, m6] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6);
  } else if constexpr (n == 8) {
    // A const record comes to the same branch as a non-const one of its type. T is then deduced as
    // const, the names refer to const members, and a visitor that tries to assign to them does not
    // compile.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7);
  } else if constexpr (n == 9) {
    // A binding like this needs the members to be accessible from here and all declared in one
    // class. A private member would also stop the record from being an aggregate, and the
    // initialiser count would no longer stand for its members.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8);
  } else if constexpr (n == 10) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9] = record;
    // Ten calls, m0 to m9, fill the first line of calls; the lines after it, in the branches that
    // follow, take nine each. This makes a branch easy to check by eye: a line that is not the
    // last and is shorter has lost a call.
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
  } else if constexpr (n == 11) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        // The deeper indent is layout only. This line is not governed by the one above it: its
        // call is a plain statement in the same branch and runs like the others.
        visit(m10);
  } else if constexpr (n == 12) {
    // The walk goes by the type and not by the contents, so a std::function member that is empty
    // is visited like a filled one. Calling an empty std::function throws std::bad_function_call,
    // so a visitor that wants to call what it gets has to test it first.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11);
  } else if constexpr (n == 13) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12);
  } else if constexpr (n == 14) {
    // Counting costs compile time only, in step with the size of the record: for 14 members
    // MemberCount is instantiated for N = 0 to 14 and tries 1 to 15 initialisers, of which the
    // last is refused.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13);
  } else if constexpr (n == 15) {
    // Swapping two members of a 15-member record changes the order of the visits but not the
    // count, so the same branch still compiles without a word. A visitor that pairs positions with
    // data of its own has to be changed along with the record.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14);
  } else if constexpr (n == 16) {
    // Taking a member out moves the ones behind it forward by one: without its first member, this
    // record would be walked by the branch for 15, and what was m1 here would be m0 there.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15);
  } else if constexpr (n == 17) {
    // A name that appears twice in the list is a redeclaration and does not compile. A wrong
    // number of names is reported later, only when a record of just that size is walked, because
    // the comparison needs T and an unused branch is not instantiated.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16);
  } else if constexpr (n == 18) {
    // Because of that, a change to this branch is put to the test only by walking a record of 18
    // members; a build in which no record has that size says little about it.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17);
  } else if constexpr (n == 19) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        // Two full lines of calls make 10 + 9 = 19, so this count ends exactly at m18.
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
  } else if constexpr (n == 20) {
    // The visitor is given the member and nothing else, neither its name nor its position. One
    // that wants to say which member it met has to count its calls: the twentieth call is m19.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19);
  } else if constexpr (n == 21) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20);
  } else if constexpr (n == 22) {
    // Twenty-two names fill a line, which is why only the record itself stands on the next one. It
    // is still a single declaration.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21] =
        record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21);
  } else if constexpr (n == 23) {
    // From here the names go on to further lines, 22 to each: m0 to m21, then from m22, later from
    // m44 and from m66. For 23 members this gives 22 + 1.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22);
  } else if constexpr (n == 24) {
    // The names refer into the caller's record. A visitor that stores the address of a member may
    // use it only while that record is alive and has not been moved elsewhere; the end of the walk
    // itself does not matter to it.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23);
  } else if constexpr (n == 25) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24);
  } else if constexpr (n == 26) {
    // Two records of the same type are walked in the same order, so the results of two walks can
    // be compared position by position: the call with index 25 is m25 in both.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25);
  } else if constexpr (n == 27) {
    // A member that is itself a small struct takes one placeholder, converted to the whole struct,
    // and so counts as one of the 27. The visitor receives the struct as it is; the walk does not
    // go down into it. For that the visitor would call ForEachMember on the member itself.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26);
  } else if constexpr (n == 28) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        // 10 + 9 + 9 = 28: three full lines of calls, ending at m27.
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
  } else if constexpr (n == 29) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28);
  } else if constexpr (n == 30) {
    // A C array member would upset the count, since no conversion yields an array and its elements
    // take the initialisers one by one. A record of 28 members, one of them an array of three,
    // would count 27 + 3 = 30 and come to this branch, where 30 names do not fit 28 members and
    // the build stops.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29);
  } else if constexpr (n == 31) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30);
  } else if constexpr (n == 32) {
    // The path for 32 members: at N = 32 the probe for 33 initialisers is refused, 32 is returned,
    // the tests for 1 to 31 are false, and this binding is taken. A record enlarged to 33 passes
    // this probe and stops one step later.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31);
  } else if constexpr (n == 33) {
    // The count relies on T{...} initialising the members directly. If the record declared a
    // constructor, the same braces would call that constructor, and the result would tell how many
    // arguments it takes instead of how many members there are.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32);
  } else if constexpr (n == 34) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33);
  } else if constexpr (n == 35) {
    // Default member initialisers do no harm: a record that has them is still an aggregate, and a
    // placeholder simply takes the place of the default in the probe. The walk sees whatever the
    // caller's record holds, default or not.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34);
  } else if constexpr (n == 36) {
    // Static members take no initialiser and get no name in a binding, so neither the count nor
    // the walk includes them. Turning a member into a static one therefore takes it out of the
    // walk and moves the record down by one branch.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35);
  } else if constexpr (n == 37) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        // This line ends at m36 and completes four full lines: 10 + 9 + 9 + 9 = 37.
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
  } else if constexpr (n == 38) {
    // The 38 names stand as 22 on the first line and 16, m22 to m37, on the second.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37);
  } else if constexpr (n == 39) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38);
  } else if constexpr (n == 40) {
    // A type reaches one branch only, but the function serves many: a program that walks a record
    // of 12 and a record of 40 gets two instantiations, each with its own binding.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39);
  } else if constexpr (n == 41) {
    // Nothing is shared between walks, so a visitor may start another walk while this one is under
    // way, even over the same record. The inner walk goes through its members in full before the
    // outer one goes on to its next.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40);
  } else if constexpr (n == 42) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41);
  } else if constexpr (n == 43) {
    // The second line of names is nearly full here, 22 + 21 = 43, and the record moves to a line
    // of its own, as it did at 22.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42] =
        record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42);
  } else if constexpr (n == 44) {
    // 22 + 22 = 44 names fill two lines exactly, so the equals sign goes down with the record.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43]
        = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43);
  } else if constexpr (n == 45) {
    // m44 opens the third line of names: 22 + 22 + 1 = 45.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44);
  } else if constexpr (n == 46) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        // Five full lines of calls: 10 + 4 * 9 = 46, with m45 as the last.
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
  } else if constexpr (n == 47) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46);
  } else if constexpr (n == 48) {
    // What the visitor returns is dropped, so it cannot end the walk early by returning false. One
    // that has seen enough keeps a flag and does nothing in the remaining calls, or throws and
    // leaves the walk altogether.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47);
  } else if constexpr (n == 49) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48);
  } else if constexpr (n == 50) {
    // Members are passed as lvalues even if the visitor takes auto&&, which then becomes a
    // reference to the member. A visitor that means to move a member out of the record has to use
    // std::move itself, and leaves the caller with the emptied member.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48); visit(m49);
  } else if constexpr (n == 51) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49, m50] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48); visit(m49); visit(m50);
  } else if constexpr (n == 52) {
    // The walk does no locking. A record that another thread changes at the same time needs
    // protection by the caller for the whole call, which here means through all 52 visits.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49, m50, m51] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48); visit(m49); visit(m50); visit(m51);
  } else if constexpr (n == 53) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49, m50, m51, m52] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48); visit(m49); visit(m50); visit(m51); visit(m52);
  } else if constexpr (n == 54) {
    // Each lambda has a type of its own, so walking one record with two different lambdas
    // instantiates these calls twice. The member count depends on the record type alone and is
    // worked out once for both.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49, m50, m51, m52, m53] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48); visit(m49); visit(m50); visit(m51); visit(m52); visit(m53);
  } else if constexpr (n == 55) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        // Six full lines of calls: 10 + 5 * 9 = 55, ending at m54.
        visit(m46); visit(m47); visit(m48); visit(m49); visit(m50); visit(m51); visit(m52); visit(m53); visit(m54);
  } else if constexpr (n == 56) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48); visit(m49); visit(m50); visit(m51); visit(m52); visit(m53); visit(m54);
        visit(m55);
  } else if constexpr (n == 57) {
    // Members that exist only under a preprocessor condition are counted as the build sees them.
    // The same record can thus have 57 members in one build and 56 in another, and each build
    // takes its own branch.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48); visit(m49); visit(m50); visit(m51); visit(m52); visit(m53); visit(m54);
        visit(m55); visit(m56);
  } else if constexpr (n == 58) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48); visit(m49); visit(m50); visit(m51); visit(m52); visit(m53); visit(m54);
        visit(m55); visit(m56); visit(m57);
  } else if constexpr (n == 59) {
    // The third line of names runs from m44 to m58 here, 15 of them: 22 + 22 + 15 = 59.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48); visit(m49); visit(m50); visit(m51); visit(m52); visit(m53); visit(m54);
        visit(m55); visit(m56); visit(m57); visit(m58);
  } else if constexpr (n == 60) {
    // The tests compare for equality and exclude one another, so the order of the branches has no
    // effect on the result. Rising order only makes it easy to see that no count is left out.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48); visit(m49); visit(m50); visit(m51); visit(m52); visit(m53); visit(m54);
        visit(m55); visit(m56); visit(m57); visit(m58); visit(m59);
  } else if constexpr (n == 61) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48); visit(m49); visit(m50); visit(m51); visit(m52); visit(m53); visit(m54);
        visit(m55); visit(m56); visit(m57); visit(m58); visit(m59); visit(m60);
  } else if constexpr (n == 62) {
    // Adding a member at the front of the record shifts the position of each of the others, while
    // adding it at the end leaves m0 to m61 as they are. For visitors that depend on positions,
    // the end is the place that disturbs nothing.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60, m61] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48); visit(m49); visit(m50); visit(m51); visit(m52); visit(m53); visit(m54);
        visit(m55); visit(m56); visit(m57); visit(m58); visit(m59); visit(m60); visit(m61);
  } else if constexpr (n == 63) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60, m61, m62] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48); visit(m49); visit(m50); visit(m51); visit(m52); visit(m53); visit(m54);
        visit(m55); visit(m56); visit(m57); visit(m58); visit(m59); visit(m60); visit(m61); visit(m62);
  } else if constexpr (n == 64) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60, m61, m62, m63] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48); visit(m49); visit(m50); visit(m51); visit(m52); visit(m53); visit(m54);
        // Seven full lines of calls: 10 + 6 * 9 = 64, ending at m63.
        visit(m55); visit(m56); visit(m57); visit(m58); visit(m59); visit(m60); visit(m61); visit(m62); visit(m63);
  } else if constexpr (n == 65) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60, m61, m62, m63, m64] =
        record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48); visit(m49); visit(m50); visit(m51); visit(m52); visit(m53); visit(m54);
        visit(m55); visit(m56); visit(m57); visit(m58); visit(m59); visit(m60); visit(m61); visit(m62); visit(m63);
        visit(m64);
  } else if constexpr (n == 66) {
    // Three full lines of names, 3 * 22 = 66, so the record again stands on a line of its own
    // below them.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60, m61, m62, m63, m64, m65]
        = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48); visit(m49); visit(m50); visit(m51); visit(m52); visit(m53); visit(m54);
        visit(m55); visit(m56); visit(m57); visit(m58); visit(m59); visit(m60); visit(m61); visit(m62); visit(m63);
        visit(m64); visit(m65);
  } else if constexpr (n == 67) {
    // m66 opens the fourth and last line of names: 66 + 1 = 67.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60, m61, m62, m63, m64, m65,
        m66] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48); visit(m49); visit(m50); visit(m51); visit(m52); visit(m53); visit(m54);
        visit(m55); visit(m56); visit(m57); visit(m58); visit(m59); visit(m60); visit(m61); visit(m62); visit(m63);
        visit(m64); visit(m65); visit(m66);
  } else if constexpr (n == 68) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60, m61, m62, m63, m64, m65,
        m66, m67] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48); visit(m49); visit(m50); visit(m51); visit(m52); visit(m53); visit(m54);
        visit(m55); visit(m56); visit(m57); visit(m58); visit(m59); visit(m60); visit(m61); visit(m62); visit(m63);
        visit(m64); visit(m65); visit(m66); visit(m67);
  } else if constexpr (n == 69) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60, m61, m62, m63, m64, m65,
        m66, m67, m68] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48); visit(m49); visit(m50); visit(m51); visit(m52); visit(m53); visit(m54);
        visit(m55); visit(m56); visit(m57); visit(m58); visit(m59); visit(m60); visit(m61); visit(m62); visit(m63);
        visit(m64); visit(m65); visit(m66); visit(m67); visit(m68);
  } else if constexpr (n == 70) {
    // The range check before the branches accepts each count from 1 to 80 without knowing which of
    // them are written out. If this branch were removed, a record of 70 members would still
    // compile and would be walked with no visit at all.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60, m61, m62, m63, m64, m65,
        m66, m67, m68, m69] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48); visit(m49); visit(m50); visit(m51); visit(m52); visit(m53); visit(m54);
        visit(m55); visit(m56); visit(m57); visit(m58); visit(m59); visit(m60); visit(m61); visit(m62); visit(m63);
        visit(m64); visit(m65); visit(m66); visit(m67); visit(m68); visit(m69);
  } else if constexpr (n == 71) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60, m61, m62, m63, m64, m65,
        m66, m67, m68, m69, m70] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48); visit(m49); visit(m50); visit(m51); visit(m52); visit(m53); visit(m54);
        visit(m55); visit(m56); visit(m57); visit(m58); visit(m59); visit(m60); visit(m61); visit(m62); visit(m63);
        visit(m64); visit(m65); visit(m66); visit(m67); visit(m68); visit(m69); visit(m70);
  } else if constexpr (n == 72) {
    // The names on the fourth line run from m66 to m71: 66 + 6 = 72.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60, m61, m62, m63, m64, m65,
        m66, m67, m68, m69, m70, m71] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48); visit(m49); visit(m50); visit(m51); visit(m52); visit(m53); visit(m54);
        visit(m55); visit(m56); visit(m57); visit(m58); visit(m59); visit(m60); visit(m61); visit(m62); visit(m63);
        visit(m64); visit(m65); visit(m66); visit(m67); visit(m68); visit(m69); visit(m70); visit(m71);
  } else if constexpr (n == 73) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60, m61, m62, m63, m64, m65,
        m66, m67, m68, m69, m70, m71, m72] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48); visit(m49); visit(m50); visit(m51); visit(m52); visit(m53); visit(m54);
        visit(m55); visit(m56); visit(m57); visit(m58); visit(m59); visit(m60); visit(m61); visit(m62); visit(m63);
        // Eight full lines of calls: 10 + 7 * 9 = 73, ending at m72.
        visit(m64); visit(m65); visit(m66); visit(m67); visit(m68); visit(m69); visit(m70); visit(m71); visit(m72);
  } else if constexpr (n == 74) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60, m61, m62, m63, m64, m65,
        m66, m67, m68, m69, m70, m71, m72, m73] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48); visit(m49); visit(m50); visit(m51); visit(m52); visit(m53); visit(m54);
        visit(m55); visit(m56); visit(m57); visit(m58); visit(m59); visit(m60); visit(m61); visit(m62); visit(m63);
        visit(m64); visit(m65); visit(m66); visit(m67); visit(m68); visit(m69); visit(m70); visit(m71); visit(m72);
        // m73 opens the ninth line of calls, the last one needed up to the limit of 80.
        visit(m73);
  } else if constexpr (n == 75) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60, m61, m62, m63, m64, m65,
        m66, m67, m68, m69, m70, m71, m72, m73, m74] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48); visit(m49); visit(m50); visit(m51); visit(m52); visit(m53); visit(m54);
        visit(m55); visit(m56); visit(m57); visit(m58); visit(m59); visit(m60); visit(m61); visit(m62); visit(m63);
        visit(m64); visit(m65); visit(m66); visit(m67); visit(m68); visit(m69); visit(m70); visit(m71); visit(m72);
        visit(m73); visit(m74);
  } else if constexpr (n == 76) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60, m61, m62, m63, m64, m65,
        m66, m67, m68, m69, m70, m71, m72, m73, m74, m75] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48); visit(m49); visit(m50); visit(m51); visit(m52); visit(m53); visit(m54);
        visit(m55); visit(m56); visit(m57); visit(m58); visit(m59); visit(m60); visit(m61); visit(m62); visit(m63);
        visit(m64); visit(m65); visit(m66); visit(m67); visit(m68); visit(m69); visit(m70); visit(m71); visit(m72);
        visit(m73); visit(m74); visit(m75);
  } else if constexpr (n == 77) {
    // To compare a branch with its neighbour, look at the ends: against the branch for 76, this
    // one has m76 added once in the names and once in the calls, and is otherwise the same.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60, m61, m62, m63, m64, m65,
        m66, m67, m68, m69, m70, m71, m72, m73, m74, m75, m76] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48); visit(m49); visit(m50); visit(m51); visit(m52); visit(m53); visit(m54);
        visit(m55); visit(m56); visit(m57); visit(m58); visit(m59); visit(m60); visit(m61); visit(m62); visit(m63);
        visit(m64); visit(m65); visit(m66); visit(m67); visit(m68); visit(m69); visit(m70); visit(m71); visit(m72);
        visit(m73); visit(m74); visit(m75); visit(m76);
  } else if constexpr (n == 78) {
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60, m61, m62, m63, m64, m65,
        m66, m67, m68, m69, m70, m71, m72, m73, m74, m75, m76, m77] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48); visit(m49); visit(m50); visit(m51); visit(m52); visit(m53); visit(m54);
        visit(m55); visit(m56); visit(m57); visit(m58); visit(m59); visit(m60); visit(m61); visit(m62); visit(m63);
        visit(m64); visit(m65); visit(m66); visit(m67); visit(m68); visit(m69); visit(m70); visit(m71); visit(m72);
        visit(m73); visit(m74); visit(m75); visit(m76); visit(m77);
  } else if constexpr (n == 79) {
    // A record of 79 has room for one more member. With 80 it moves to the last branch; with 81 it
    // reaches the static_assert and the build stops there.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60, m61, m62, m63, m64, m65,
        m66, m67, m68, m69, m70, m71, m72, m73, m74, m75, m76, m77, m78] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48); visit(m49); visit(m50); visit(m51); visit(m52); visit(m53); visit(m54);
        visit(m55); visit(m56); visit(m57); visit(m58); visit(m59); visit(m60); visit(m61); visit(m62); visit(m63);
        visit(m64); visit(m65); visit(m66); visit(m67); visit(m68); visit(m69); visit(m70); visit(m71); visit(m72);
        // Six calls stand on this line, m73 to m78: 73 + 6 = 79.
        visit(m73); visit(m74); visit(m75); visit(m76); visit(m77); visit(m78);
  } else if constexpr (n == 80) {
    // The last branch, for the count that kMaxMembers names. To go further, copy it for 81, add
    // m80 to the names and visit(m80) to the calls, and raise kMaxMembers to 81 in the same
    // change. A branch without the higher limit is never reached, because the static_assert
    // rejects the count first.
    auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
        m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43,
        m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60, m61, m62, m63, m64, m65,
        m66, m67, m68, m69, m70, m71, m72, m73, m74, m75, m76, m77, m78, m79] = record;
    visit(m0); visit(m1); visit(m2); visit(m3); visit(m4); visit(m5); visit(m6); visit(m7); visit(m8); visit(m9);
        visit(m10); visit(m11); visit(m12); visit(m13); visit(m14); visit(m15); visit(m16); visit(m17); visit(m18);
        visit(m19); visit(m20); visit(m21); visit(m22); visit(m23); visit(m24); visit(m25); visit(m26); visit(m27);
        visit(m28); visit(m29); visit(m30); visit(m31); visit(m32); visit(m33); visit(m34); visit(m35); visit(m36);
        visit(m37); visit(m38); visit(m39); visit(m40); visit(m41); visit(m42); visit(m43); visit(m44); visit(m45);
        visit(m46); visit(m47); visit(m48); visit(m49); visit(m50); visit(m51); visit(m52); visit(m53); visit(m54);
        visit(m55); visit(m56); visit(m57); visit(m58); visit(m59); visit(m60); visit(m61); visit(m62); visit(m63);
        visit(m64); visit(m65); visit(m66); visit(m67); visit(m68); visit(m69); visit(m70); visit(m71); visit(m72);
        // Seven calls, m73 to m79, complete the walk: 73 + 7 = 80. No final else follows, since
        // the static_assert has already refused any count outside 1 to 80, and each count inside
        // that range has a branch above.
        visit(m73); visit(m74); visit(m75); visit(m76); visit(m77); visit(m78); visit(m79);
  }
}

}  // namespace recordwalk
