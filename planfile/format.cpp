/*
 * Splits the 8-byte header into its magic and two little-endian 16-bit fields, then checks the
 * magic and whether the extended 3102 layout applies.
 */
#include "planfile/format.h"

#include <cstring>

namespace stmtpick {

PlanFileHeader ParseHeader(const unsigned char bytes[kHeaderSize]) {
  PlanFileHeader header;
  std::memcpy(header.magic, bytes, sizeof header.magic);
  // Low byte first: bytes 1D 0C read as 0x0C1D, which is 3101.
  header.formatVersion = ReadLittle16(bytes + 4);
  header.headerTail = ReadLittle16(bytes + 6);
  return header;
}

bool IsPlanFileHeader(const PlanFileHeader& header) {
  return std::memcmp(header.magic, kMagic, sizeof kMagic) == 0;
}

bool HasExtensionBlock(const PlanFileHeader& header) {
  return header.formatVersion == kVersionExtended;
}

}  // namespace stmtpick
