#pragma once
// The list of maps: per-map records in fixed slots and the text cells of the two map grids, in step row
// by row (map i is grid row i + 1; row 0 is the header).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/message_sink.h"
#include "catalogue/cell_table.h"
#include "catalogue/placement.h"
#include "image/image_loader.h"

namespace karovel::catalogue {

constexpr int MaxMaps = 21;
constexpr int MaxReferencePoints = 5;

// A map: its picture's placement, size and face.
struct MapEntry : Placement {
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  bool calibrated = false;
  // The map face: the corners of a polygon that encloses it, in picture pixels. Empty: the whole picture.
  std::vector<PixelPoint> border{};
  // The coordinate system the picture is drawn in, as the user chose or typed it (a choice of the warp's
  // list, an EPSG code, a name). Empty: WGS 84 latitude/longitude.
  std::string system{};

  void SetPlacement(const Placement& placement) { static_cast<Placement&>(*this) = placement; }
};

// The map cut, or snapped onto other pixels, so that its picture starts at position corner of the old
// one and is width x height pixels: its placement and its border move with it.
MapEntry Cropped(const MapEntry& entry, PixelPoint corner, int32_t width, int32_t height);

struct ReferencePoint {
  int32_t pixelX = 0;
  int32_t pixelY = 0;
  double latitude = 0;
  double longitude = 0;
  bool active = false;
  // The minutes or seconds of the latitude (longitude) were typed as 60 or more; Calibrate refuses the
  // point until the coordinate is typed again.
  bool latitudeSixtyTyped = false;
  bool longitudeSixtyTyped = false;
  // The pixel means the position x, y (its top-left corner), as an OziExplorer file's points do, not
  // the pixel's centre; a point placed or moved anew means its centre again.
  bool atCorner = false;
};

// StringGrid1 columns.
constexpr int ColName = 0, ColSize = 1, ColMB = 2, ColR = 3;
// StringGrid2 columns.
constexpr int ColFname = 0, ColMname = 1;
constexpr int InitialGridRows = 10;
constexpr int NameLength = 10;

struct MapCatalogue {
  int32_t mapCount = 0;
  std::array<MapEntry, MaxMaps> entries{};
  std::array<std::array<ReferencePoint, MaxReferencePoints>, MaxMaps> points{};
  int32_t selectedMap = 0;
  CellTable grid1{4};           // StringGrid1: "Img Name", "Size", "MB", "R"
  CellTable grid2{2};           // StringGrid2: "Fname", "Mname"
  char decimalSeparator = '.';  // the user's; used for the "MB" cells
  // When set and it knows the picture's size (width, height) without decoding it, AddMap takes the size
  // from it and loads nothing: karovel-rmp build reads large pictures by rows later.
  std::function<std::optional<std::pair<int32_t, int32_t>>(const std::string& imagePath)> imageSize;
  // When set, AddMap passes it the name (as the grid would show it) of a map whose picture could not be
  // loaded, after the loader's own message: karovel-rmp build names that map when it stops.
  std::function<void(const std::string& name)> imageNotLoaded;

  MapCatalogue() { WriteHeaders(); }
  void WriteHeaders();
  void ClearSlot(int index);
  bool HasMap(int row) const { return row >= 1 && row <= mapCount; }

  // The cells of map i (0-based, grid row i + 1), read by what they hold.
  const std::string& Name(int i) const { return grid1.Cell(i + 1, ColName); }
  const std::string& ImagePath(int i) const { return grid2.Cell(i + 1, ColFname); }
  const std::string& MapFileName(int i) const { return grid2.Cell(i + 1, ColMname); }
  // The "R" cell reads exactly "Y". The commands that need calibrated maps go by this cell, not by the
  // record's flag.
  bool MarkedCalibrated(int i) const { return grid1.Cell(i + 1, ColR) == "Y"; }
  void SetMarkedCalibrated(int i, bool marked) { grid1.SetCell(i + 1, ColR, marked ? "Y" : "N"); }
  // Map i shows the picture at imagePath of width x height pixels: its path and size cells, its record's
  // size.
  void SetPicture(int i, const std::string& imagePath, int32_t width, int32_t height);
};

// Text shown when the catalogue is full and another map would be added.
extern const char* const CatalogueFullMessage;

// Shown (as an "Error" before an RMP is written, as a "Warning" before the overview) when a map is not
// marked calibrated.
extern const char* const AllMapsCalibratedMessage;

// The first map row (1 to mapCount) whose "R" cell is not exactly "Y", or 0 when every row reads "Y".
int FirstUncalibratedRow(const MapCatalogue& catalogue);

// Every map's picture file, in catalogue order: what a command that writes files must leave alone.
std::vector<std::string> PicturesOf(const MapCatalogue& catalogue);

// The "MB" cell text of a width x height image.
std::string MegabytesText(int32_t width, int32_t height, char decimalSeparator);

// What a map file gives a map besides its picture: its calibration and its points.
struct MapRecord {
  MapEntry entry{};
  std::array<ReferencePoint, MaxReferencePoints> points{};
};

// Appends one map: loads the image, fills row mapCount + 1, and gives its slot the record's points and
// calibration (none for a plain picture) whatever the slot held before. Returns false and adds nothing
// when the catalogue is full (with CatalogueFullMessage, caption "Error") or the image cannot be loaded
// (the loader has told the user); the free slot is then zero again.
bool AddMap(MapCatalogue& catalogue, image::ImageHost& host, MessageSink& messages,
            const std::string& imagePath, const std::string& name, const std::string& mapFileName,
            const MapRecord& record = {});
// The same for a picture whose size is known (decoded or read before): nothing is loaded.
bool AddMapOfSize(MapCatalogue& catalogue, MessageSink& messages, const std::string& imagePath,
                  const std::string& name, const std::string& mapFileName, const MapRecord& record,
                  int32_t width, int32_t height);

// Removes the map of a grid row; nothing when the row holds no map. selectRow is the window's row
// selection for the row afterwards (it may be empty): it is called with the row when a map now occupies
// it, and with 0 when the point editor must be emptied instead.
void RemoveMap(MapCatalogue& catalogue, int row, const std::function<void(int row)>& selectRow = {});

// Removes all maps: cells cleared, both grids back to 10 rows with headers, every slot zero,
// mapCount and selectedMap 0. The window does the rest (bitmap, scroll positions, panel).
void ClearCatalogue(MapCatalogue& catalogue);

// Drops the calibration of the map in a grid row (1 to mapCount); other rows change nothing.
void Uncalibrate(MapCatalogue& catalogue, int row);

}  // namespace karovel::catalogue
