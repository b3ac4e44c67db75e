/*
 * Tests PropList, a keyed list whose values are 32-bit integers, UTF-16 strings or nested lists,
 * with keys kept in the order they were first set. The tests cover replacing values in place and
 * getters that report absence by returning false and leaving their output alone. They also cover
 * stable references to nested lists, removal and clearing, deep copy and move, and equality that
 * ignores key order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestPrinting.h"
#include "vekcore/PropList.h"

using vekcore::proplist::PropList;
using vekcore::utility::UTF16String;
using Keys = std::vector<std::string>;

TEST(PropList, SettingAnExistingKeyReplacesItsValueInPlaceAlsoWhenTheKindChanges)
{
    PropList list;
    list.SetI32("a", 1);
    list.SetI32("b", 2);
    list.GetOrCreateList("c").SetI32("x", 3);

    // Replacing a value keeps its key's slot even when the kind changes: "a" goes from number to
    // text and back, "c" from list to number, and "b" from number to list.
    list.SetUTF16String("a", u"text");
    list.SetI32("c", 4);
    list.GetOrCreateList("b");
    list.SetI32("a", 5);

    EXPECT_EQ(list.Keys(), (Keys{"a", "b", "c"}));
    std::int32_t value = 0;
    EXPECT_TRUE(list.GetI32("a", value));
    EXPECT_EQ(value, 5);
    ASSERT_NE(list.GetList("b"), nullptr);
    EXPECT_TRUE(list.GetList("b")->Empty());
    EXPECT_TRUE(list.GetI32("c", value));
    EXPECT_EQ(value, 4);
    // Once "c" holds a number, it is no longer reachable as a list.
    EXPECT_EQ(list.GetList("c"), nullptr);
}

TEST(PropList, GettersLeaveTheOutputUnchangedWhenTheKeyIsAbsentOrOfAnotherKind)
{
    PropList list;
    list.SetI32("number", 7);
    list.SetUTF16String("text", u"abc");
    list.GetOrCreateList("list");

    for (const char* key : {"missing", "text", "list"}) {
        std::int32_t value = -123;
        EXPECT_FALSE(list.GetI32(key, value)) << key;
        EXPECT_EQ(value, -123) << key;
    }
    for (const char* key : {"missing", "number", "list"}) {
        UTF16String value = u"keep";
        EXPECT_FALSE(list.GetUTF16String(key, value)) << key;
        EXPECT_EQ(value, u"keep") << key;
    }
    for (const char* key : {"missing", "number", "text"}) {
        EXPECT_EQ(list.GetList(key), nullptr) << key;
    }
    std::int32_t value = 0;
    // A null key is treated as absent.
    EXPECT_FALSE(list.GetI32(nullptr, value));
    EXPECT_FALSE(list.HasKey(nullptr));
}

TEST(PropList, GetOrCreateListKeepsAnExistingListAndItsContent)
{
    PropList list;
    list.GetOrCreateList("sub").SetI32("x", 1);
    // Asking again returns the existing nested list with its content and adds no key.
    PropList& again = list.GetOrCreateList("sub");
    std::int32_t value = 0;
    EXPECT_TRUE(again.GetI32("x", value));
    EXPECT_EQ(value, 1);
    EXPECT_EQ(&again, list.GetList("sub"));
    EXPECT_EQ(list.Size(), 1u);
}

TEST(PropList, AReferenceToANestedListSurvivesChangesToItsSiblings)
{
    PropList list;
    PropList& sub = list.GetOrCreateList("sub");
    // A thousand sibling insertions and a removal must not move the nested list, or the reference
    // taken above would no longer reach it.
    for (int i = 0; i < 1000; ++i) {
        list.SetI32(("k" + std::to_string(i)).c_str(), i);
    }
    list.RemoveValue("k0");
    sub.SetI32("x", 42);
    std::int32_t value = 0;
    EXPECT_TRUE(list.GetList("sub")->GetI32("x", value));
    EXPECT_EQ(value, 42);
}

TEST(PropList, RemoveValueAndClearForgetKeysAndLaterSetsAppendAtTheEnd)
{
    PropList list;
    list.SetI32("a", 1);
    list.SetI32("b", 2);
    list.SetI32("c", 3);
    // Removing a key and then setting it again puts it at the end, after "b" and "c"; removing an
    // absent key changes nothing.
    list.RemoveValue("a");
    list.RemoveValue("absent");
    list.SetI32("a", 4);
    EXPECT_EQ(list.Keys(), (Keys{"b", "c", "a"}));
    EXPECT_FALSE(list.HasKey("absent"));

    list.Clear();
    EXPECT_TRUE(list.Empty());
    EXPECT_FALSE(list.HasKey("b"));
    list.SetI32("b", 5);
    EXPECT_EQ(list.Keys(), (Keys{"b"}));
}

TEST(PropList, CopiesAreDeepAndAMovedFromListIsEmptyAndUsable)
{
    PropList original;
    original.GetOrCreateList("sub").SetUTF16String("s", u"one");

    PropList copy(original);
    // Changing the copy's nested list leaves the original's untouched, so the copy is deep.
    copy.GetList("sub")->SetUTF16String("s", u"two");
    UTF16String text;
    EXPECT_TRUE(original.GetList("sub")->GetUTF16String("s", text));
    EXPECT_EQ(text, u"one");

    PropList assigned;
    assigned.SetI32("old", 1);
    // Assignment replaces the target's keys rather than merging into them.
    assigned = original;
    EXPECT_EQ(assigned, original);
    EXPECT_FALSE(assigned.HasKey("old"));

    PropList moved(std::move(copy));
    EXPECT_TRUE(copy.Empty());  // NOLINT(bugprone-use-after-move): a moved-from list must stay usable
    EXPECT_EQ(copy.GetList("sub"), nullptr);
    copy.SetI32("again", 1);
    EXPECT_EQ(copy.Keys(), (Keys{"again"}));
    EXPECT_TRUE(moved.GetList("sub")->GetUTF16String("s", text));
    EXPECT_EQ(text, u"two");

    PropList target;
    target = std::move(moved);
    EXPECT_TRUE(moved.Empty());  // NOLINT(bugprone-use-after-move)
    // A copy of a moved-from list equals a newly made list.
    EXPECT_EQ(PropList(moved), PropList());
    EXPECT_TRUE(target.GetList("sub")->GetUTF16String("s", text));
}

TEST(PropList, EqualityComparesKindsValuesAndNestedListsButNotKeyOrder)
{
    PropList a;
    a.SetI32("n", 1);
    a.SetUTF16String("s", u"x");
    a.GetOrCreateList("l").SetI32("inner", 2);

    PropList reordered;
    reordered.GetOrCreateList("l").SetI32("inner", 2);
    reordered.SetUTF16String("s", u"x");
    reordered.SetI32("n", 1);
    EXPECT_EQ(a, reordered);

    PropList otherKind(a);
    // The same key with the same digits but a different kind counts as unequal.
    otherKind.SetUTF16String("n", u"1");
    EXPECT_FALSE(a == otherKind);

    PropList otherNested(a);
    otherNested.GetList("l")->SetI32("inner", 3);
    EXPECT_FALSE(a == otherNested);

    PropList extraKey(a);
    extraKey.SetI32("more", 0);
    // Checked in both directions, so an extra key on either side breaks equality.
    EXPECT_FALSE(a == extraKey);
    EXPECT_FALSE(extraKey == a);
}
