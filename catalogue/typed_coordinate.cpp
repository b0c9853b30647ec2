/*
 * Reads a typed latitude or longitude in two stages. Tokenize splits the text into numbers, unit
 * marks, hemisphere letters and signs, and stops with a refusal at the first character it cannot
 * place. ReadCoordinate walks the tokens in a fixed order: an optional sign or letter, one to
 * three numbers each with an optional unit, then an optional trailing letter. It fills degrees,
 * minutes and seconds and returns a value only after the range checks, so callers get either a
 * number within ±90 or ±180 or a refusal sentence.
 */
#include "catalogue/typed_coordinate.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace karovel::catalogue {

namespace {

// These index values[], and their numeric order is what the out-of-order check compares.
enum Place { Degrees = 0, Minutes = 1, Seconds = 2 };

struct Token {
  enum Kind { Number, Unit, Letter, Sign } kind = Number;
  std::string number;     // Number: digits with '.' as the separator
  int place = Degrees;    // Unit
  bool minutesM = false;  // Unit: the panel's own "M", after which "S" means seconds
  char letter = 0;        // Letter: N, S, E or W
  bool negative = false;  // Sign
};

struct Tokens {
  std::vector<Token> tokens;
  // Set when tokenizing stopped. tokens then holds only what came before.
  std::string refusal;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSeparator(char c) { return c == '.' || c == ','; }

// The marks people type for degrees, minutes and seconds, in UTF-8, and their places.
struct Mark {
  const char* text;
  int place;
};
// Several byte sequences per place. The longest one that matches at a position wins, so two
// apostrophes read as seconds, not as two minute marks.
constexpr Mark Marks[] = {{"\xC2\xB0", Degrees},
                          {"\xC2\xBA", Degrees},
                          {"''", Seconds},
                          {"\"", Seconds},
                          {"\xE2\x80\xB3", Seconds},
                          {"\xE2\x80\x9D", Seconds},
                          {"'", Minutes},
                          {"\xE2\x80\xB2", Minutes},
                          {"\xE2\x80\x99", Minutes},
                          {"\xE2\x80\xB2\xE2\x80\xB2", Seconds}};

bool StartsWith(const std::string& text, size_t at, const char* prefix) {
  return text.compare(at, std::strlen(prefix), prefix) == 0;
}

// One character as the user sees it (a whole UTF-8 sequence).
std::string CharacterAt(const std::string& text, size_t at) {
  // Extends over continuation bytes (10xxxxxx), so the refusal quotes a whole character.
  size_t end = at + 1;
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return text.substr(at, end - at);
}

// A number: digits with at most one separator between (or before) digits.
size_t ReadNumber(const std::string& text, size_t at, Token& token) {
  token.kind = Token::Number;
  size_t i = at;
  while (i < text.size() && IsDigit(text[i])) token.number += text[i++];
  // A separator counts only with a digit after it. In "12." the point is left over, and Tokenize
  // then refuses it.
  if (i + 1 < text.size() && IsSeparator(text[i]) && IsDigit(text[i + 1])) {
    token.number += '.';
    ++i;
    while (i < text.size() && IsDigit(text[i])) token.number += text[i++];
  }
  // A leading separator, as in ",5", becomes "0.5".
  if (token.number[0] == '.') token.number.insert(0, "0");
  return i;
}

Tokens Tokenize(const std::string& text) {
  Tokens out;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    Token token{};
    // Spaces, tabs and the two-byte sequence are all skipped.
    if (c == ' ' || c == '\t' || StartsWith(text, i, "\xC2\xA0")) {
      i += c == ' ' || c == '\t' ? 1 : 2;
      continue;
    }
    if (IsDigit(c) || (IsSeparator(c) && i + 1 < text.size() && IsDigit(text[i + 1]))) {
      i = ReadNumber(text, i, token);
      out.tokens.push_back(token);
      continue;
    }
    const Mark* mark = nullptr;
    for (const Mark& m : Marks)
      if (StartsWith(text, i, m.text) && (!mark || std::strlen(m.text) > std::strlen(mark->text))) mark = &m;
    if (mark) {
      token.kind = Token::Unit, token.place = mark->place;
      i += std::strlen(mark->text);
    } else if (c == 'G' || c == 'M') {
      token.kind = Token::Unit, token.place = c == 'G' ? Degrees : Minutes, token.minutesM = c == 'M';
      ++i;
    } else if (std::strchr("NSEWnsew", c)) {
      // Clearing bit 0x20 uppercases the ASCII letter.
      token.kind = Token::Letter, token.letter = char(c & ~0x20);
      ++i;
    } else if (c == '+' || c == '-' || StartsWith(text, i, "\xE2\x88\x92")) {
      token.kind = Token::Sign, token.negative = c != '+';
      i += c == '+' || c == '-' ? 1 : 3;
    } else {
      out.refusal = "\"" + CharacterAt(text, i) + "\" is not part of a coordinate";
      return out;
    }
    out.tokens.push_back(token);
  }
  return out;
}

TypedCoordinate Refuse(std::string why) { return {std::nullopt, std::move(why)}; }

// Digits beyond a double's range read as infinite (and so out of range) or, below it, as 0.
double NumberValue(const std::string& digits) {
  double value = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (result.ec == std::errc::result_out_of_range)
    return digits.find_first_not_of('0') < digits.find('.') ? HUGE_VAL : 0.0;
  return value;
}

TypedCoordinate ReadCoordinate(const std::string& text, int hemisphereItem, bool longitude) {
  const Tokens tokenized = Tokenize(text);
  if (!tokenized.refusal.empty()) return Refuse(tokenized.refusal);
  const std::vector<Token>& t = tokenized.tokens;
  const char positive = longitude ? 'E' : 'N', negative = longitude ? 'W' : 'S';
  int signs = 0;
  // The hemisphere item sets the default sign, and a sign or letter in the text overrides it.
  bool minus = hemisphereItem == 1;
  std::string refusal;
  // A sign or a hemisphere letter; false after setting refusal.
  auto takeSign = [&](const Token& token) {
    if (token.kind == Token::Letter && token.letter != positive && token.letter != negative) {
      refusal = std::string("\"") + token.letter + "\" is not a hemisphere of a " +
                (longitude ? "longitude: use E or W" : "latitude: use N or S");
      return false;
    }
    // Leading and trailing marks share the count, so "N 50 S" is refused.
    if (++signs > 1) {
      refusal = "it has more than one sign or hemisphere letter";
      return false;
    }
    minus = token.kind == Token::Sign ? token.negative : token.letter == negative;
    return true;
  };
  size_t i = 0;
  if (i < t.size() && (t[i].kind == Token::Sign || t[i].kind == Token::Letter) && !takeSign(t[i++]))
    return Refuse(refusal);

  double values[3] = {0, 0, 0};
  int last = -1;
  bool decimals = false, afterM = false;
  while (i < t.size() && t[i].kind == Token::Number) {
    const Token& number = t[i++];
    const bool previousM = afterM;
    afterM = false;
    // Without a unit, a number takes the next place, so "50 7 24" reads as degrees, minutes and
    // seconds.
    int place = last + 1;
    if (i < t.size() && t[i].kind == Token::Unit) {
      place = t[i].place;
      afterM = t[i++].minutesM;
    } else if (i < t.size() && t[i].kind == Token::Letter && t[i].letter == 'S' && previousM &&
               last == Minutes) {
      place = Seconds;  // the panel's "50 G 07 M 24.44 S"
      ++i;
    }
    if (place <= last) return Refuse("its degrees, minutes and seconds are out of order");
    if (place > Seconds) return Refuse("it holds more numbers than degrees, minutes and seconds");
    // decimals refers to the previous number. "1.2.3" reads as 1.2 then 3, and is refused here.
    if (decimals) return Refuse("only its last number may have decimals");
    values[place] = NumberValue(number.number);
    decimals = number.number.find('.') != std::string::npos;
    last = place;
  }
  if (last < 0)
    return Refuse(i < t.size() && t[i].kind == Token::Unit ? "a mark stands without its number"
                                                           : "it holds no number");
  // Only a letter may follow the numbers, and a sign there is refused below.
  if (i < t.size() && t[i].kind == Token::Letter && !takeSign(t[i++])) return Refuse(refusal);
  if (i < t.size())
    return Refuse(t[i].kind == Token::Sign ? "its sign belongs before the number"
                                           : "it holds more than one coordinate");
  if (values[Minutes] >= 60) return Refuse("its minutes must be below 60");
  if (values[Seconds] >= 60) return Refuse("its seconds must be below 60");
  // "50 7 24.44" gives 50 + 0.116667 + 0.006789 ≈ 50.123456.
  const double magnitude = values[Degrees] + values[Minutes] / 60 + values[Seconds] / 3600;
  // The limits themselves are accepted. "90 0 1" gives about 90.00028 and is refused.
  if (magnitude > (longitude ? 180 : 90))
    return Refuse(longitude ? "a longitude lies between 180 W and 180 E"
                            : "a latitude lies between 90 S and 90 N");
  return {minus ? -magnitude : magnitude, std::string()};
}

}  // namespace

TypedCoordinate ReadLatitude(const std::string& text, int hemisphereItem) {
  return ReadCoordinate(text, hemisphereItem, false);
}

TypedCoordinate ReadLongitude(const std::string& text, int hemisphereItem) {
  return ReadCoordinate(text, hemisphereItem, true);
}

std::string TypedCoordinateMessage(bool longitude, const std::string& text, const std::string& refusal) {
  return std::string("The ") + (longitude ? "longitude" : "latitude") + " \"" + text +
         "\" cannot be read: " + refusal;
}

}  // namespace karovel::catalogue
