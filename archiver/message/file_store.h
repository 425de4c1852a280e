#pragma once
// Where the message reader's files go: the program's target folder, or memory for the tests
// and fuzz targets. A file is made under a temporary name, written by offset (parts of a post
// land where they belong, in any order), and kept under its name once the reader knows how
// it came out, or dropped.

#include <memory>
#include <string>

#include "archiver/base/byte_range_writer.h"

namespace tolvane::archiver::message {

class StoredFile : public ByteRangeWriter {
public:
    // Puts the file in place as name: a name the name rule took (output/entry_name.h), without
    // folders. Throws UnpackError, as when a file of that name stands there and overwrite is
    // off. A file destroyed without being kept is removed.
    virtual void Keep(const std::wstring& name) = 0;
};

class FileStore {
public:
    virtual ~FileStore() = default;
    // A new empty file. Throws UnpackError.
    virtual std::unique_ptr<StoredFile> Create() = 0;
    // The bytes there is room for: what a file that declares its size may ask for. Throws
    // UnpackError when it cannot be learnt.
    virtual uint64_t FreeBytes() const = 0;
};

}  // namespace tolvane::archiver::message
