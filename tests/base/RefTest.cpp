/*
 * Checks reference counting by watching when objects die and what their counts are at each step. A
 * new object starts with one reference, autorelease hands that reference to the shared pool, and
 * drain gives it up, so an object outlives a drain only if something else retained it. Containers
 * and assignRetained are tested against the same arithmetic.
 */
#include <gtest/gtest.h>

#include "engine/base/Ref.h"
#include "engine/base/Values.h"

using namespace engine;

namespace {

// Counts its own destruction so ownership faults show up as wrong counts.
class Tracked : public Ref {
public:
    explicit Tracked(int* deaths) : _deaths(deaths) {}
    ~Tracked() override { ++*_deaths; }
    static Tracked* create(int* deaths) {
        auto* t = new Tracked(deaths);
        t->autorelease();
        return t;
    }

private:
    int* _deaths;
};

class RefTest : public ::testing::Test {
protected:
    // Draining here destroys leftover objects while the deaths counter they point to still exists.
    void TearDown() override { AutoreleasePool::shared().drain(); }
    int deaths = 0;
};

TEST_F(RefTest, AutoreleasedObjectLivesUntilDrainUnlessRetained) {
    Tracked* kept = Tracked::create(&deaths);
    Tracked::create(&deaths);
    // The count is now 2; the drain takes the pool's share and leaves 1.
    kept->retain();
    AutoreleasePool::shared().drain();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    kept->release();
    EXPECT_EQ(deaths, 2);
}

TEST_F(RefTest, ObjectAutoreleasedDuringDrainWaitsForTheNextDrain) {
    // A destructor that autoreleases another object must not make the drain touch freed memory.
    struct Chain : public Ref {
        Ref* next;
        explicit Chain(Ref* n) : next(n) {}
        ~Chain() override { next->autorelease(); }
    };
    Tracked* inner = new Tracked(&deaths);
    (new Chain(inner))->autorelease();
    // Deleting the Chain puts inner into the pool in the middle of this drain, so inner must stay
    // there untouched until the next one.
    AutoreleasePool::shared().drain();
    EXPECT_EQ(deaths, 0);
    EXPECT_TRUE(AutoreleasePool::shared().contains(inner));
    AutoreleasePool::shared().drain();
    EXPECT_EQ(deaths, 1);
}

TEST_F(RefTest, ArrayAndDictionaryHoldOneReferenceEach) {
    Tracked* a = Tracked::create(&deaths);
    Tracked* b = Tracked::create(&deaths);
    Array* array = Array::create();
    Dictionary* dict = Dictionary::create();
    // The containers are autoreleased too, so without these retains the drain below would destroy
    // them along with their contents.
    array->retain();
    dict->retain();
    array->addObject(a);
    array->addObject(a);
    dict->setObject(b, "b");
    AutoreleasePool::shared().drain();
    EXPECT_EQ(deaths, 0);
    // Two adds on top of the pool's reference make 3, the drain leaves 2, and dropping one entry
    // leaves 1.
    array->removeObject(a);  // one of the two entries
    EXPECT_EQ(a->getReferenceCount(), 1u);
    // The dictionary held the last reference to b, so b dies here, while a goes back up to 2.
    dict->setObject(a, "b");  // replacing releases the old value
    EXPECT_EQ(deaths, 1);
    array->release();
    EXPECT_EQ(deaths, 1);  // still held by the dictionary
    dict->release();
    EXPECT_EQ(deaths, 2);
}

TEST_F(RefTest, DictionaryKeepsInsertionOrderAndReplacementMovesKeyToTheEnd) {
    Dictionary* dict = Dictionary::create();
    dict->setObject(Integer::create(1), "x");
    dict->setObject(Integer::create(2), "y");
    dict->setObject(Integer::create(3), "z");
    dict->setObject(Integer::create(4), "x");
    EXPECT_EQ(dict->allKeys(), (std::vector<std::string>{"y", "z", "x"}));
    EXPECT_EQ(dict->intForKey("x"), 4);
    EXPECT_EQ(dict->intForKey("missing", -7), -7);
    EXPECT_EQ(dict->stringForKey("x", "fallback"), "fallback");  // wrong type
    dict->removeObjectForKey("y");
    EXPECT_EQ(dict->allKeys(), (std::vector<std::string>{"z", "x"}));
}

TEST(AssignRetained, RetainsNewReleasesOldAndSurvivesSelfAssignment) {
    Integer* first = Integer::create(1);
    Integer* slot = nullptr;
    assignRetained(slot, first);
    EXPECT_EQ(first->getReferenceCount(), 2u);
    // Storing the same pointer again must be neutral: the pool and the slot still account for one
    // reference each.
    assignRetained(slot, first);
    EXPECT_EQ(first->getReferenceCount(), 2u);
    // Null is accepted as a new value and simply gives up the slot's reference, leaving the
    // pool's.
    assignRetained(slot, static_cast<Integer*>(nullptr));
    EXPECT_EQ(first->getReferenceCount(), 1u);
    AutoreleasePool::shared().drain();
}

}  // namespace
