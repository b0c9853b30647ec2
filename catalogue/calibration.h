#pragma once
// The least-squares fit of a map's calibration from its active reference points.
#include <cstdint>
#include <string>

#include "base/message_sink.h"
#include "catalogue/map_catalogue.h"

namespace karovel::catalogue {

extern const char* const TooFewPointsMessage;     // fewer than two active points
extern const char* const ZeroScaleMessage;        // a fitted scale is exactly 0
extern const char* const SameColumnOrRowMessage;  // all active points in one pixel column or row

// What keeps an active reference point out of a fit.
enum class PointProblem { None, LatitudeOutOfRange, LongitudeOutOfRange, LatitudeSixty, LongitudeSixty };

// The first problem of a point: a latitude outside -90 to 90 or a longitude outside -180 to 180 degrees
// (or not a number), then minutes or seconds typed as 60 or more.
PointProblem CheckPoint(const ReferencePoint& point);

// The "Error" text for a problem of point (0-based) of the map named mapName; empty for None.
std::string PointProblemMessage(const std::string& mapName, int point, PointProblem problem);

// The text for the first active point of map index (0-based) with a problem; empty when there is none.
std::string ActivePointsProblem(const MapCatalogue& catalogue, int index);

// What a point's whole pixel (x, y) stands for. A point placed on the picture means the pixel under the
// cursor, that is its centre (x + 0.5, y + 0.5); a point read from an OziExplorer file means the position
// x, y itself, as GDAL reads such points, with (0, 0) the picture's top-left corner.
enum class PixelAnchor { Centre, Corner };

// The position a point's whole pixel coordinate stands for, in pixels from the picture's top-left corner.
inline double PointPosition(int32_t pixel, PixelAnchor anchor = PixelAnchor::Centre) {
  return anchor == PixelAnchor::Centre ? pixel + 0.5 : double(pixel);
}

// Where a reference point stands, by its own meaning (ReferencePoint::atCorner).
inline double PointPositionX(const ReferencePoint& p) {
  return PointPosition(p.pixelX, p.atCorner ? PixelAnchor::Corner : PixelAnchor::Centre);
}
inline double PointPositionY(const ReferencePoint& p) {
  return PointPosition(p.pixelY, p.atCorner ? PixelAnchor::Corner : PixelAnchor::Centre);
}

// Fits map index (0-based) from its active points, at the positions their pixels stand for; sets
// calibrated and the "R" cell, and reports its failures through messages (caption "Error"). An active point
// with a problem (CheckPoint) fails the fit before anything is computed. An index outside 0 to mapCount - 1
// does nothing. The four calibration values are replaced whenever a fit can be computed, also one with a zero
// scale (which is then not marked calibrated); otherwise they keep their previous values.
void Calibrate(MapCatalogue& catalogue, int index, MessageSink& messages);

}  // namespace karovel::catalogue
