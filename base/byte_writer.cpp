/*
 * Appends integers and doubles low byte first to a growing vector, and patches values already
 * written in place. Every patch, and the U32At read, checks its range first and throws
 * std::out_of_range instead of growing the buffer.
 */
#include "base/byte_writer.h"

#include <cstring>
#include <stdexcept>

namespace karovel {

// Low byte first: 0x1234 appends 0x34, then 0x12.
void ByteWriter::U16(uint16_t v) {
  bytes_.push_back(static_cast<uint8_t>(v));
  bytes_.push_back(static_cast<uint8_t>(v >> 8));
}

void ByteWriter::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The double's bit pattern is copied with memcpy and then stored like a little-endian 64-bit
// integer.
void ByteWriter::F64(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void ByteWriter::Append(const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + n);
}

void ByteWriter::ZeroFillTo(size_t size) {
  if (size > bytes_.size()) bytes_.resize(size, 0);
}

namespace {

// Tests pos > size first so that size - pos cannot wrap. For example, size 10, pos 8 and n 4 fails
// because 2 < 4.
void CheckInside(size_t pos, size_t n, size_t size) {
  if (pos > size || size - pos < n) throw std::out_of_range("write outside the buffer");
}

}  // namespace

void ByteWriter::PutU8At(size_t pos, uint8_t v) {
  CheckInside(pos, 1, bytes_.size());
  bytes_[pos] = v;
}

void ByteWriter::PutU16At(size_t pos, uint16_t v) {
  CheckInside(pos, 2, bytes_.size());
  bytes_[pos] = static_cast<uint8_t>(v);
  bytes_[pos + 1] = static_cast<uint8_t>(v >> 8);
}

void ByteWriter::PutBytesAt(size_t pos, const void* data, size_t n) {
  CheckInside(pos, n, bytes_.size());
  // Skips memcpy when n is 0, where pos may equal the size and &bytes_[pos] would index past the
  // end.
  if (n > 0) std::memcpy(&bytes_[pos], data, n);
}

void ByteWriter::PutU32At(size_t pos, uint32_t v) {
  if (pos > bytes_.size() || bytes_.size() - pos < 4) throw std::out_of_range("write outside the buffer");
  for (int i = 0; i < 4; ++i) bytes_[pos + i] = static_cast<uint8_t>(v >> (8 * i));
}

void ByteWriter::PutF64At(size_t pos, double v) {
  if (pos > bytes_.size() || bytes_.size() - pos < 8) throw std::out_of_range("write outside the buffer");
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 8; ++i) bytes_[pos + i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Reads four little-endian bytes back, the inverse of U32, under the same range rule as the Put
// methods.
uint32_t ByteWriter::U32At(size_t pos) const {
  if (pos > bytes_.size() || bytes_.size() - pos < 4) throw std::out_of_range("read outside the buffer");
  return uint32_t(bytes_[pos]) | (uint32_t(bytes_[pos + 1]) << 8) | (uint32_t(bytes_[pos + 2]) << 16) |
         (uint32_t(bytes_[pos + 3]) << 24);
}

}  // namespace karovel
