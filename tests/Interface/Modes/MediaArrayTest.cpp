// The order and layout of a shelf's media: room made by pushing neighbours, free widths, equal locations, and the
// book windows sorted by location. Widths are on a shelf of 128 pixels so that every location is exact.
#include <gtest/gtest.h>

#include <vector>

#include "Interface/Modes/TBookIcon.h"
#include "Interface/Modes/TMediaArray.h"
#include "tests/Interface/Modes/LibrarySession.h"

namespace modes::test {
namespace {

constexpr int kShelf = 128;

float at(int pixels) { return static_cast<float>(pixels) / kShelf; }

class MediaArrayTest : public LibrarySession {
 protected:
  ~MediaArrayTest() override {
    while (media_.getSize() > 0) media_.removeMediumAt(0);
  }
  // Books at those pixel locations with those widths, added in that order.
  void stand(const std::vector<std::pair<int, int>>& books) {
    for (auto [location, width] : books) {
      held_.push_back(book(0));
      held_.back()->setLocation(at(location));
      media_.addMedium(held_.back(), width);
    }
  }
  std::vector<float> locations() {
    std::vector<float> out;
    for (int i = 0; i < media_.getSize(); ++i) out.push_back(media_.getMediumModelAt(i)->getLocation() * kShelf);
    return out;
  }

  TMediaArray media_{kShelf};
};

struct SpaceCase {
  const char* what;
  std::vector<std::pair<int, int>> books;  // pixel location, width
  int x, need;
  float result;                // pixels, or -1 for no room
  std::vector<float> after;    // the books' pixel locations afterwards
};

TEST_F(MediaArrayTest, MakeSpaceFindsRoomPushingRightNeighboursFirstAndTheRestLeft) {
  const std::vector<SpaceCase> cases = {
      {"need equal to the free width", {{0, 64}}, 100, 64, -1, {0}},
      {"empty, room on the right", {}, 32, 16, 32, {}},
      {"empty, too near the right end", {}, 120, 16, 104, {}},
      {"inside a book snaps to its end", {{10, 20}, {60, 10}}, 20, 20, 30, {10, 60}},
      {"right neighbours pushed only until clear", {{0, 20}, {30, 10}, {45, 10}, {100, 10}}, 20, 30, 20,
       {0, 50, 60, 100}},
      {"right side short, the rest on the left", {{10, 20}, {40, 40}, {90, 30}}, 32, 30, 28, {8, 58, 98}},
      {"a left shift pushes the books before it", {{4, 8}, {13, 16}, {31, 94}}, 20, 9, 25, {1, 9, 34}},
      // The left neighbour stays where the gap before it holds what the right end lacks.
      {"no right neighbour, the gap on the left suffices", {{0, 20}}, 120, 16, 104, {0}},
  };
  for (const SpaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    while (media_.getSize() > 0) media_.removeMediumAt(0);
    stand(c.books);
    const float result = media_.makeSpace(at(c.x), c.need);
    EXPECT_FLOAT_EQ(result < 0 ? -1.0f : result * kShelf, c.result);
    EXPECT_EQ(locations(), c.after);
  }
}

TEST_F(MediaArrayTest, FreeWidthFollowsAdditionsAndRemovalsAndSetMaxWidthForgetsThem) {
  stand({{0, 30}, {50, 40}});
  EXPECT_EQ(media_.getFreeWidth(), 58);
  EXPECT_TRUE(media_.enoughSpace(57));
  EXPECT_FALSE(media_.enoughSpace(58));
  TModelPtr<TBookModel> stranger = book(0);
  media_.removeMedium(stranger);
  EXPECT_EQ(media_.getFreeWidth(), 58);
  EXPECT_EQ(media_.getSize(), 2);
  media_.removeMedium(held_[0]);
  EXPECT_EQ(media_.getFreeWidth(), 88);
  EXPECT_EQ(media_.getMediumModelAt(0), static_cast<TMediumModel*>(held_[1]));
  media_.setMaxWidth(200);
  EXPECT_EQ(media_.getFreeWidth(), 200);
  EXPECT_EQ(media_.getSize(), 1);
}

TEST_F(MediaArrayTest, EqualLocationsKeepTheOrderOfAddition) {
  stand({{64, 10}, {32, 10}, {64, 10}, {64, 10}, {0, 10}});
  const std::vector<TMediumModel*> expected = {held_[4], held_[1], held_[0], held_[2], held_[3]};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(media_.getMediumModelAt(i), expected[i]) << i;
}

TEST_F(MediaArrayTest, BookWindowsAreInsertedAfterThoseAtAnEqualLocation) {
  std::vector<TModelPtr<TBookModel>> books;
  std::vector<TBookIcon*> icons;
  for (int pixels : {64, 32, 64, 0}) {
    books.push_back(book(0));
    books.back()->setLocation(at(pixels));
    icons.push_back(new TBookIcon(books.back()));
  }
  TSortedBookArray sorted;
  for (TBookIcon* icon : icons) sorted.insertSorted(icon);
  const std::vector<TBookIcon*> expected = {icons[3], icons[1], icons[0], icons[2]};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sorted.getAt(i), expected[i]) << i;
  sorted.removeAll();
  for (TBookIcon* icon : icons) delete icon;
}

}  // namespace
}  // namespace modes::test
