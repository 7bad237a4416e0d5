/*
 * Checks dynArray's capacity growth, ordered and unordered removal, insertion and shrinking, and
 * that its bounds checks end the process with code 100 and a message naming header, line and
 * expression. Also checks tempData's take and giveBack pairing and ShortText's copying, its
 * truncating format and its assertion on an overlong set.
 */
#include <gtest/gtest.h>

#include "cont/dynArray.h"
#include "cont/tempData.h"
#include "misc/utils.h"

TEST(DynArray, GrowthRule) {
  dynArray<int> a;
  int v = 1;
  // Appending 1 to an empty array gives capacity 1 + 8 = 9. Nine elements fit, and the tenth push
  // doubles it to 18.
  a.append(1, &v);
  EXPECT_EQ(a.cap, 9);  // count + 1 + 8
  for (int i = 0; i < 8; i++) a.push(i);
  EXPECT_EQ(a.cap, 9);
  a.push(10);
  EXPECT_EQ(a.cap, 18);  // doubled

  dynArray<int> b;
  b.reserve(8);
  b.resize(8);
  EXPECT_EQ(b.cap, 8);
  b.append(20);
  // Appending 20 to 8 elements needs 28; doubling 8 gives only 16, so the capacity becomes 28 + 8
  // = 36.
  EXPECT_EQ(b.cap, 36);  // doubling to 16 is not enough: 28 + 8
  EXPECT_EQ(b.num, 28);
  for (int x : b) EXPECT_EQ(x, 0);  // appended without a source: zero-filled
}

TEST(DynArray, EraseKeepsOrderRemoveUnorderedMovesLast) {
  const char src[] = {'a', 'b', 'c', 'd'};
  dynArray<char> a;
  a.append(4, src);
  dynArray<char> b = a;
  // erase shifts c and d left, giving acd, whereas removeUnordered copies the last element, d,
  // into slot 1, giving adc.
  a.erase(1);
  ASSERT_EQ(a.num, 3);
  EXPECT_EQ(std::string(a.data, 3), "acd");
  b.removeUnordered(1);
  ASSERT_EQ(b.num, 3);
  EXPECT_EQ(std::string(b.data, 3), "adc");
  b.removeUnordered(2);  // the last one: nothing moves
  EXPECT_EQ(std::string(b.data, 2), "ad");
}

TEST(DynArray, InsertInMiddleAndResizeShrink) {
  const int src[] = {1, 2, 5};
  const int mid[] = {3, 4};
  dynArray<int> a;
  a.append(3, src);
  // Inserting at index 2 moves 5 behind the two new values, giving 1 to 5.
  a.insert(2, 2, mid);
  ASSERT_EQ(a.num, 5);
  for (int i = 0; i < 5; i++) EXPECT_EQ(a[i], i + 1);
  a.resize(2);
  EXPECT_EQ(a.num, 2);
  EXPECT_EQ(a.pop(), 2);
  EXPECT_EQ(a.last(), 1);
}

using DynArrayDeathTest = ::testing::Test;

TEST(DynArrayDeathTest, AssertionsEndTheProgramWithCode100) {
  // The message names the header, the line in parentheses and the expression.
  // (GoogleTest's own small regex, used where the C library has none, knows
  // \d but no bracket classes.)
#if GTEST_USES_SIMPLE_RE
  const char* headerLine = R"(cont/dynArray\.h\(\d+\): failed ASSERT\()";
#else
  const char* headerLine = R"(cont/dynArray\.h\([0-9]+\): failed ASSERT\()";
#endif
  // Each case breaks one precondition in turn: a negative size, an insert past num on an empty
  // array, an erase whose range passes the end (1 + 2 > 2), a pop on an empty array, and an index
  // equal to num.
  EXPECT_EXIT(
      {
        dynArray<int> a;
        a.resize(-1);
      },
      ::testing::ExitedWithCode(100), std::string(headerLine) + R"(n>=0\))");
  EXPECT_EXIT(
      {
        dynArray<int> a;
        a.insert(1, 1);
      },
      ::testing::ExitedWithCode(100), std::string(headerLine) + R"(at>=0 && at<=num\))");
  EXPECT_EXIT(
      {
        dynArray<int> a;
        a.resize(2);
        a.erase(1, 2);
      },
      ::testing::ExitedWithCode(100), std::string(headerLine) + R"(at\+n<=num\))");
  EXPECT_EXIT(
      {
        dynArray<int> a;
        a.pop();
      },
      ::testing::ExitedWithCode(100), std::string(headerLine) + R"(num>0\))");
  EXPECT_EXIT(
      {
        dynArray<int> a;
        a.resize(3);
        (void)a[3];
      },
      ::testing::ExitedWithCode(100), std::string(headerLine) + R"(i>=0 && i<num\))");
}

TEST(TempDataDeathTest, TakingTwiceIsAnAssertion) {
  // The block is 65536 floats (256 KiB), and its last element is written to show the whole block
  // is usable.
  struct Block { float v[256 * 256]; };
  tempData<Block> t;
  Block* b = t.take();
  b->v[65535] = 1.0f;
  t.giveBack();
  EXPECT_FALSE(t.taken());
  // A second take without giveBack, and a giveBack without take, each end the process.
  EXPECT_EXIT(
      {
        tempData<Block> u;
        u.take();
        u.take();
      },
      ::testing::ExitedWithCode(100), R"(failed ASSERT\(!data\))");
  EXPECT_EXIT(
      {
        tempData<Block> u;
        u.giveBack();
      },
      ::testing::ExitedWithCode(100), R"(failed ASSERT\(data\))");
}

TEST(TextBuf, CopyAndFormat) {
  ShortText s("abc");
  EXPECT_STREQ(s, "abc");
  s.set(nullptr);
  EXPECT_STREQ(s, "");
  // format truncates to 31 characters, while set with the same 40-character text fails the l<BS
  // assertion instead.
  s.format("%s-%d", "0123456789012345678901234567890123456789", 7);
  EXPECT_EQ(strlen(s), 31u);  // truncated, never overrun
  EXPECT_EXIT(
      {
        ShortText t;
        t.set("0123456789012345678901234567890123456789");
      },
      ::testing::ExitedWithCode(100), R"(failed ASSERT\(l<BS\))");
}
