#pragma once
// The undo history of each map's reference points: whole point arrays, one per user change. The window
// says when a change of its user ends (Commit) and when the program itself changed the points (Sync);
// only the first become steps that Undo and Redo walk. The calibration is not part of it, except where
// a warp replaced the map's picture: that step takes the picture and its calibration back too. A change
// of the map's border is a step of its own, which keeps the map as it was before (CommitMap).
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/map_catalogue.h"

namespace karovel::catalogue {

using MapPoints = std::array<ReferencePoint, MaxReferencePoints>;

bool SamePoints(const MapPoints& a, const MapPoints& b);

// What a warp, or a change of the border, changes of a map besides its points.
struct MapState {
  MapEntry entry{};
  std::string picture;
};

class PointHistory {
 public:
  // The program has shown the map's points on its picture: what is stored now is the state the next
  // change starts from, without a step. Another picture than before (a map warped north-up, a slot
  // reused) ends the map's history, since its pixels no longer mean the same places.
  void Sync(int map, const MapPoints& points, const std::string& picture);
  // A change of the user ends: when the points differ from the last state, that state becomes an undo
  // step and the redo steps go. Before the map's first Sync the points are only taken as the state.
  void Commit(int map, const MapPoints& points);
  // A warp replaced the map's picture: the map before it (points, picture, calibration) becomes an undo
  // step and the warped map's points the state, on the warped picture.
  void CommitWarp(int map, const MapPoints& before, const MapState& beforeMap, const MapPoints& after,
                  const std::string& afterPicture);
  // The user changed the map itself on the same picture (its border): the map before, with the points
  // as they are, becomes an undo step.
  void CommitMap(int map, const MapPoints& points, const MapState& beforeMap);
  // Steps back (forward): points becomes the state before (after) the last step; false with nothing
  // to undo (redo). Commit first, so that a change still open is a step of its own. When the step keeps
  // a map (a warp, a border change), *current (the map as it is) becomes the map the step returns to.
  bool Undo(int map, MapPoints& points, MapState* current = nullptr);
  bool Redo(int map, MapPoints& points, MapState* current = nullptr);
  size_t UndoSteps(int map) const;
  size_t RedoSteps(int map) const;
  // The map's history ends; the later maps' histories move down one index, as RemoveMap moves the maps.
  void RemoveMap(int map);
  void Clear();

 private:
  struct Step {
    MapPoints points{};
    std::optional<MapState> map;  // a warp's step: the map it returns to
  };
  using Steps = std::vector<Step>;
  struct MapHistory {
    bool known = false;  // state and picture hold the last Sync
    std::string picture;
    MapPoints state{};
    Steps undo, redo;
  };
  MapHistory* At(int map);
  const MapHistory* At(int map) const;
  // One step taken from `from` (undo or redo), the points it replaces put on `to`.
  bool Take(int map, MapPoints& points, MapState* current, Steps MapHistory::*from, Steps MapHistory::*to);

  std::array<MapHistory, MaxMaps> maps_;
};

}  // namespace karovel::catalogue
