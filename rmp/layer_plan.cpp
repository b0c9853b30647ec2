#include "rmp/layer_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "rmp/join.h"
#include "rmp/tile_grid.h"

namespace karovel::rmp {

double PlannedLayer::TileHeight() const { return std::fabs(latPerPixel) * TileSize; }

int64_t LayerPlan::Tiles() const {
  int64_t n = 0;
  for (const PlannedLayer& layer : layers) n += layer.tiles;
  return n;
}

namespace {

double StepHeight(int zoom) { return 360.0 / std::ldexp(1.0, zoom); }

// How far a tile height is from a step's, as a ratio.
double Distance(double height, int zoom) { return std::fabs(std::log2(height / StepHeight(zoom))); }

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string MapList(const std::vector<std::string>& maps) {
  std::string list;
  for (const std::string& m : maps) list += (list.empty() ? "" : ", ") + m;
  return list;
}

bool Overlap(const PlannedLayer& a, const PlannedLayer& b) {
  return a.west < b.east && b.west < a.east && a.south < b.north && b.south < a.north;
}

// Within half a pixel of the inner layer: calibrations read back from files differ in their last digits.
bool Covers(const PlannedLayer& outer, const PlannedLayer& inner) {
  const double x = std::fabs(inner.lonPerPixel) / 2, y = std::fabs(inner.latPerPixel) / 2;
  return outer.west <= inner.west + x && inner.east <= outer.east + x && outer.south <= inner.south + y &&
         inner.north <= outer.north + y;
}

bool NearScale(const PlannedLayer& a, const PlannedLayer& b) {
  const double x = a.lonPerPixel / b.lonPerPixel, y = a.latPerPixel / b.latPerPixel;
  return std::max(x, 1 / x) <= JoinScaleFactor && std::max(y, 1 / y) <= JoinScaleFactor;
}

// Whether a reader shows layer k at some zoom step: at every step some other layer over the whole of it
// may be nearer in tile height (or as near and earlier in the file, which such a reader then takes).
bool EverShown(const std::vector<PlannedLayer>& layers, size_t k) {
  for (int z = 0; z <= MaxZoom; ++z) {
    const double mine = Distance(layers[k].TileHeight(), z);
    bool beaten = false;
    for (size_t o = 0; o < layers.size() && !beaten; ++o) {
      if (o == k || !Covers(layers[o], layers[k])) continue;
      const double theirs = Distance(layers[o].TileHeight(), z);
      // Tile heights alike but for rounding are one height.
      beaten = theirs < mine - 1e-9 || (theirs <= mine + 1e-9 && o < k);
    }
    if (!beaten) return true;
  }
  return false;
}

}  // namespace

int ZoomOf(const PlannedLayer& layer) {
  int best = 0;
  for (int z = 1; z <= MaxZoom; ++z)
    if (Distance(layer.TileHeight(), z) < Distance(layer.TileHeight(), best)) best = z;
  return best;
}

std::string ManyLayersMessage(int64_t layers) {
  return "The RMP file holds " + std::to_string(layers) + " layers; some receivers show no more than " +
         std::to_string(ManyLayers);
}

std::string LayerCountWarning(int64_t layers) { return layers > ManyLayers ? ManyLayersMessage(layers) : ""; }

std::string LayerLine(const PlannedLayer& layer) {
  std::string line = "layer " + layer.name + ": " + std::to_string(layer.tiles) +
                     (layer.tiles == 1 ? " tile" : " tiles") + ", scale " + Number(layer.lonPerPixel) +
                     " x " + Number(-layer.latPerPixel) + " degrees a pixel, zoom " +
                     std::to_string(ZoomOf(layer));
  if (layer.level > 0) line += ", overview " + std::to_string(layer.level);
  return line + ": " + (layer.maps.size() == 1 ? "map " : "maps ") + MapList(layer.maps);
}

std::string OverlapMessage(const PlannedLayer& a, const PlannedLayer& b) {
  return "Layers " + a.name + " (" + MapList(a.maps) + ") and " + b.name + " (" + MapList(b.maps) +
         ") overlap at nearly one scale: a reader shows only one of them where they overlap; --join makes "
         "such maps one layer";
}

std::string HiddenMapMessage(const std::string& map) {
  return "Map \"" + map +
         "\" is shown at no zoom step: at each, a reader that draws the layer of the "
         "nearest tile height draws another layer over it";
}

std::vector<std::string> PlanWarnings(const LayerPlan& plan) {
  std::vector<std::string> warnings;
  if (const std::string many = LayerCountWarning(int64_t(plan.layers.size())); !many.empty())
    warnings.push_back(many);
  const std::vector<PlannedLayer>& layers = plan.layers;
  for (size_t a = 0; a < layers.size(); ++a)
    for (size_t b = a + 1; b < layers.size(); ++b)
      // Overviews of such layers overlap as they do, and --join does not join an overview to a map.
      if (layers[a].level == 0 && layers[b].level == 0 && NearScale(layers[a], layers[b]) &&
          Overlap(layers[a], layers[b]))
        warnings.push_back(OverlapMessage(layers[a], layers[b]));
  for (size_t map = 0; map < plan.mapNames.size(); ++map) {
    bool shown = false, held = false;
    for (size_t k = 0; k < layers.size() && !shown; ++k)
      for (const int m : layers[k].mapIndex)
        if (size_t(m) == map) {
          held = true;
          shown = shown || EverShown(layers, k);
        }
    if (held && !shown) warnings.push_back(HiddenMapMessage(plan.mapNames[map]));
  }
  return warnings;
}

}  // namespace karovel::rmp
