#pragma once
// One entry's data, from its bytes in the archive to a sink, in the order the archiver
// checks it: the method's decoder started for the entry, the bytes read through the
// entry's cipher and decoded by the one loop (codecs/decode_loop.h) into the checked
// writer, then the cipher's own check of its data (AES's authentication code), then the
// size and the CRC. The program writes to the entry's file, the zip fuzz target to memory;
// both come here.

#include "archiver/base/byte_range_reader.h"
#include "archiver/base/byte_sink.h"
#include "archiver/codecs/workspace.h"
#include "archiver/zip/entry_plan.h"

namespace tolvane::archiver::zip {

// Decodes the planned file's data into sink with the workspace's decoder for its method,
// its buffers and its helpers. Throws UnpackError when the data is damaged, cut short, of
// another size or CRC than declared, or fails its cipher's check; what was written to sink
// is then not the entry's.
void DecodeEntryData(const ByteRangeReader& input, const PlannedEntry& planned, codecs::Workspace& workspace,
                     ByteSink& sink);

}  // namespace tolvane::archiver::zip
