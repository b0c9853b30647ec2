#include "catalogue/point_history.h"

#include <gtest/gtest.h>

#include <vector>

namespace karovel::catalogue {
namespace {

// One step of a script over maps 0 to 2, whose points differ only in point 1's pixelX: "u7" the user
// sets it to 7 (a change not yet committed), "c" commits, "s" the program shows the map (Sync with
// its picture, "a" at first), "p" shows it on another picture, "w9" warps it onto picture "w" moving the
// pixel to 9, "z" undoes, "y" redoes, "r" removes the map.
struct Op {
  int map;
  const char* what;
};

struct Case {
  const char* name;
  std::vector<Op> ops;
  int map;                  // the map checked afterwards
  std::vector<int> pixels;  // its pixelX after each undo until nothing is left to undo
  size_t redo;              // its redo steps before those undos
  // Its picture before and after those undos, when a script warps.
  const char* pictureBefore = nullptr;
  const char* pictureAfter = nullptr;
};

class PointHistoryRules : public ::testing::TestWithParam<Case> {};

TEST_P(PointHistoryRules, UndoWalksBackTheUsersChanges) {
  PointHistory history;
  std::array<MapPoints, 3> maps{};
  std::array<MapState, 3> states{MapState{{}, "a"}, MapState{{}, "a"}, MapState{{}, "a"}};
  for (const Op& op : GetParam().ops) {
    MapPoints& points = maps[size_t(op.map)];
    MapState& state = states[size_t(op.map)];
    const std::string w = op.what;
    if (w[0] == 'u') points[0].pixelX = std::stoi(w.substr(1));
    if (w == "c") history.Commit(op.map, points);
    if (w == "s") history.Sync(op.map, points, state.picture);
    if (w == "p") history.Sync(op.map, points, "b");
    if (w[0] == 'w') {
      MapPoints warped = points;
      warped[0].pixelX = std::stoi(w.substr(1));
      history.CommitWarp(op.map, points, state, warped, "w");
      points = warped;
      state.picture = "w";
    }
    if (w == "z") history.Undo(op.map, points, &state);
    if (w == "y") history.Redo(op.map, points, &state);
    if (w == "r") {
      history.RemoveMap(op.map);
      for (size_t i = size_t(op.map); i + 1 < maps.size(); ++i) maps[i] = maps[i + 1];
      maps.back() = MapPoints{};
    }
  }
  MapPoints& points = maps[size_t(GetParam().map)];
  MapState& state = states[size_t(GetParam().map)];
  EXPECT_EQ(history.RedoSteps(GetParam().map), GetParam().redo);
  if (GetParam().pictureBefore) {
    EXPECT_EQ(state.picture, GetParam().pictureBefore);
  }
  std::vector<int> seen{points[0].pixelX};
  while (history.Undo(GetParam().map, points, &state)) seen.push_back(points[0].pixelX);
  EXPECT_EQ(seen, GetParam().pixels);
  if (GetParam().pictureAfter) {
    EXPECT_EQ(state.picture, GetParam().pictureAfter);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, PointHistoryRules,
    ::testing::Values(
        Case{"OneStepPerCommittedChange",
             {{0, "s"}, {0, "u1"}, {0, "u12"}, {0, "c"}, {0, "u5"}, {0, "c"}},
             0,
             {5, 12, 0},
             0},
        Case{"ACommitWithoutChangeIsNoStep",
             {{0, "s"}, {0, "c"}, {0, "u3"}, {0, "c"}, {0, "c"}},
             0,
             {3, 0},
             0},
        Case{"AnOpenChangeIsUndoneAsAStep", {{0, "s"}, {0, "u3"}, {0, "c"}, {0, "u4"}}, 0, {4, 3, 0}, 0},
        Case{"RedoReturnsWhatUndoTook",
             {{0, "s"}, {0, "u3"}, {0, "c"}, {0, "u4"}, {0, "c"}, {0, "z"}, {0, "z"}, {0, "y"}},
             0,
             {3, 0},
             1},
        Case{"ANewChangeEndsTheRedoSteps",
             {{0, "s"}, {0, "u3"}, {0, "c"}, {0, "z"}, {0, "u8"}, {0, "c"}},
             0,
             {8, 0},
             0},
        Case{"WhatTheProgramShowsIsNoStep",
             {{0, "s"}, {0, "u3"}, {0, "c"}, {0, "u9"}, {0, "s"}},
             0,
             {9, 0},
             0},
        Case{"NothingBeforeTheMapIsFirstShown",
             {{0, "u3"}, {0, "c"}, {0, "s"}, {0, "u4"}, {0, "c"}},
             0,
             {4, 3},
             0},
        Case{"AnotherPictureEndsTheHistory", {{0, "s"}, {0, "u3"}, {0, "c"}, {0, "u6"}, {0, "p"}}, 0, {6}, 0},
        Case{"EachMapHasItsOwn",
             {{0, "s"}, {1, "s"}, {0, "u3"}, {0, "c"}, {1, "u7"}, {1, "c"}, {1, "z"}},
             0,
             {3, 0},
             0},
        Case{"RemovingAMapMovesTheLaterHistoriesDown",
             {{0, "s"},
              {1, "s"},
              {2, "s"},
              {0, "u1"},
              {0, "c"},
              {1, "u2"},
              {1, "c"},
              {2, "u3"},
              {2, "c"},
              {1, "r"}},
             1,
             {3, 0},
             0},
        // The warped map is shown on its own picture without losing the history; undone, the warp
        // takes the scan back, and redone, the warped picture.
        Case{"AWarpIsOneStepThatTakesItsPictureAlong",
             {{0, "s"},
              {0, "u4"},
              {0, "c"},
              {0, "w9"},
              {0, "s"},
              {0, "u6"},
              {0, "c"},
              {0, "z"},
              {0, "z"},
              {0, "y"}},
             0,
             {9, 4, 0},
             1,
             "w",
             "a"},
        Case{"TheSlotARemovedMapLeavesHasNoHistory",
             {{0, "s"}, {1, "s"}, {1, "u2"}, {1, "c"}, {0, "r"}, {1, "u5"}, {1, "c"}},
             1,
             {5},
             0}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(PointHistory, MapsOutsideTheCatalogueAreIgnored) {
  PointHistory history;
  MapPoints points{};
  history.Sync(MaxMaps, points, "a");
  history.Commit(-1, points);
  EXPECT_FALSE(history.Undo(MaxMaps, points));
  history.RemoveMap(MaxMaps);
  EXPECT_EQ(history.UndoSteps(-1), 0u);
}

}  // namespace
}  // namespace karovel::catalogue
