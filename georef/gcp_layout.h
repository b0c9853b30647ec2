#pragma once
// What the layout of a picture's ground control points alone tells, before any transform is fitted:
// whether they lie in a line, go round a pole, or lie across longitude 180 with longitudes of both signs.
#include <gdal.h>

namespace karovel::georef {

// True when the points lie in a line (or on one spot): their pixels, or their positions.
bool GcpsInALine(int count, const GDAL_GCP* gcps);

// For GCPs on latitude/longitude: 1 when, taken round their pixels' centre, their longitudes turn once
// round the North Pole, -1 the South Pole, 0 neither.
int GcpsRoundAPole(int count, const GDAL_GCP* gcps);

// For GCPs on latitude/longitude that lie on both sides of longitude 180 written within -180 to 180 (all
// far from Greenwich): true, with the western ones taken past 180 so that their longitudes run on, as a
// fit needs. False, and the points left as they are, otherwise.
bool ContinueLongitudesPast180(int count, GDAL_GCP* gcps);

}  // namespace karovel::georef
