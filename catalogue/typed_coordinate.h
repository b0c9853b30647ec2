#pragma once
// Reading a latitude or longitude the way people type it, whatever format the panel shows: decimal
// degrees with a point or a comma; degrees, minutes and seconds with or without ° ' " and spaces (the
// panel's own "G", "M" and "S" too); a hemisphere letter before or after, or a sign.
#include <optional>
#include <string>

namespace karovel::catalogue {

// What a typed text reads as: the signed degrees, or why it is refused.
struct TypedCoordinate {
  std::optional<double> degrees;
  std::string refusal;  // a sentence a user can read, set when degrees is not
};

// Reads text as one latitude (-90 to 90) or one longitude (-180 to 180). Without a sign or a hemisphere
// letter in the text, hemisphereItem (1 "S"/"W", 0 "N"/"E") gives the sign. Minutes and seconds must be
// below 60 and only the last number may have decimals; anything else is refused.
TypedCoordinate ReadLatitude(const std::string& text, int hemisphereItem);
TypedCoordinate ReadLongitude(const std::string& text, int hemisphereItem);

// The message for a refused text: The latitude "8.4x" cannot be read: <refusal>.
std::string TypedCoordinateMessage(bool longitude, const std::string& text, const std::string& refusal);

}  // namespace karovel::catalogue
