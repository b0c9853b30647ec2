#pragma once
// Writing an RMP file member by member as its layers are made, so that no layer is held whole: the
// directory's place is reserved first and written last, each .tlm's place (its length follows from the
// tile count) is reserved before its .a00 and written once the .a00 is complete, then the rename.
#include <cstdint>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "catalogue/map_catalogue.h"
#include "rmp/rmp_archive.h"
#include "rmp/tile_data.h"

namespace karovel::rmp {

class RmpWriter {
 public:
  // entries: every member the file will hold. Throws PlatformError as WriteFileAtomically does.
  RmpWriter(const std::string& path, uint32_t entries, uint64_t sizeLimit);

  // A member written whole.
  void AddMember(const std::string& name, const std::string& extension, const uint8_t* data, size_t size);

  // A layer made tile by tile: its tiles in table order, then EndLayer with the layer's grid and the
  // map entry its bounds are taken from.
  void BeginLayer(const std::string& name, int64_t tiles);
  void AddTile(const std::vector<uint8_t>& jpeg, int32_t x, int32_t y);
  void EndLayer(const catalogue::MapEntry& entry, const TileGrid& grid);

  // The icon chunk, the directory and the rename.
  void Commit();

 private:
  void CheckSize(uint64_t more) const;

  AtomicFileWriter file_;
  RmpArchive archive_;  // the directory only
  uint64_t directorySize_;
  std::string layer_;
  uint64_t tlmAt_ = 0, a00At_ = 0;
  TileTable table_;
};

}  // namespace karovel::rmp
