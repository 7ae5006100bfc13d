// Taking an update file apart: the header checks, in the order a reader makes them. Every
// refusal is an EUpdateFileError with the message the user sees.
#pragma once

#include <memory>
#include <string>

#include "engine/update_format.h"
#include "platform/file_stream.h"

namespace upd {

// The file exists, opens with no sharing, carries an accepted ID label, and holds both version
// labels and the all-or-nothing byte. On success stream is the open file, positioned on the
// payload CRC field. name is used in messages exactly as given.
TUpdateFileHeader ReadUpdateFileHeader(const std::string& name,
                                       std::unique_ptr<TFileStream>& stream);

// Reads the payload CRC (a file that ends inside it raises EReadError, "Stream read error")
// and compares it with the CRC-32 of everything behind the header. Leaves the stream on the
// payload.
void CheckPayloadCrc(TStream& stream, TUpdateFileHeader& header);

}  // namespace upd
