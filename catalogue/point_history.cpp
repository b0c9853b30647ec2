/*
 * Keeps, for each map slot, the last synced picture, the current points (state) and the undo and
 * redo stacks of whole point arrays. Sync sets the state without a step and wipes the history when
 * the picture differs. Commit turns the previous state into an undo step only when the points
 * changed, and clears redo. CommitWarp and CommitMap push a step that also carries a MapState.
 * Undo and Redo share Take, which picks the stacks through member pointers and first commits any
 * open change. RemoveMap moves the later histories down one index, mirroring the catalogue.
 */
#include "catalogue/point_history.h"

namespace karovel::catalogue {

namespace {
bool SamePoint(const ReferencePoint& a, const ReferencePoint& b) {
  return a.pixelX == b.pixelX && a.pixelY == b.pixelY && a.latitude == b.latitude &&
         a.longitude == b.longitude && a.active == b.active && a.latitudeSixtyTyped == b.latitudeSixtyTyped &&
         a.longitudeSixtyTyped == b.longitudeSixtyTyped && a.atCorner == b.atCorner;
}
}  // namespace

bool SamePoints(const MapPoints& a, const MapPoints& b) {
  for (size_t k = 0; k < a.size(); ++k)
    if (!SamePoint(a[k], b[k])) return false;
  return true;
}

PointHistory::MapHistory* PointHistory::At(int map) {
  return map >= 0 && map < MaxMaps ? &maps_[size_t(map)] : nullptr;
}

const PointHistory::MapHistory* PointHistory::At(int map) const {
  return map >= 0 && map < MaxMaps ? &maps_[size_t(map)] : nullptr;
}

void PointHistory::Sync(int map, const MapPoints& points, const std::string& picture) {
  MapHistory* h = At(map);
  if (!h) return;
  // A first Sync, or a picture differing from the stored one, replaces the whole history with
  // empty stacks.
  if (!h->known || h->picture != picture) *h = MapHistory{true, picture, points, {}, {}};
  h->state = points;
}

void PointHistory::Commit(int map, const MapPoints& points) {
  MapHistory* h = At(map);
  if (!h || !h->known) return;
  // A Commit without a change adds no step and leaves redo intact.
  if (SamePoints(h->state, points)) return;
  h->undo.push_back({h->state, std::nullopt});
  h->redo.clear();
  h->state = points;
}

void PointHistory::CommitWarp(int map, const MapPoints& before, const MapState& beforeMap,
                              const MapPoints& after, const std::string& afterPicture) {
  // Committing before first makes a user change still open at the warp a step of its own. The
  // warp's step then holds those points with beforeMap.
  Commit(map, before);
  MapHistory* h = At(map);
  if (!h || !h->known) return;
  h->undo.push_back({h->state, beforeMap});
  h->redo.clear();
  h->state = after;
  h->picture = afterPicture;
}

void PointHistory::CommitMap(int map, const MapPoints& points, const MapState& beforeMap) {
  CommitWarp(map, points, beforeMap, points, beforeMap.picture);
}

bool PointHistory::Take(int map, MapPoints& points, MapState* current, Steps MapHistory::*from,
                        Steps MapHistory::*to) {
  Commit(map, points);
  MapHistory* h = At(map);
  if (!h || (h->*from).empty()) return false;
  Step step = std::move((h->*from).back());
  (h->*from).pop_back();
  // Without a current map to fill, a map step is taken as points only, and the opposite step keeps
  // no map.
  const bool warp = step.map && current;
  (h->*to).push_back({points, warp ? std::optional<MapState>(*current) : std::nullopt});
  points = step.points;
  if (warp) {
    *current = std::move(*step.map);
    h->picture = current->picture;
  }
  h->state = points;
  return true;
}

bool PointHistory::Undo(int map, MapPoints& points, MapState* current) {
  return Take(map, points, current, &MapHistory::undo, &MapHistory::redo);
}

bool PointHistory::Redo(int map, MapPoints& points, MapState* current) {
  return Take(map, points, current, &MapHistory::redo, &MapHistory::undo);
}

size_t PointHistory::UndoSteps(int map) const {
  const MapHistory* h = At(map);
  return h ? h->undo.size() : 0;
}

size_t PointHistory::RedoSteps(int map) const {
  const MapHistory* h = At(map);
  return h ? h->redo.size() : 0;
}

void PointHistory::RemoveMap(int map) {
  if (!At(map)) return;
  // Each later history moves down one index, and the last slot gets an empty history.
  for (size_t i = size_t(map); i + 1 < maps_.size(); ++i) maps_[i] = std::move(maps_[i + 1]);
  maps_.back() = MapHistory{};
}

void PointHistory::Clear() { maps_.fill(MapHistory{}); }

}  // namespace karovel::catalogue
