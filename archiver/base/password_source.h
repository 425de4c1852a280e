#pragma once
// Where the zip reader gets passwords for encrypted entries. It asks for the next one to
// try on an entry and says whether it opened it, until one does or the source has no more;
// whether those come from the command line, a store or a person is not its business.

#include <optional>
#include <string>

namespace tolvane::archiver {

// Why a source gives no more passwords for this archive.
enum class PasswordStop {
    None,         // it still has some
    NoneOpens,    // every password it had was tried and none opens this entry (nobody to ask)
    SkipArchive,  // the user chose to skip the archive's encrypted entries
    Cancel,       // the user cancelled: nothing of the archive is to be extracted
};

class PasswordSource {
public:
    virtual ~PasswordSource() = default;
    // The next password to try on the entry, or nothing when there is none left: Stop()
    // then says why. After SkipArchive or Cancel every later call gives nothing too. An
    // entry's turn runs from its first call to EndEntry.
    virtual std::optional<std::wstring> Next(const std::wstring& entry) = 0;
    // Whether the password Next gave last opened its entry.
    virtual void Opened(bool opened) = 0;
    // Ends the entry's turn, whatever ended it: a password opened it, none was left, or its
    // encryption could not be read at all. The next call of Next is for another turn.
    virtual void EndEntry() = 0;
    // The password that opened an entry was wrong after all: its check value let it through
    // (a wrong password passes ZipCrypto's check byte 1 time in 256), and the data it
    // decrypted failed its method's rules, its size, its CRC or its authentication code. The
    // entry's next turn, which follows, is its last: the reader asks no more after that,
    // however it ends. A person asked is told the password given before was wrong.
    virtual void OpenedWrongly() = 0;
    virtual PasswordStop Stop() const = 0;
};

}  // namespace tolvane::archiver
