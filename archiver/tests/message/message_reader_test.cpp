// The message reader over messages made in code: yEnc posts of one part and of many, in any
// order, with the quirks real posts carry; damaged and missing parts; uuencoded posts split
// over messages; mboxes and raw captures; MIME attachments, nested parts, attached messages
// and message/partial; BinHex. The model of each case is the data the messages were made
// of: the file kept must be it, byte for byte, or be marked and say why.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "archiver/tests/encodings/test_encoders.h"
#include "archiver/tests/message/message_support.h"

namespace tolvane::archiver::message::testing {
namespace {

using Files = std::map<std::wstring, std::string>;

std::string Narrow(const std::wstring& text) {
    std::string narrow;
    for (const wchar_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return narrow;
}

// The files kept against the model, told briefly: their names and sizes, and where the
// first of them differs.
::testing::AssertionResult Kept(const Read& read, const Files& expected) {
    if (read.store.kept() == expected) return ::testing::AssertionSuccess();
    const auto describe = [](const Files& files) {
        std::string text;
        for (const auto& [name, bytes] : files) {
            text.append(" ").append(Narrow(name));
            text.append(" (").append(std::to_string(bytes.size())).append(")");
        }
        return text.empty() ? std::string(" none") : text;
    };
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    result << "kept" << describe(read.store.kept()) << ", expected" << describe(expected);
    for (const auto& [name, bytes] : expected) {
        const auto kept = read.store.kept().find(name);
        if (kept == read.store.kept().end() || kept->second == bytes) continue;
        const auto differ = std::mismatch(bytes.begin(), bytes.end(), kept->second.begin(), kept->second.end());
        result << "; " << Narrow(name) << " differs from byte " << (differ.first - bytes.begin());
    }
    return result;
}

std::vector<FailureKind> Kinds(const Report& report) {
    std::vector<FailureKind> kinds;
    for (const Problem& problem : report.problems) kinds.push_back(problem.failure.kind);
    return kinds;
}

bool Has(const Report& report, FailureKind kind) {
    const std::vector<FailureKind> kinds = Kinds(report);
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

std::string WithZeros(const Bytes& data, size_t begin, size_t end) {
    std::string text = AsText(data);
    std::fill(text.begin() + static_cast<long>(begin), text.begin() + static_cast<long>(end), '\0');
    return text;
}

TEST(YencMessages, APostOfOnePartWithTheQuirksPostsCarry) {
    const Bytes data = Pseudorandom(20'000, 1);
    struct Case {
        const char* label;
        YencPartStyle style;
    };
    const std::vector<Case> cases = {
        {"plain", {}},
        {"CR LF lines", {.crlf = true}},
        {"every byte escaped", {.escapeEverything = true}},
        {"lines far longer than line= says", {.lineLength = 4000}},
        {"upper-case CRC", {.upperHex = true}},
        {"blanks after the header lines", {.trailingBlanks = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::unique_ptr<Read> read = ReadText(NewsMessage("pic.bin yEnc", YencPart(data, "pic.bin", 1, 0, 0, data.size(), c.style)));
        EXPECT_TRUE(read->report.Clean()) << Kinds(read->report).size();
        EXPECT_TRUE(Kept(*read, (Files{{L"pic.bin", AsText(data)}})));
        EXPECT_EQ(read->found, 1u);
    }
}

// A part whose body fills the reader's buffer many times over, in lines of every length:
// the decoder takes a buffer's worth at a time.
TEST(YencMessages, APartLargerThanTheReadersBuffer) {
    const Bytes data = Pseudorandom(3 * LineReader::kReadSize + 12'345, 20);
    for (const size_t lineLength : {128, 1 << 21}) {
        SCOPED_TRACE(lineLength);
        const std::unique_ptr<Read> read =
            ReadText(NewsMessage("big yEnc", YencPart(data, "big.bin", 1, 0, 0, data.size(), {.lineLength = lineLength})));
        EXPECT_TRUE(read->report.Clean());
        EXPECT_TRUE(Kept(*read, (Files{{L"big.bin", AsText(data)}})));
    }
}

// Parts in any order, from one message after another of an mbox, each placed by its =ypart.
TEST(YencMessages, PartsInAnyOrderAreJoinedAtTheirOffsets) {
    const Bytes data = Pseudorandom(100'000, 2);
    struct Case {
        const char* label;
        YencPartStyle style;
    };
    const std::vector<Case> cases = {
        {"plain", {}},
        {"=ypart on the =ybegin line", {.partLineOnBegin = true}},
        {"64-bit pcrc32", {.wideCrc = true}},
        {"no total=, =yend without part=", {.noTotal = true, .noPartOnEnd = true}},
        {"no crc32= of the whole file", {.withFileCrc = false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> messages = YencPost(data, "movie.part01.rar", 7'000, c.style);
        std::shuffle(messages.begin(), messages.end(), std::mt19937(3));
        const std::unique_ptr<Read> read = ReadText(Mbox(messages));
        EXPECT_TRUE(read->report.Clean()) << Kinds(read->report).size();
        EXPECT_TRUE(Kept(*read, (Files{{L"movie.part01.rar", AsText(data)}})));
    }
}

TEST(YencMessages, AMissingPartLeavesZerosAndAMarkedName) {
    const Bytes data = Pseudorandom(50'000, 4);
    std::vector<std::string> messages = YencPost(data, "a.rar", 10'000);
    messages.erase(messages.begin() + 2);  // bytes 20000 to 30000
    const std::unique_ptr<Read> read = ReadText(Mbox(messages));
    EXPECT_TRUE(Kept(*read, (Files{{L"a(missing-parts).rar", WithZeros(data, 20'000, 30'000)}})));
    ASSERT_TRUE(Has(read->report, FailureKind::KeptMissingParts));
    for (const Problem& problem : read->report.problems) {
        if (problem.failure.kind != FailureKind::KeptMissingParts) continue;
        EXPECT_EQ(problem.entry, L"a.rar");
        EXPECT_EQ(problem.failure.values, (std::vector<uint64_t>{20'000, 30'000}));
        EXPECT_EQ(problem.failure.name, L"a(missing-parts).rar");
    }
    EXPECT_TRUE(Has(read->report, FailureKind::PartsCameFrom));
}

TEST(YencMessages, ADamagedPartIsSettledByItsCrc) {
    const Bytes data = Pseudorandom(30'000, 5);
    std::vector<std::string> good = YencPost(data, "b.bin", 10'000);
    std::vector<std::string> damagedOnly = good;
    // A flipped byte in part 2's body; its pcrc32 stays the original's.
    const size_t body = damagedOnly[1].find("=ypart");
    const size_t at = damagedOnly[1].find('\n', body) + 20;
    damagedOnly[1][at] = damagedOnly[1][at] == 'a' ? 'b' : 'a';
    {
        SCOPED_TRACE("the damaged copy alone");
        const std::unique_ptr<Read> read = ReadText(Mbox(damagedOnly));
        ASSERT_EQ(read->store.kept().size(), 1u);
        EXPECT_EQ(read->store.kept().begin()->first, L"b(crc32-error).bin");
        EXPECT_TRUE(Has(read->report, FailureKind::KeptCrcError));
        EXPECT_TRUE(Has(read->report, FailureKind::PartFailedCrc));
    }
    for (const bool damagedFirst : {true, false}) {
        SCOPED_TRACE(damagedFirst ? "the damaged copy first, a good one later" : "a good copy first, the damaged later");
        std::vector<std::string> messages = damagedOnly;
        if (damagedFirst)
            messages.push_back(good[1]);
        else
            messages.insert(messages.begin(), good[1]);
        const std::unique_ptr<Read> read = ReadText(Mbox(messages));
        EXPECT_TRUE(read->report.Clean());
        EXPECT_TRUE(Kept(*read, (Files{{L"b.bin", AsText(data)}})));
    }
}

// A size is what a header says: files being placed may declare no more than the store has
// room for, together. Nothing is written for a file refused so.
TEST(YencMessages, DeclaredSizesPastTheRoomLeftAreRefused) {
    const Bytes data = Pseudorandom(1'000, 21);
    const auto claiming = [&](const std::string& name, uint64_t size) {
        return NewsMessage(name + " yEnc", "=ybegin part=1 line=128 size=" + std::to_string(size) + " name=" + name +
                                               "\n=ypart begin=1 end=1000\n" +
                                               encodings::testing::YencBody(data, {}) + "=yend size=1000 part=1\n");
    };
    const uint64_t most = MemoryStore::kRoom;
    const std::unique_ptr<Read> read =
        ReadText(Mbox({claiming("huge.bin", uint64_t{64} << 30), claiming("a.bin", most / 2 + 1), claiming("b.bin", most / 2)}));
    std::vector<std::wstring> refused;
    for (const Problem& problem : read->report.problems)
        if (problem.failure.kind == FailureKind::DeclaredPastFreeSpace) refused.push_back(problem.entry);
    EXPECT_EQ(refused, (std::vector<std::wstring>{L"huge.bin", L"b.bin"}));
    ASSERT_EQ(read->store.kept().size(), 1u);
    EXPECT_EQ(read->store.kept().begin()->first, L"a(missing-parts).bin");
}

// Past the most files and parts put together at once, the rest are refused and reported
// (once for the parts); what came before them is kept as it came out.
TEST(YencMessages, TheMostFilesAndPartsAtOnce) {
    const Bytes data = Pseudorandom(8'000, 22);
    std::vector<std::string> messages;
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
        const std::vector<std::string> post = YencPost(data, name, 4'000);
        messages.insert(messages.end(), post.begin(), post.end());
    }
    {
        SCOPED_TRACE("files");
        const std::unique_ptr<Read> read = ReadText(Mbox(messages), {}, 0, {.files = 2});
        EXPECT_TRUE(Kept(*read, (Files{{L"a.bin", AsText(data)}, {L"b.bin", AsText(data)}})));
        EXPECT_EQ(Kinds(read->report), (std::vector<FailureKind>{FailureKind::TooManyFilesAtOnce,
                                                                 FailureKind::TooManyFilesAtOnce}));
    }
    {
        SCOPED_TRACE("parts");
        const std::unique_ptr<Read> read = ReadText(Mbox(messages), {}, 0, {.parts = 3});
        EXPECT_TRUE(Kept(*read, (Files{{L"a.bin", AsText(data)}, {L"b(missing-parts).bin", WithZeros(data, 4'000, 8'000)}})));
        EXPECT_TRUE(Has(read->report, FailureKind::TooManyPartsAtOnce));
        const std::vector<FailureKind> kinds = Kinds(read->report);
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), FailureKind::TooManyPartsAtOnce), 1);
    }
}

// An end line's size is a check as the CRCs are: one that disagrees with the header (a post
// of one part) or with its part's bytes keeps the file under a marked name, its CRCs holding.
TEST(YencMessages, AnEndLineGivingAnotherSizeMarksTheFile) {
    const Bytes data = Pseudorandom(3'000, 23);
    const auto changed = [](std::string message, const std::string& from, const std::string& to) {
        message.replace(message.find(from), from.size(), to);
        return message;
    };
    const std::string single = NewsMessage("s yEnc", YencPart(data, "s.bin", 1, 0, 0, data.size()));
    std::vector<std::string> post = YencPost(data, "m.bin", 1'000);
    post[1] = changed(post[1], "=yend size=1000", "=yend size=1001");
    for (const auto& [label, text, kept] :
         {std::tuple{"one part", Mbox({changed(single, "=yend size=3000", "=yend size=3004")}), L"s(size-error).bin"},
          std::tuple{"a part of three", Mbox(post), L"m(size-error).bin"}}) {
        SCOPED_TRACE(label);
        const std::unique_ptr<Read> read = ReadText(text);
        EXPECT_TRUE(Kept(*read, (Files{{kept, AsText(data)}})));
        EXPECT_TRUE(Has(read->report, FailureKind::PartWrongSize));
        EXPECT_TRUE(Has(read->report, FailureKind::KeptSizeError));
    }
}

// The whole file's CRC as every part that gives it gives it: two that differ cannot both
// hold, whatever the parts' own CRCs say.
TEST(YencMessages, PartsGivingDifferentFileCrcsMarkTheFile) {
    const Bytes data = Pseudorandom(3'000, 24);
    std::vector<std::string> post = YencPost(data, "c.bin", 1'000);
    const size_t at = post[1].find(" crc32=") + 7;
    post[1][at] = post[1][at] == '0' ? '1' : '0';
    const std::unique_ptr<Read> read = ReadText(Mbox(post));
    EXPECT_TRUE(Kept(*read, (Files{{L"c(crc32-error).bin", AsText(data)}})));
    EXPECT_TRUE(Has(read->report, FailureKind::FileCrcDiffers));
}

// Two posts' parts interleaved in one file come out as two files.
TEST(YencMessages, TwoPostsInterleaved) {
    const Bytes first = Pseudorandom(25'000, 6), second = Pseudorandom(33'000, 7);
    const std::vector<std::string> a = YencPost(first, "one.bin", 5'000), b = YencPost(second, "two.bin", 4'000);
    std::vector<std::string> messages;
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i < b.size()) messages.push_back(b[b.size() - 1 - i]);
        if (i < a.size()) messages.push_back(a[i]);
    }
    const std::unique_ptr<Read> read = ReadText(Mbox(messages));
    EXPECT_TRUE(read->report.Clean());
    EXPECT_TRUE(Kept(*read, (Files{{L"one.bin", AsText(first)}, {L"two.bin", AsText(second)}})));
}

// A raw capture is dot-stuffed by the server: its dots are undone once for the file. A
// newsreader's saved message is not, and a data line may start with one dot.
TEST(YencMessages, DotStuffingIsUndoneInARawCaptureOnly) {
    Bytes data = Pseudorandom(40'000, 8);
    for (size_t i = 0; i < data.size(); i += 97) data[i] = '.' - 42;  // bytes that encode as '.'
    const std::vector<std::string> messages = YencPost(data, "dots.bin", 8'000, {.lineLength = 97});
    for (const bool capture : {true, false}) {
        SCOPED_TRACE(capture ? "a raw capture" : "saved by a newsreader");
        const std::unique_ptr<Read> read = ReadText(capture ? Capture(messages) : Mbox(messages));
        EXPECT_TRUE(read->report.Clean());
        EXPECT_TRUE(Kept(*read, (Files{{L"dots.bin", AsText(data)}})));
    }
}

// Tolvane's copy of message files one after another, the last line of each without its
// line end: each file is a message of its own.
TEST(YencMessages, MessageFilesJoinedEndToEnd) {
    const Bytes data = Pseudorandom(30'000, 9);
    std::vector<std::string> messages = YencPost(data, "c.bin", 7'500);
    std::string joined;
    std::vector<InputPart> parts;
    for (std::string& message : messages) {
        message.pop_back();  // no line end after =yend
        parts.push_back({joined.size(), message.size()});
        joined += message;
    }
    const std::unique_ptr<Read> read = ReadText(joined, parts);
    EXPECT_TRUE(read->report.Clean());
    EXPECT_TRUE(Kept(*read, (Files{{L"c.bin", AsText(data)}})));
}

// Later parts are told by their data lines: full ones, or a last part of one short line or
// of none before its end line.
TEST(SplitPosts, AUuencodedPostSplitOverMessagesBySubject) {
    for (const auto& [size, xx] : std::vector<std::pair<size_t, bool>>{
             {9'000, false}, {9'000, true}, {2 * 50 * 45 + 1, false}, {2 * 50 * 45 + 1, true}}) {
        SCOPED_TRACE((xx ? "xxencoded, " : "uuencoded, ") + std::to_string(size) + " bytes");
        const Bytes data = Pseudorandom(size, 10);
        std::vector<std::string> messages = SplitUuPost(data, "photo.jpg", 50, xx);
        ASSERT_GE(messages.size(), 3u);
        std::shuffle(messages.begin(), messages.end(), std::mt19937(11));
        const std::unique_ptr<Read> read = ReadText(Mbox(messages));
        EXPECT_TRUE(read->report.Clean()) << Kinds(read->report).size();
        EXPECT_TRUE(Kept(*read, (Files{{L"photo.jpg", AsText(data)}})));
    }
}

TEST(SplitPosts, ALastPartOfNothingButItsEndLines) {
    const Bytes data = Pseudorandom(2 * 50 * 45, 19);
    std::vector<std::string> messages = SplitUuPost(data, "all.bin", 50);
    ASSERT_EQ(messages.size(), 2u);
    const std::string ending = "`\nend\n";
    ASSERT_TRUE(messages[1].ends_with(ending));
    messages[1].resize(messages[1].size() - ending.size());
    for (std::string& message : messages) message.replace(message.find("/2)"), 3, "/3)");
    messages.push_back(NewsMessage("all.bin (3/3)", ending));
    std::reverse(messages.begin(), messages.end());
    const std::unique_ptr<Read> read = ReadText(Mbox(messages));
    EXPECT_TRUE(read->report.Clean()) << Kinds(read->report).size();
    EXPECT_TRUE(Kept(*read, (Files{{L"all.bin", AsText(data)}})));
}

TEST(SplitPosts, AMissingPartIsFoundAndItsPlaceKept) {
    const Bytes data = Pseudorandom(9'000, 12);
    std::vector<std::string> messages = SplitUuPost(data, "photo.jpg", 50);  // 2250 bytes a part
    messages.erase(messages.begin() + 1);
    const std::unique_ptr<Read> read = ReadText(Mbox(messages));
    EXPECT_TRUE(Kept(*read, (Files{{L"photo(missing-parts).jpg", WithZeros(data, 2'250, 4'500)}})));
    EXPECT_TRUE(Has(read->report, FailureKind::PartNumbersMissing));
}

TEST(MimeMessages, AttachmentsOfEveryTransferEncoding) {
    const Bytes picture = Pseudorandom(5'000, 13);
    const std::string text = "Line one\nLine two =3D with an escape\n";
    const std::string mail =
        "From: someone@example.com\nSubject: files\nMIME-Version: 1.0\n"
        "Content-Type: multipart/mixed; boundary=\"outer\"\n\n"
        "This is a multi-part message in MIME format.\n"
        "--outer\nContent-Type: text/plain\n\nHello, the files are attached.\n"
        "--outer\nContent-Type: multipart/alternative; boundary=inner\n\n"
        "--inner\nContent-Type: text/plain\n\nplain\n--inner\nContent-Type: text/html\n\n<p>html</p>\n--inner--\n"
        "--outer\nContent-Type: image/jpeg; name=\"photo.jpg\"\nContent-Transfer-Encoding: base64\n"
        "Content-Disposition: attachment; filename=\"photo.jpg\"\n\n" +
        encodings::testing::Base64Text(picture, 76, "\n") +
        "--outer\nContent-Type: text/plain; name=notes.txt\nContent-Transfer-Encoding: quoted-printable\n"
        "Content-Disposition: attachment\n\n" +
        encodings::testing::QuotedPrintableText(Bytes(text.begin(), text.end()), "\n") +
        "\n--outer\nContent-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n\n" +
        encodings::testing::Base64Text(picture, 0, "\n") + "--outer--\nepilogue\n";
    const std::unique_ptr<Read> read = ReadText(mail);
    EXPECT_TRUE(read->report.Clean()) << Kinds(read->report).size();
    EXPECT_TRUE(Kept(*read, (Files{{L"photo.jpg", AsText(picture)}, {L"notes.txt", text}, {L"part-1.bin", AsText(picture)}})));
}

// Names as mail programs send them: RFC 2231 with a charset, RFC 2047 words inside quotes,
// and a name that would climb out of the target, refused.
TEST(MimeMessages, NamesAreDecodedAndJudged) {
    const std::string mail =
        "Subject: names\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n"
        "--b\nContent-Type: application/pdf\nContent-Disposition: attachment; filename*=utf-8''r%C3%A9sum%C3%A9.pdf\n\n"
        "one\n--b\nContent-Type: application/pdf; name=\"=?utf-8?B?w7xiZXIucGRm?=\"\n\ntwo\n"
        "--b\nContent-Type: application/pdf\nContent-Disposition: attachment; filename=\"..\\\\..\\\\evil.pdf\"\n\nthree\n"
        "--b--\n";
    const std::unique_ptr<Read> read = ReadText(mail);
    EXPECT_TRUE(Kept(*read, (Files{{L"r\u00e9sum\u00e9.pdf", "one"}, {L"\u00fcber.pdf", "two"}, {L"evil.pdf", "three"}})));
}

// An attached message is read as a message of its own; a multipart that never closes ends
// with its message; text that looks like a boundary but is not one is the body's.
TEST(MimeMessages, AttachedMessagesAndUnclosedMultiparts) {
    const std::string inner =
        "Subject: inner\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=in\n\n"
        "--in\nContent-Type: text/plain\n\n--not the boundary\n--in\nContent-Type: application/zip; name=a.zip\n\nzipdata\n--in--\n";
    const std::string mail =
        "Subject: forward\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=out\n\n"
        "--out\nContent-Type: message/rfc822\n\n" + inner +
        "--out\nContent-Type: application/octet-stream; name=last.bin\n\nnever closed\n";
    const std::unique_ptr<Read> read = ReadText(mail);
    EXPECT_TRUE(read->report.Clean());
    EXPECT_TRUE(Kept(*read, (Files{{L"a.zip", "zipdata"}, {L"last.bin", "never closed\n"}})));
}

// A uuencoded block in a text part, and a yEnc one, are read as in a plain message.
TEST(MimeMessages, BlocksInsideTextParts) {
    const Bytes data = Pseudorandom(3'000, 14);
    const std::string mail = "Subject: x\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=q\n\n"
                             "--q\nContent-Type: text/plain\n\nSee:\n" +
                             UuBlock(data, "uu.bin") + "--q\nContent-Type: text/plain\n\n" +
                             YencPart(data, "y.bin", 1, 0, 0, data.size()) + "--q--\n";
    const std::unique_ptr<Read> read = ReadText(mail);
    EXPECT_TRUE(read->report.Clean());
    EXPECT_TRUE(Kept(*read, (Files{{L"uu.bin", AsText(data)}, {L"y.bin", AsText(data)}})));
}

// message/partial parts in any order make a message, whose attachment is read.
TEST(MimeMessages, PartialMessagesAreJoinedAndRead) {
    const Bytes data = Pseudorandom(4'000, 15);
    const std::string whole = "Subject: big\nMIME-Version: 1.0\nContent-Type: application/octet-stream; name=big.bin\n"
                              "Content-Transfer-Encoding: base64\n\n" +
                              encodings::testing::Base64Text(data, 76, "\n");
    const size_t cut1 = whole.size() / 3, cut2 = 2 * whole.size() / 3;
    const auto part = [&](int number, size_t begin, size_t end) {
        return "Subject: big (part " + std::to_string(number) + ")\nMIME-Version: 1.0\n"
               "Content-Type: message/partial; id=\"abc@example\"; number=" + std::to_string(number) +
               (number == 3 ? "; total=3" : "") + "\n\n" + whole.substr(begin, end - begin);
    };
    const std::vector<std::string> messages = {part(3, cut2, whole.size()), part(1, 0, cut1), part(2, cut1, cut2)};
    const std::unique_ptr<Read> read = ReadText(Mbox(messages));
    EXPECT_TRUE(Kept(*read, (Files{{L"big.bin", AsText(data)}})));
}

TEST(BinHexMessages, TheDataForkIsWrittenTheResourceForkReported) {
    encodings::testing::BinHexFile file;
    file.name = "Mac file";
    file.data = Pseudorandom(2'000, 16);
    file.resource = Pseudorandom(300, 17);
    const std::unique_ptr<Read> read = ReadText(NewsMessage("mac", "Here it is:\n" + encodings::testing::BinHexText(file)));
    EXPECT_TRUE(Kept(*read, (Files{{L"Mac file", AsText(file.data)}})));
    EXPECT_EQ(Kinds(read->report), std::vector<FailureKind>{FailureKind::BinHexResourceLeftOut});
}

// Names from every encoding go through the name rule: no climbing out, no devices, no streams.
TEST(Names, EveryEncodingsNamesPassTheNameRule) {
    const Bytes data = Pseudorandom(500, 18);
    const std::string text = NewsMessage("names", UuBlock(data, "CON") + YencPart(data, "a:b.bin", 1, 0, 0, data.size()) +
                                                      YencPart(data, "../../up.bin", 1, 0, 0, data.size()));
    const std::unique_ptr<Read> read = ReadText(text);
    EXPECT_TRUE(Kept(*read, (Files{{L"up.bin", AsText(data)}})));
    EXPECT_EQ(Kinds(read->report), (std::vector<FailureKind>{FailureKind::BlockNameRefused, FailureKind::BlockNameRefused}));
}

}  // namespace
}  // namespace tolvane::archiver::message::testing
