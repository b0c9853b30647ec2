#pragma once
// The program's own text map file (.gmap): one record per map, lines ending in CR LF, numbers always
// with the point as decimal separator.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/message_sink.h"
#include "catalogue/map_catalogue.h"
#include "image/image_loader.h"

namespace karovel::mapfiles {

// What the save dialog of the window is given.
inline constexpr const char* MapFileFilter = "Wexa map files (*.gmap)|*.gmap";
inline constexpr const char* MapFileDefaultExtension = "*.gmap";

// The number forms of the file.
std::string IntegerText(int32_t value);
// 8 decimals, right-aligned in 11 characters; longer numbers are written whole.
std::string FixedText(double value);
// 23 characters: sign column, d.dddddddddddddd, "E", exponent sign, 4 exponent digits. The mantissa is
// the exact value of the double rounded half up (away from zero) at the 15th significant digit.
std::string RealText(double value);

// The records of grid rows firstRow to lastRow, in row order (empty when firstRow > lastRow). A row
// without a map gives a record with the row's (empty) cells, "Calib=0" and five zero point lines.
std::string MapFileText(const catalogue::MapCatalogue& catalogue, int firstRow, int lastRow);

// Writes those records to path completely or not at all; on failure the previous file is untouched and
// PlatformError is thrown. A picture path with a line break (it would split its record) is refused with
// LineBreakInPathMessage; names are written without their line breaks.
void WriteMapFileRows(const catalogue::MapCatalogue& catalogue, int firstRow, int lastRow,
                      const std::string& path);

std::string LineBreakInPathMessage(const std::string& name);

// The name the save dialog completes: extension (".gmap" or "*.gmap") appended when the file name
// part of path has none.
std::string WithDefaultExtension(const std::string& path, const std::string& extension);

// The part of line after the first occurrence of key ("" when key does not occur).
std::string ValueAfterKey(const std::string& key, const std::string& line);

// Adds one map per record of the file, each with fileName as its "Mname". Damaged records, and a record
// cut short by the end of the file, stop the reading with "Map File <fileName> corrupted, exit import"
// (caption "Error"); maps added before stay. "Calib=1" with a zero scale is read as not calibrated. A
// relative "Path=" is looked for in the map file's folder first. An extra line that cannot be read (a
// damaged "Border=" line, a second one in a record) is a damaged record (DamagedLineMessage); a border
// that crosses itself or lies wholly outside its picture is kept, with a "Warning" (BorderProblemMessage).
// Throws PlatformError when the file cannot be read or a number cannot be read ("Invalid numeric
// input"; the current record is not added).
void ReadMapFile(catalogue::MapCatalogue& catalogue, image::ImageHost& host, MessageSink& messages,
                 const std::string& fileName);

// What the record's own lines cannot hold goes into extra lines after it, "Key=value" each and never
// with "Path=" in them, so that a reader that knows only the record's lines skips them as it skips any
// line before the next "Path=". The extra lines of a map in the order written: "Border=x,y x,y ..."
// (its border's corners, when it has one), "System=..." (its coordinate system, when it has one other
// than latitude/longitude), "CornerPoints=1 2 ..." (the points, 1-based, whose pixels mean their
// corner, as an OziExplorer file's do, when there are any).
inline constexpr const char* BorderKey = "Border";
inline constexpr const char* SystemKey = "System";
inline constexpr const char* CornerPointsKey = "CornerPoints";
inline constexpr size_t MaxBorderCorners = 100000;
std::vector<std::pair<std::string, std::string>> ExtraLines(
    const catalogue::MapEntry& entry,
    const std::array<catalogue::ReferencePoint, catalogue::MaxReferencePoints>& points);

// "Map File " + fileName + " corrupted, exit import".
std::string CorruptedMessage(const std::string& fileName);
// The same for an extra line that cannot be read (a damaged "Border=", a second one in a record),
// quoting the line.
std::string DamagedLineMessage(const std::string& fileName, const std::string& line);

}  // namespace karovel::mapfiles
