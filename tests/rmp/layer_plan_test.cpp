#include "rmp/layer_plan.h"

#include <gtest/gtest.h>

#include <cmath>

namespace karovel::rmp {
namespace {

// A layer of one map over the given degrees, at degrees per pixel both ways.
PlannedLayer Layer(int map, double perPixel, double west, double east, double south, double north) {
  PlannedLayer l;
  l.name = "topo" + std::to_string(map + 1);
  l.maps = {"m" + std::to_string(map)};
  l.mapIndex = {map};
  l.tiles = 1;
  l.lonPerPixel = perPixel;
  l.latPerPixel = -perPixel;
  l.west = west, l.east = east, l.south = south, l.north = north;
  return l;
}

// A layer is shown at the step whose tile height is nearest its own as a ratio: a layer whose tiles are
// a step's exactly is shown at that step, one a little nearer the next step's at the next.
TEST(ZoomOf, TheStepOfTheNearestTileHeight) {
  const double world = 360.0 / 256;  // degrees a pixel of one tile over the world
  const struct {
    double perPixel;
    int zoom;
  } cases[] = {{world, 0},
               {world / 1024, 10},
               {world / 1024 * 1.41, 10},
               {world / 1024 * 1.42, 9},
               {world * 4, 0},
               {world / std::ldexp(1.0, 40), MaxZoom}};
  for (const auto& c : cases) EXPECT_EQ(ZoomOf(Layer(0, c.perPixel, 0, 1, 0, 1)), c.zoom) << c.perPixel;
}

// Layers of near scales that overlap are named in pairs; a map is named when every layer holding it
// lies under another that a reader prefers at every step (nearer in tile height, or as near and before).
TEST(PlanWarnings, OverlapsOfOneScaleAndMapsNeverShown) {
  const PlannedLayer big = Layer(0, 0.001, 8, 9, 47, 48), inside = Layer(1, 0.0011, 8.2, 8.4, 47.2, 47.4),
                     apart = Layer(1, 0.001, 10, 11, 47, 48), coarse = Layer(1, 0.004, 8.2, 8.4, 47.2, 47.4),
                     same = Layer(1, 0.001, 8.2, 8.4, 47.2, 47.4), edge = Layer(1, 0.001, 9, 10, 47, 48);
  // The same sheet read back with its last digits changed, reaching a hair past the other.
  const PlannedLayer alike = Layer(1, 0.001 * (1 + 1e-13), 8, 9 + 1e-12, 47 - 1e-12, 48);
  const struct {
    std::vector<PlannedLayer> layers;
    std::vector<std::string> warnings;
  } cases[] = {
      {{big, apart}, {}},
      {{big, edge}, {}},  // side by side
      {{big, coarse}, {}},
      {{big, inside}, {OverlapMessage(big, inside)}},  // shown at the steps nearer its own scale
      {{big, same}, {OverlapMessage(big, same), HiddenMapMessage("m1")}},
      {{same, big}, {OverlapMessage(same, big)}},  // the first of two of one scale is the one shown
      {{big, alike}, {OverlapMessage(big, alike), HiddenMapMessage("m1")}},
  };
  for (const auto& c : cases) {
    LayerPlan plan;
    plan.mapNames = {"m0", "m1"};
    plan.layers = c.layers;
    EXPECT_EQ(PlanWarnings(plan), c.warnings) << c.layers[1].west << " " << c.layers[1].lonPerPixel;
  }
}

}  // namespace
}  // namespace karovel::rmp
