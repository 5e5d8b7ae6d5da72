/*
 * Checks an ordered map from names to property values, mostly by running it beside std::map or
 * comparing it with values that can be computed again from an index. Beyond ordinary map
 * behaviour, the tests pin down that values keep their address while other names change, that
 * freed slots are reused, and that a generation number moves when the set of names changes. Copies
 * must own their values, and moves and swaps must carry both values and freed slots along. Most
 * values are texts built from a number, so a value that ends up in the wrong slot shows itself.
 */
#include "data/VariableMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Names sort as text, not by number: "v10" comes before "v2".
std::wstring Name(int i) { return L"v" + std::to_wstring(i); }

// A string value checks that the slot still holds its own value (and, under ASan, its own heap block).
PropertyValue Text(int i) { return PropertyValue(L"text of " + std::to_wstring(i)); }

// Walks both maps in step. The sizes are asserted first so that the model's iterator can't run
// past its end. The backward pass compares only names, since the forward pass has already compared
// the values.
void ExpectSameAs(const VariableMap& map, const std::map<std::wstring, PropertyValue>& model) {
    ASSERT_EQ(map.size(), model.size());
    auto expected = model.begin();
    for (const auto& [name, value] : map) {
        EXPECT_EQ(name, expected->first);
        EXPECT_EQ(value, expected->second) << std::wstring(name);
        ++expected;
    }
    auto back = model.rbegin();
    for (auto it = map.rbegin(); it != map.rend(); ++it, ++back) EXPECT_EQ(it->first, back->first);
}

// Random inserts, assigns and erases against std::map: the same names in the same order with the
// same values, bounds that agree, and a generation that moves exactly when the set of names does.
TEST(VariableMapTest, FollowsAnOrderedMapThroughMixedChanges) {
    // A fixed seed gives the same sequence on each run, so a failing step can be repeated.
    std::mt19937 random(7);
    VariableMap map;
    std::map<std::wstring, PropertyValue> model;
    for (int step = 0; step < 4000; ++step) {
        // With 300 names over 4000 steps the same names keep coming back, so inserts often meet a
        // name already there and erases often find one.
        const int key = static_cast<int>(random() % 300);
        const std::wstring name = Name(key);
        // Both numbers must be taken before the change, as they are compared with the state after
        // it.
        const uint64_t generation = map.Generation();
        const size_t namesBefore = model.size();
        switch (random() % 6) {
            case 0:
                map[name] = Text(step);
                model[name] = Text(step);
                break;
            case 1:
                map.insert_or_assign(name, PropertyValue(step));
                model.insert_or_assign(name, PropertyValue(step));
                break;
            case 2:
                // A name already there keeps its value and reports false; both maps must agree on
                // whether they inserted.
                EXPECT_EQ(map.try_emplace(name, step).second, model.try_emplace(name, step).second);
                break;
            case 3:
                EXPECT_EQ(map.erase(name), model.erase(name));
                break;
            case 4:
                if (auto it = map.find(name); it != map.end()) {
                    // Erasing by iterator returns the element after the erased one. Whether that
                    // is the end is compared first, because an end iterator can't be dereferenced.
                    const auto next = map.erase(it);
                    const auto modelNext = model.erase(model.find(name));
                    EXPECT_EQ(next == map.end(), modelNext == model.end());
                    if (next != map.end()) {
                        EXPECT_EQ(next->first, modelNext->first);
                    }
                }
                break;
            default:
                if (map.contains(name)) {
                    // Writes through a reference to a value already there, which must leave the
                    // generation alone.
                    map.at(name).SetReal(0.5f);
                    model.at(name).SetReal(0.5f);
                }
                break;
        }
        // Each step touches one name, so the set of names changed exactly when the size did.
        EXPECT_EQ(map.Generation() != generation, model.size() != namesBefore) << step;
        EXPECT_EQ(map.lower_bound(name) == map.end(), model.lower_bound(name) == model.end());
        if (auto up = map.upper_bound(name); up != map.end()) {
            EXPECT_EQ(up->first, model.upper_bound(name)->first);
        }
    }
    ExpectSameAs(map, model);
    const VariableMap& view = map;
    for (const auto& [name, value] : model) {
        // Names are unique, so the range of a present name holds exactly one element and last is
        // one step after first.
        const auto [first, last] = view.equal_range(name);
        ASSERT_NE(first, view.end());
        EXPECT_EQ(first->second, value);
        EXPECT_EQ(std::next(first), last);
    }
    EXPECT_THROW((void)view.at(L"not there"), std::out_of_range);
}

// Bindings keep a value's address while the names stand; inserts and erases of other names, across
// many chunks, must leave every kept value where it was and as it was.
TEST(VariableMapTest, ValuesStayPutWhileOtherNamesComeAndGo) {
    VariableMap map;
    std::vector<PropertyValue*> kept;
    // The assignment returns a reference to the value stored in the map, so its address is that of
    // the slot itself.
    for (int i = 0; i < 50; ++i) kept.push_back(&(map[Name(i)] = Text(i)));
    for (int round = 0; round < 3; ++round) {
        // Each round adds 400 names and removes them again, the even ones by name and the odd ones
        // by iterator, so only the first 50 remain at the end.
        for (int i = 1000; i < 1400; ++i) map.try_emplace(Name(i), Text(i));
        for (int i = 1000; i < 1400; i += 2) map.erase(Name(i));
        for (int i = 1001; i < 1400; i += 2) map.erase(map.find(Name(i)));
    }
    ASSERT_EQ(map.size(), kept.size());
    for (int i = 0; i < 50; ++i) {
        // The address shows that the value hasn't moved; the text below shows that nothing else
        // was written into its slot.
        EXPECT_EQ(&map.at(Name(i)), kept[i]);
        EXPECT_EQ(*kept[i], Text(i));
    }
}

TEST(VariableMapTest, AFreedSlotServesTheNextNameWithAFreshValue) {
    VariableMap map;
    map[L"a"] = PropertyValue(1);
    PropertyValue* freed = &(map[L"b"] = Text(2));
    map[L"c"] = PropertyValue(3);
    map.erase(L"b");
    // The new name takes the slot that "b" gave up. The value must be reset on the way, or "d"
    // would still read "text of 2".
    PropertyValue& reused = map[L"d"];
    EXPECT_EQ(&reused, freed);
    EXPECT_EQ(reused.GetTag(), PropertyValue::kInt);
    EXPECT_EQ(reused.ToInt(), 0);
    // A map's first values lie side by side, in one line's worth of bytes.
    map[L"e"];
    const auto at = [&](const wchar_t* name) { return reinterpret_cast<uintptr_t>(&map.at(name)); };
    // Given a braced list, std::minmax returns its results by value, so low and high don't refer
    // to temporaries that are already gone.
    const auto [low, high] = std::minmax({at(L"a"), at(L"c"), at(L"d"), at(L"e")});
    // With "d" in the old slot of "b", the four names fill four neighbouring slots, so the first
    // and last start three values apart.
    EXPECT_EQ(high - low, 3 * sizeof(PropertyValue));
}

TEST(VariableMapTest, GenerationCountsChangesToTheNamesOnly) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; each gets the
        // map it has to change.
        void (*change)(VariableMap&);
        bool moves;
    };
    const Case cases[] = {
        {"assign through []", [](VariableMap& m) { m[L"x"] = PropertyValue(5); }, false},
        {"assign through insert_or_assign", [](VariableMap& m) { m.insert_or_assign(L"x", Text(5)); }, false},
        {"try_emplace of a name there", [](VariableMap& m) { m.try_emplace(L"x", 9); }, false},
        {"insert of a name there", [](VariableMap& m) { m.insert({L"x", PropertyValue(9)}); }, false},
        {"erase of a name not there", [](VariableMap& m) { m.erase(L"none"); }, false},
        {"write through an iterator", [](VariableMap& m) { m.begin()->second.SetInt(4); }, false},
        {"new name through []", [](VariableMap& m) { m[L"y"]; }, true},
        {"new name through emplace", [](VariableMap& m) { m.emplace(L"y", PropertyValue(1)); }, true},
        {"new name through insert_or_assign", [](VariableMap& m) { m.insert_or_assign(L"y", PropertyValue(1)); }, true},
        {"erase by name", [](VariableMap& m) { m.erase(L"x"); }, true},
        {"erase by iterator", [](VariableMap& m) { m.erase(m.begin()); }, true},
        {"clear", [](VariableMap& m) { m.clear(); }, true},
        {"copy assigned", [](VariableMap& m) { m = VariableMap{{L"x", PropertyValue(1)}}; }, true},
        {"swapped", [](VariableMap& m) { VariableMap other; m.swap(other); }, true},
    };
    for (const Case& c : cases) {
        // A fresh map with the single name "x" for each case, so no change can affect the next.
        VariableMap map{{L"x", PropertyValue(1)}};
        const uint64_t before = map.Generation();
        c.change(map);
        // Tests only whether the number differs, not by how much, so a change may move it by more
        // than one.
        EXPECT_EQ(map.Generation() != before, c.moves) << c.what;
    }
}

TEST(VariableMapTest, ACopyOwnsItsValues) {
    VariableMap original;
    for (int i = 0; i < 9; ++i) original[Name(i)] = Text(i);

    VariableMap copy(original);
    EXPECT_EQ(copy, original);
    EXPECT_NE(&copy.at(Name(3)), &original.at(Name(3)));
    // Overwrites one value, erases another and adds a third in the copy; the checks below look for
    // each of these in the original.
    copy.at(Name(3)) = PropertyValue(-1);
    copy.erase(Name(4));
    copy[L"extra"] = Text(99);
    EXPECT_EQ(original.at(Name(3)), Text(3));
    EXPECT_EQ(original.at(Name(4)), Text(4));
    EXPECT_FALSE(original.contains(L"extra"));

    VariableMap assigned;
    assigned[L"old"] = Text(1);
    assigned = original;
    // Assigning a map to itself must not clear it before its values are read. The equality check
    // also shows that "old" is gone.
    assigned = assigned;
    EXPECT_EQ(assigned, original);
    assigned.at(Name(0)) = PropertyValue(7);
    EXPECT_EQ(original.at(Name(0)), Text(0));
}

// Values held inside the map itself move with it; slots freed before the move, inside and outside
// it, must serve the moved map (never the old one's storage, which ASan would catch).
TEST(VariableMapTest, MovesAndSwapsCarryValuesAndFreedSlots) {
    // Twelve names less the three erased leave nine, with freed slots both inside the map object
    // and in a chunk.
    const auto filled = [] {
        VariableMap map;
        for (int i = 0; i < 12; ++i) map[Name(i)] = Text(i);
        map.erase(Name(1));   // held inline
        map.erase(Name(2));   // held inline
        map.erase(Name(10));  // in a chunk
        return map;
    };
    // Adds ten names to the nine, which makes 19. That is more than the three freed slots can
    // take, so both reused and new slots are put to work.
    const auto expectWhole = [](VariableMap& map) {
        for (int i = 20; i < 30; ++i) map[Name(i)] = Text(i);
        EXPECT_EQ(map.size(), 19u);
        for (int i = 0; i < 30; ++i) {
            // Skips the three erased names and 12 to 19, which were never added.
            if (i == 1 || i == 2 || i == 10 || (i >= 12 && i < 20)) continue;
            EXPECT_EQ(map.at(Name(i)), Text(i)) << i;
        }
    };

    // The optional lets the test destroy the source at a chosen moment, before the moved map is
    // used, so a pointer left into the old object would be noticed.
    std::optional<VariableMap> source(filled());
    const uint64_t generation = source->Generation();
    VariableMap moved(std::move(*source));
    EXPECT_TRUE(source->empty());
    // The source lost all its names in the move, which is a change to its set of names like any
    // other.
    EXPECT_NE(source->Generation(), generation);
    (*source)[L"again"] = PropertyValue(1);  // a moved-from map is usable
    source.reset();
    expectWhole(moved);

    std::optional<VariableMap> other(filled());
    VariableMap target{{L"t", Text(0)}};
    const uint64_t before = target.Generation();
    // The target already holds a name here, so the move must drop "t" and also give the target a
    // new generation.
    target = std::move(*other);
    other.reset();
    EXPECT_NE(target.Generation(), before);
    EXPECT_FALSE(target.contains(L"t"));
    expectWhole(target);

    VariableMap left = filled();
    VariableMap right{{L"r", Text(5)}};
    // One side holds a single value and the other nine plus freed slots, so the two must trade
    // unequal contents in both directions.
    left.swap(right);
    EXPECT_EQ(left.size(), 1u);
    EXPECT_EQ(left.at(L"r"), Text(5));
    expectWhole(right);
}

TEST(VariableMapTest, IteratorsReadAndWriteThroughTheirPair) {
    VariableMap map{{L"b", PropertyValue(2)}, {L"a", PropertyValue(1)}, {L"a", PropertyValue(5)}};
    EXPECT_EQ(map.at(L"a").ToInt(), 1);  // the first of a repeated name stands, as in a map
    // Assigning to value writes into the map itself: 1 becomes 10 and 2 becomes 20, as the reads
    // below confirm.
    for (auto&& [name, value] : map) value = PropertyValue(value.ToInt() * 10);
    VariableMap::const_iterator it = map.find(L"b");
    EXPECT_EQ(it, map.find(L"b"));
    EXPECT_EQ(it->second.ToInt(), 20);
    EXPECT_EQ((*map.begin()).second.ToInt(), 10);
    EXPECT_EQ(std::prev(map.end())->first, L"b");
    EXPECT_EQ(map.rbegin()->first, L"b");
    EXPECT_EQ(map.count(L"a"), 1u);
    EXPECT_EQ(map.count(L"z"), 0u);
}

}  // namespace
