#pragma once
// The map information a receiver shows for an RMP file and groups the files of one product by: who made
// it, the product it belongs to and its copyright, written as two small members of the file.
#include <cstdint>
#include <string>
#include <vector>

namespace karovel::rmp {

struct ProductInfo {
  std::string provider;
  std::string product;
  std::string copyright;
  bool Empty() const { return provider.empty() && product.empty() && copyright.empty(); }
};

// A member of the file besides the layers: name, extension and its bytes.
struct InfoMember {
  std::string name, extension;
  std::vector<uint8_t> data;
};

// The members the information makes: none when it is empty; else cvg_map.msf (KEY = VALUE lines ended
// by CR LF: IMG_NAME and PRODUCT the product, PROVIDER, MAP_TYPE a raster map, COPYRIGHT), each key only
// with a value given but MAP_TYPE, and with a copyright cprt_txt.txt (its text and CR LF).
std::vector<InfoMember> InfoMembers(const ProductInfo& info);

// The "Error" text when a value holds a character other than printable ASCII (a line break would cut
// the member's lines); empty when every value may be written.
std::string InfoProblem(const ProductInfo& info);

}  // namespace karovel::rmp
