#include <gtest/gtest.h>

#include <QHash>
#include <QList>
#include <QString>
#include <vector>

#include "TLVSharedExtensions/CollectionOperations.h"
#include "tests/support/QtPrinters.h"

using namespace TLVSharedExtensions;

namespace {

struct Tagged {
    int key;
    QString label;
    int id() const { return key; }
    bool operator==(const Tagged&) const = default;
};

// Every value hashes alike: only equality tells two apart.
struct Colliding {
    int value;
    bool operator==(const Colliding&) const = default;
};
size_t qHash(const Colliding&, size_t = 0) { return 7; }

// Identifiable and hashable: the identity decides.
struct Both {
    int key;
    int other;
    int id() const { return key; }
    bool operator==(const Both&) const = default;
};
[[maybe_unused]] size_t qHash(const Both& both, size_t seed = 0) { return ::qHash(both.other, seed); }

}  // namespace

TEST(CollectionOperations, RemoveTakesOnlyTheFirstEqualElement) {
    QList<int> list{1, 2, 1};
    remove(list, 1);
    EXPECT_EQ(list, (QList<int>{2, 1}));
    remove(list, 3);
    EXPECT_EQ(list, (QList<int>{2, 1}));
    std::vector<QString> texts{"a", "b", "a"};
    remove(texts, QString("a"));
    EXPECT_EQ(texts, (std::vector<QString>{"b", "a"}));
    QList<int> empty;
    remove(empty, 1);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(CollectionOperations, RemovingDuplicatesKeepsFirstOccurrencesInOrder) {
    const QList<int> numbers{3, 1, 3, 2, 1};
    EXPECT_EQ(removingDuplicates(numbers), (QList<int>{3, 1, 2}));
    EXPECT_EQ(numbers, (QList<int>{3, 1, 3, 2, 1})) << "the receiver stays as it was";
    EXPECT_TRUE(removingDuplicates(QList<int>{}).isEmpty());

    // Equal identities, other fields different: the first survives.
    const QList<Tagged> tagged = removingDuplicates(QList<Tagged>{{1, "first"}, {2, "two"}, {1, "second"}});
    EXPECT_EQ(tagged, (QList<Tagged>{{1, "first"}, {2, "two"}}));

    // Hash values that collide do not make two unequal elements one.
    EXPECT_EQ(removingDuplicates(std::vector<Colliding>{{1}, {2}, {1}, {3}}), (std::vector<Colliding>{{1}, {2}, {3}}));

    // An identity wins over the hash: equal ids with different hashes are duplicates, different ids with equal
    // hashes are not.
    EXPECT_EQ(removingDuplicates(QList<Both>{{1, 10}, {1, 20}, {2, 10}}), (QList<Both>{{1, 10}, {2, 10}}));
}
