#pragma once
// The one loop an entry's data is decoded by, whatever its method and whoever asks: the
// program, the fuzz targets and the tests. Bytes from the entry's source go through the
// method's decoder into the checked writer, the stall rule (decoder.h) deciding when a
// decoder that makes no progress is refused.

#include <span>

#include "archiver/base/byte_source.h"
#include "archiver/codecs/checked_writer.h"
#include "archiver/codecs/decoder.h"

namespace tolvane::archiver::codecs {

// Runs decoder (already started) until its stream ends, reading source into inputBuffer:
// each read's bytes are offered as they come (with the word that the input ends, once the
// source has ended), and more are read after them only when the decoder has taken all it
// was given or stalls. Throws UnpackError when the data is
// damaged or ends early, and whatever the source or the writer throws. The writer is not
// finished here: the caller judges the size and the CRC (CheckedWriter::Finish).
void DecodeStream(ByteSource& source, Decoder& decoder, std::span<uint8_t> inputBuffer, CheckedWriter& out);

}  // namespace tolvane::archiver::codecs
