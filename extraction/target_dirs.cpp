#include "extraction/target_dirs.h"

#include "common/messages.h"
#include "common/paths.h"
#include "common/win_error.h"

namespace tolvane {
namespace {

// A name holds at most 255 characters, so after this many prefixes none can be made.
constexpr int kMaxCandidates = 256;

constexpr long long kMillisecondsPerDay = 24LL * 60 * 60 * 1000;

// Days from 1 January 1970 to the given civil date of the proleptic Gregorian calendar.
long long DaysFromCivil(long long year, unsigned month, unsigned day) {
    year -= month <= 2;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

// The local time as a whole number of days since 30 December 1899, rounded to nearest,
// ties to even. Done in whole milliseconds, so noon is an exact tie.
long long RoundedDayNumber(const SYSTEMTIME& t) {
    const long long day = DaysFromCivil(t.wYear, t.wMonth, t.wDay) - DaysFromCivil(1899, 12, 30);
    const long long millisecond =
        ((static_cast<long long>(t.wHour) * 60 + t.wMinute) * 60 + t.wSecond) * 1000 + t.wMilliseconds;
    const long long twice = 2 * millisecond;
    if (twice < kMillisecondsPerDay) return day;
    if (twice > kMillisecondsPerDay) return day + 1;
    return day % 2 == 0 ? day : day + 1;
}

}  // namespace

SYSTEMTIME SystemLocalTime() {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    return now;
}

wchar_t UniquePrefixChar(const SYSTEMTIME& localTime) {
    const long long remainder = ((RoundedDayNumber(localTime) % 78) + 78) % 78;
    return static_cast<wchar_t>(48 + remainder);
}

std::wstring MakeUniqueTargetDir(const std::wstring& targetDir, const std::wstring& inputPath,
                                 const LocalClock& clock) {
    std::wstring name = RemoveExtension(FileNameOf(inputPath));
    DWORD lastError = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kMaxCandidates; ++attempt) {
        const std::wstring candidate = JoinPath(targetDir, name);
        // Creating is the test: it fails for a name taken by a folder or a file alike.
        // Asking first would cost a second search of the target under Wine, which reads
        // the whole folder for a name that is not there (in case it is there in another
        // case), and the target fills up with one subfolder per input.
        if (::CreateDirectoryW(candidate.c_str(), nullptr)) return candidate;
        lastError = ::GetLastError();
        name.insert(name.begin(), UniquePrefixChar(clock()));
    }
    throw AppError(L"Cannot create a subfolder for " + FileNameOf(inputPath) + L" in " + targetDir + L": " +
                   SystemErrorText(lastError));
}

}  // namespace tolvane
