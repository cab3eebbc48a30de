// Copies of a shared sequence read the same elements and never see each other's changes, on one
// thread or on several.
#include "core/SharedVector.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Texts = SharedVector<std::string>;

// The address of the first element tells whether two copies still read one storage: equal
// addresses mean shared elements. The sequence must not be empty, since front() needs an element.
const std::string* First(const Texts& texts)
{
    return &texts.Elements().front();
}

TEST(SharedVector, CopiesShareTheElementsUntilOneChanges)
{
    Texts a{"one", "two", "three"};
    // b and c both start out reading a's elements, so the first addresses checked below agree.
    const Texts b = a;
    Texts c = a;
    EXPECT_EQ(First(a), First(b));
    EXPECT_EQ(First(a), First(c));

    // A write through the non-const operator[] on c, which still shares with a and b, gives c its
    // own elements first; a and b keep the old storage together, so their first addresses still
    // match.
    c[1] = "zwei";
    EXPECT_NE(First(a), First(c));
    EXPECT_EQ(First(a), First(b));
    EXPECT_EQ((std::vector<std::string>{"one", "two", "three"}), a.Elements());
    EXPECT_EQ((std::vector<std::string>{"one", "zwei", "three"}), c.Elements());
    EXPECT_FALSE(a == c);
    EXPECT_TRUE(a == b);

    // Once its own, a sequence is changed in place.
    const std::string* owned = First(c);
    c[0] = "eins";
    // The non-const begin()/end() used by this loop count as a change, but c is no longer shared,
    // so they must not copy again.
    for (std::string& text : c)
        text += ".";
    EXPECT_EQ(owned, First(c));
    EXPECT_EQ("eins.", c.front());
}

// Each change, made on a copy that shares its elements, changes that copy alone.
TEST(SharedVector, EveryChangeLeavesTheOtherCopiesAsTheyWere)
{
    const Texts original{"a", "b", "c", "d"};
    // Each case names a change, applies it through a plain function pointer (captureless lambdas
    // convert to one), and lists the elements expected afterwards.
    struct Case {
        const char* name;
        void (*change)(Texts&);
        std::vector<std::string> after;
    };
    // push_back, insert and resize are given an element of t itself, so the value must survive t
    // making its own copy and growing; insert reads it through std::as_const so the read goes
    // through the const overload.
    const Case cases[] = {
        {"index", [](Texts& t) { t[2] = "x"; }, {"a", "b", "x", "d"}},
        {"at", [](Texts& t) { t.at(0) = "x"; }, {"x", "b", "c", "d"}},
        {"front", [](Texts& t) { t.front() = "x"; }, {"x", "b", "c", "d"}},
        {"back", [](Texts& t) { t.back() = "x"; }, {"a", "b", "c", "x"}},
        {"iteration",
         [](Texts& t) {
             for (auto& s : t)
                 s += "!";
         },
         {"a!", "b!", "c!", "d!"}},
        {"push_back of an element", [](Texts& t) { t.push_back(t[0]); }, {"a", "b", "c", "d", "a"}},
        {"emplace_back", [](Texts& t) { t.emplace_back(2, 'z'); }, {"a", "b", "c", "d", "zz"}},
        {"insert of an element",
         [](Texts& t) { t.insert(t.cbegin() + 1, std::as_const(t)[3]); },
         {"a", "d", "b", "c", "d"}},
        {"erase", [](Texts& t) { t.erase(t.cbegin() + 1); }, {"a", "c", "d"}},
        {"erase of a range", [](Texts& t) { t.erase(t.cbegin() + 1, t.cend() - 1); }, {"a", "d"}},
        {"clear", [](Texts& t) { t.clear(); }, {}},
        {"resize", [](Texts& t) { t.resize(2); }, {"a", "b"}},
        {"resize with an element", [](Texts& t) { t.resize(6, t[1]); }, {"a", "b", "c", "d", "b", "b"}},
        {"assignment", [](Texts& t) { t = Texts{"n"}; }, {"n"}},
    };
    for (const Case& c : cases) {
        // changed and other both share original's elements before the change, so the checks below
        // show the change reached changed alone.
        Texts changed = original;
        const Texts other = original;
        c.change(changed);
        EXPECT_EQ(c.after, changed.Elements()) << c.name;
        // size() is checked apart from Elements(), so a count left stale after growing or erasing
        // would show.
        EXPECT_EQ(c.after.size(), changed.size()) << c.name;
        EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d"}), other.Elements()) << c.name;
        EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d"}), original.Elements()) << c.name;
    }
}

TEST(SharedVector, EmptyAndMovedFromSequencesHaveNoElements)
{
    Texts none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.begin(), none.end());
    Texts some{"a"};
    // Moving leaves some empty yet usable: push_back on it works afterwards and gives size 1.
    Texts taken = std::move(some);
    EXPECT_EQ(1u, taken.size());
    EXPECT_EQ(0u, some.size());  // NOLINT(bugprone-use-after-move): a moved-from sequence is empty
    some.push_back("b");
    EXPECT_EQ(1u, some.size());
    // An empty temporary compares equal to a default-constructed sequence.
    EXPECT_TRUE(Texts{} == none);
}

// Copies handed to other threads, each changed there while the others read: nobody sees
// another's change (the sanitizer run catches any use of elements that went).
TEST(SharedVector, CopiesOnOtherThreadsChangeOnlyThemselves)
{
    // Each of the 200 entries is over 40 characters long.
    std::vector<std::string> start;
    for (int i = 0; i < 200; ++i)
        start.push_back("entry " + std::to_string(i) + std::string(40, '.'));
    const Texts shared(start);
    std::vector<std::jthread> threads;
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t) {
        // Each thread takes its own copy of shared by value, mutable so it can be reassigned;
        // wrong has one slot per thread, so no two threads write one counter.
        threads.emplace_back([copy = shared, t, &wrong, &start]() mutable {
            for (int round = 0; round < 50; ++round) {
                Texts mine = copy;
                // Even threads change on even rounds and odd ones on odd rounds; round stays below
                // 50 and the sequence holds 200 entries, so the index is in range. Assigning mine
                // back to copy makes later rounds read the thread's own changes.
                if (round % 2 == t % 2) {
                    mine[static_cast<std::size_t>(round)] = "thread " + std::to_string(t);
                    copy = mine;
                }
                const Texts reader = copy;
                for (std::size_t i = 0; i < reader.size(); ++i) {
                    const std::string& text = reader[i];
                    // Every element must be either the starting text or this thread's own marker;
                    // another thread's marker counts as wrong.
                    if (text != start[i] && text != "thread " + std::to_string(t))
                        ++wrong[static_cast<std::size_t>(t)];
                }
            }
        });
    }
    // Clearing the jthreads joins each one, so wrong is complete before it is checked.
    threads.clear();
    EXPECT_EQ(std::vector<int>(8, 0), wrong);
    // shared itself was never changed, only copies of it.
    EXPECT_EQ(start, shared.Elements());
}

}  // namespace
