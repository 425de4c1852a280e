#pragma once
// The message reader's workings (message_reader.h is its door): one input's files and
// messages, each message's MIME parts, and in each text the blocks of the encodings. Its
// member functions are spread over files of one concept each: reader.cpp (files, messages,
// MIME parts), text_blocks.cpp (uu and xx blocks, split posts' data, BinHex), yenc_part.cpp
// (yEnc), attachment_body.cpp (a MIME attachment's body).

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "archiver/base/report.h"
#include "archiver/message/body_cursor.h"
#include "archiver/message/file_store.h"
#include "archiver/message/message_reader.h"
#include "archiver/message/part_lines.h"
#include "archiver/message/posts.h"
#include "archiver/mime/content_fields.h"
#include "archiver/mime/header.h"
#include "archiver/mime/subject.h"
#include "archiver/uu/begin_line.h"

namespace tolvane::archiver::message {

// What a message's header says of the attachments in its body.
struct MessageInfo {
    uint32_t number = 0;  // the message's place in the input, from 1
    std::optional<mime::PartCounter> counter;
    // The Subject without its counter, with the count of parts: parts of one post share it.
    std::wstring postKey;
    std::optional<std::wstring> subjectName;  // a file name the Subject gives

    // A part of a post split over messages, as its counter says.
    bool SplitPost() const { return counter && counter->total > 1; }
};

// The start of a line for a report: printable ASCII as it is, other bytes as \xNN.
std::wstring ExcerptOf(std::string_view line);

class Reader {
public:
    Reader(FileStore& store, Report& report, ReadRoom room)
        : store_(store), report_(report), room_(room), posts_(store, report, room) {}

    unsigned Read(const ByteRangeReader& input, std::span<const InputPart> parts);

private:
    // Files and messages (reader.cpp).
    void ReadFile(const ByteRangeReader& file);
    void ReadMessage(BodyCursor& cursor, bool capture, bool mbox);
    MessageInfo InfoOf(const mime::Header& header);
    mime::Header ReadHeader(PartLines& lines);
    void ReadEntity(BodyCursor& cursor, const mime::Header& header, const MessageInfo& info, unsigned depth,
                    std::vector<std::string> boundaries);
    void ReadMultipart(BodyCursor& cursor, const std::string& boundary, const MessageInfo& info, unsigned depth,
                       std::vector<std::string> boundaries);
    void ReadPartial(PartLines& lines, const mime::Partial& partial, const MessageInfo& info);
    void ReportDefects(const mime::Defects& defects);

    // Text and the blocks in it (text_blocks.cpp).
    void ScanText(PartLines& lines, const MessageInfo& info);
    void ReadBlock(PartLines& lines, const std::string& nameBytes, const MessageInfo& info);
    void ReadSingleBlock(PartLines& lines, const std::wstring& givenName, std::string_view firstLine);
    void ReadSplitPostPart(PartLines& lines, const MessageInfo& info, const std::wstring* name, std::string_view firstLine,
                           bool afterBegin);
    void ReadBinHex(PartLines& lines);

    // yEnc (yenc_part.cpp): the part whose =ybegin line is given, its body and =yend.
    void ReadYencPart(PartLines& lines, std::string_view beginLine, const MessageInfo& info);

    // A MIME attachment's body (attachment_body.cpp).
    void ReadAttachment(PartLines& lines, const mime::PartHeader& part);

    // The name a file is kept under, from the bytes an encoding gives or a MIME name: the
    // name rule's (output/entry_name.h), without folders; nothing when it refuses it, which
    // is reported against given.
    std::optional<std::wstring> NameFor(const std::wstring& given);
    // Lists an attachment's name, as the input gives it, in the report's label.
    void Label(const std::wstring& given);
    static std::wstring TextOfBytes(std::string_view bytes);

    FileStore& store_;
    Report& report_;
    ReadRoom room_;
    Posts posts_;
    unsigned found_ = 0;        // attachments met
    uint32_t messages_ = 0;     // messages read
    unsigned unnamed_ = 0;      // MIME attachments named by their type
    std::vector<uint8_t> decoded_;  // room for what a decoder gives from one run of bytes
    std::set<std::wstring> labelled_;  // names listed or counted in the label
};

}  // namespace tolvane::archiver::message
