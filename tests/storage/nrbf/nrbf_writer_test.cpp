/*
 * Compares the writer's output for small object graphs with bytes put together by hand. It covers
 * how referenced objects are numbered, ordered and described, the refusal of values that do not
 * fit their declared type, and the length prefix of long strings.
 */
#include "storage/nrbf/nrbf_writer.h"

#include "tests/storage/record_test_util.h"

#include <gtest/gtest.h>

using RecordTest::Bytes;

namespace {

constexpr const char* k_Lib = "Lib, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";

// Two calls give two objects; sharing in a graph comes from passing the same pointer twice.
Nrbf::ObjectPtr Point(float x) {
    auto p = std::make_shared<Nrbf::Object>();
    p->ClassName = "N.Point";
    p->LibraryName = k_Lib;
    p->Members.push_back({"X", Nrbf::MemberType::OfPrimitive(Nrbf::PrimitiveType::Single), x});
    return p;
}

Nrbf::Member Ref(const char* name, Nrbf::Value v) { return {name, Nrbf::MemberType::OfClass("N.Point", k_Lib), std::move(v)}; }

Bytes PointClass(std::int32_t id, float x) {
    Bytes b;
    b.U8({5}).I32(id).Str("N.Point").I32(1).Str("X").U8({0, 11}).I32(2).F32(x);
    return b;
}

// The root and the library take ids 1 and 2, so referenced objects start at 3. b gets 3 because
// First names it, although a was made earlier.
TEST(NrbfWriter, ReferencedObjectsFollowInFirstReferenceOrderAndRepeatTheirClassById) {
    auto a = Point(1), b = Point(2);
    Nrbf::Object root{"N.Pair", k_Lib, {Ref("First", b), Ref("Second", a), Ref("Third", b), Ref("None", Nrbf::Null{})}};

    Bytes expected;
    expected.U8({0}).I32(1).I32(-1).I32(1).I32(0).U8({12}).I32(2).Str(k_Lib);
    expected.U8({5}).I32(1).Str("N.Pair").I32(4).Str("First").Str("Second").Str("Third").Str("None");
    expected.U8({4, 4, 4, 4});
    // Class name and library id are repeated for each of the four members, though all have the
    // same type.
    for (int i = 0; i < 4; ++i) expected.Str("N.Point").I32(2);
    expected.I32(2);
    expected.U8({9}).I32(3).U8({9}).I32(4).U8({9}).I32(3).U8({10}); // b is 3, a is 4, b again by id
    expected.Append(PointClass(3, 2).v);
    expected.U8({1}).I32(4).I32(3).F32(1); // the class is described once
    expected.U8({11});
    EXPECT_EQ(Nrbf::Write(root), expected.v);
}

TEST(NrbfWriter, ValueThatDoesNotFitItsTypeIsRefused) {
    Nrbf::Object root{"N.R", k_Lib, {{"V", Nrbf::MemberType::OfPrimitive(Nrbf::PrimitiveType::Int32), 1.5f}}};
    EXPECT_THROW(Nrbf::Write(root), std::invalid_argument);
    // The value is an N.Point where the member is declared as N.Other.
    Nrbf::Object wrongClass{"N.R", k_Lib, {{"P", Nrbf::MemberType::OfClass("N.Other", k_Lib), Point(1)}}};
    EXPECT_THROW(Nrbf::Write(wrongClass), std::invalid_argument);
}

TEST(NrbfWriter, LongStringsGetMultiByteLengthPrefixes) {
    auto text = std::make_shared<const std::string>(300, 'x');
    Nrbf::Object root{"N.S", k_Lib, {{"T", Nrbf::MemberType::OfString(), text}}};
    auto bytes = Nrbf::Write(root);
    // ... string record id 3, then 300 as 0xAC 0x02.
    Bytes tail;
    // The prefix holds 7 bits a byte, low bits first: 300 is 2 * 128 + 44, so 44 with the top bit
    // set gives 0xAC, and 2 follows.
    tail.U8({6}).I32(3).U8({0xAC, 0x02});
    auto at = std::search(bytes.begin(), bytes.end(), tail.v.begin(), tail.v.end());
    ASSERT_NE(at, bytes.end());
    EXPECT_EQ(bytes.end() - at, static_cast<long>(tail.v.size() + 300 + 1));
}

} // namespace
