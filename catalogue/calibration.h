#pragma once
// The least-squares fit of a map's calibration from its active reference points.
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

// Fits map index (0-based) from its active points; sets calibrated and the "R" cell, and reports its
// failures through messages (caption "Error"). An active point with a problem (CheckPoint) fails the fit
// before anything is computed. An index outside 0 to mapCount - 1 does nothing. The four
// calibration values are replaced whenever a fit can be computed, also one with a zero scale (which is
// then not marked calibrated); otherwise they keep their previous values.
void Calibrate(MapCatalogue& catalogue, int index, MessageSink& messages);

}  // namespace karovel::catalogue
