#pragma once
// The georeferencer points file kept beside a picture (PICTURE.points): a "#CRS: " line with the
// system's WKT, the header mapX,mapY,sourceX,sourceY,enable,dX,dY,residual, and one line a point, its
// source position in pixels with y negative downwards. A picture without georeferencing of its own is
// placed by the enabled points of its file.
#include <optional>
#include <string>
#include <vector>

#include "base/message_sink.h"
#include "catalogue/map_catalogue.h"
#include "georef/gdal_support.h"

namespace karovel::georef {

struct PointsFileRow {
  double mapX = 0, mapY = 0;        // in the file's system
  double sourceX = 0, sourceY = 0;  // pixel x, minus pixel y (continuous: 0,0 the picture's corner)
  bool enabled = true;
  double dX = 0, dY = 0, residual = 0;  // pixels from where the fit puts the point
};

struct PointsFile {
  std::string wkt;  // "" when the file names no system
  std::vector<PointsFileRow> rows;
};

// PICTURE.points.
std::string PointsFilePath(const std::string& picture);

std::string PointsFileText(const PointsFile& file);
// Nothing, with error naming the line, when text is not a points file.
std::optional<PointsFile> ParsePointsFile(const std::string& text, std::string& error);

// The enabled points of the picture's points file; 0 when there is none or it cannot be read.
int EnabledPointsOfFile(const std::string& picture);

// When the picture carries neither a geotransform nor GCPs and its points file exists, dataset becomes
// an in-memory copy placed by the file's enabled points as GCPs in its system. False after a message
// naming the points file when it cannot be read or has no enabled point.
bool TakeGcpsFromPointsFile(Dataset& dataset, const std::string& picture, MessageSink& messages);

// The map face found on the sheet travels beside its points file, in a file of its own (a georeferencer
// reads every line after the points file's header as a point): OUT.face for OUT.points (PICTURE.face
// beside PICTURE.points), comment lines starting with '#' and one line "Border=x,y x,y ...", the
// face's corners in the picture's continuous pixels, as a .gmap keeps a map's border.
std::string FaceFilePath(const std::string& pointsFile);
std::string FaceFileText(const std::vector<catalogue::PixelPoint>& face, const std::string& picture);
// Nothing, with error naming the line, when text is not a face file.
std::optional<std::vector<catalogue::PixelPoint>> ParseFaceFile(const std::string& text, std::string& error);

// The face beside the picture's points file (face is left empty when there is none), taken by the
// georeferenced import as the map's border. False after a message naming the face file when it cannot
// be read, or crosses itself or lies off the picture (dataset).
bool FaceOfPointsFile(const std::string& picture, GDALDatasetH dataset,
                      std::vector<catalogue::PixelPoint>& face, MessageSink& messages);

}  // namespace karovel::georef
