#pragma once
// The files an input's messages put together from parts, kept until the input has been read
// to its end (their parts may lie anywhere in it): yEnc files by their name and size, posts
// split over messages by their Subject's counter, MIME's message/partial by its id. At the
// end each is kept under its name when it came out whole, else under a marked name, and the
// report says what is wrong, which parts or bytes are missing or bad, and which message each
// part came from.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archiver/assembly/numbered_file.h"
#include "archiver/assembly/placed_file.h"
#include "archiver/base/byte_range_reader.h"
#include "archiver/base/report.h"
#include "archiver/message/file_store.h"
#include "archiver/message/message_reader.h"

namespace tolvane::archiver::message {

// How deep message/partial messages may hold others of their own.
inline constexpr unsigned kMostJoinRounds = 4;

// A yEnc file being put together: its parts' bytes go where they belong.
struct PlacedPost {
    std::wstring name;
    std::unique_ptr<StoredFile> file;
    std::unique_ptr<assembly::PlacedFile> placed;
    std::vector<uint32_t> partNumbers;   // as each part gives it (0: none), beside placed's parts
    std::vector<uint32_t> fileCrcs;      // the whole file's, as the parts that give it give it
    std::optional<uint32_t> total;       // the count of parts, where a part gave it
};

// A post joined from numbered parts: a uu or xx post split over messages, a message/partial.
struct NumberedPost {
    std::wstring name;                   // from part 1's begin line (nothing before it is met)
    std::unique_ptr<StoredFile> spool;
    std::unique_ptr<assembly::NumberedFile> numbered;
};

class Posts {
public:
    // room: how many files and parts may be put together at once.
    Posts(FileStore& store, Report& report, const ReadRoom& room) : store_(store), report_(report), room_(room) {}

    // The yEnc file of that name and size, begun the first time; nothing when no more files
    // can be put together at once, the files being placed would declare more bytes than
    // the store has room for, or the file could not be made (each reported).
    PlacedPost* Placed(const std::wstring& name, uint64_t size);
    // The numbered post of that key, begun the first time.
    NumberedPost* Numbered(const std::wstring& key);
    // The message/partial of that id, begun the first time.
    NumberedPost* Partial(const std::string& id);
    // Whether one more part may be put together; the first refusal is reported, against name.
    bool TakePart(const std::wstring& name);

    // Keeps every file put together, named by how it came out, and reports it. A
    // message/partial's parts joined make a message, handed to readMessage.
    using ReadJoined = std::function<void(const ByteRangeReader& joined, const std::wstring& label)>;
    void Finish(const ReadJoined& readMessage);

private:
    bool Room(const std::wstring& name);
    template <typename Key>
    NumberedPost* BeginNumbered(std::map<Key, NumberedPost>& posts, const Key& key, const std::wstring& label);
    void FinishPlaced(PlacedPost& post);
    void FinishNumbered(NumberedPost& post, const std::wstring& key);
    void FinishPartial(NumberedPost& post, const ReadJoined& readMessage);
    void KeepAs(StoredFile& file, const std::wstring& name, assembly::FileState state);

    FileStore& store_;
    Report& report_;
    ReadRoom room_;
    std::map<std::pair<std::wstring, uint64_t>, PlacedPost> placed_;
    std::map<std::wstring, NumberedPost> numbered_;
    std::map<std::string, NumberedPost> partials_;
    uint64_t declared_ = 0;  // the sizes the files being placed declare, together
    size_t parts_ = 0;       // of all of them
    bool partsRefused_ = false;
};

}  // namespace tolvane::archiver::message
