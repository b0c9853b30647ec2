#include "rmp/product_info.h"

namespace karovel::rmp {

namespace {

void AddLine(std::string& text, const std::string& key, const std::string& value) {
  if (!value.empty()) text += key + " = " + value + "\r\n";
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

bool Printable(const std::string& value) {
  // A byte above 0x7e is refused, and so is 0x7f; where char is signed, bytes of 0x80 and up are
  // negative and fail the first test.
  for (const char c : value)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

}  // namespace

std::vector<InfoMember> InfoMembers(const ProductInfo& info) {
  if (info.Empty()) return {};
  std::string msf;
  AddLine(msf, "IMG_NAME", info.product);
  AddLine(msf, "PRODUCT", info.product);
  AddLine(msf, "PROVIDER", info.provider);
  AddLine(msf, "MAP_TYPE", "TNDB_RASTER_MAP");
  AddLine(msf, "COPYRIGHT", info.copyright);
  std::vector<InfoMember> members{{"cvg_map", "msf", Bytes(msf)}};
  if (!info.copyright.empty()) members.push_back({"cprt_txt", "txt", Bytes(info.copyright + "\r\n")});
  return members;
}

std::string InfoProblem(const ProductInfo& info) {
  for (const auto& [what, value] :
       {std::pair{"provider", &info.provider}, std::pair{"product", &info.product},
        std::pair{"copyright", &info.copyright}})
    if (!Printable(*value))
      return std::string("The ") + what +
             " text may hold only printable ASCII characters (letters, digits, spaces and punctuation; no "
             "line break), so the RMP file was not written";
  return "";
}

}  // namespace karovel::rmp
