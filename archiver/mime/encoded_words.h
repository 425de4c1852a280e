#pragma once
// RFC 2047 encoded-words, "=?charset?B?base64?=" and "=?charset?Q?quoted?=", with RFC 2231's
// language suffix ("=?utf-8*en?Q?...?="), in unstructured fields (Subject:) and in parameter
// values, where RFC 2047 forbids them and Outlook writes them all the same, quoted file
// names included.
//
// - Blanks between two adjacent encoded-words are dropped (RFC 2047 section 6.2).
// - Adjacent words in one charset are joined as bytes before their charset is applied, so
//   a character a sender split across two words (which RFC 2047 forbids and some mailers
//   do) comes out whole, as Python's email takes it.
// - A word is found wherever "=?" starts one, also when text touches it ("Re:=?utf-8?..."),
//   as Python's email finds them, though RFC 2047 asks for blanks around a word.
// - The encoded text runs to the next '?', which must be followed by '=': RFC 2047's
//   encoded-text holds no '?'. So each byte is looked at a bounded number of times.
// - Anything that does not make a word (no closing "?=", an encoding other than B or Q, an
//   empty charset, base64 that does not decode) is kept as text, MalformedEncodedWord.
// - Q: '_' is a blank; "=" not followed by two hex digits is kept as it is.
// - Text outside words is read as unlabelled (see charset.h).

#include <string>
#include <string_view>

#include "archiver/mime/defects.h"

namespace tolvane::archiver::mime {

std::wstring DecodeEncodedWords(std::string_view text, Defects& defects);

// True when text has "=?" at all: a quick test before the decoding above.
bool MayHoldEncodedWords(std::string_view text);

}  // namespace tolvane::archiver::mime
