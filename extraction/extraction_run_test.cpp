/*
 * Runs ExtractionRun against real temporary folders, a fake archiver program whose starts are
 * logged, and a host object in place of the main window. The RunTest fixture builds the folders
 * and wires these together. A typical test fills the source folder, calls Run, and compares the
 * archiver's log with the captions, message boxes and progress the run produced. Every host event
 * carries the number of archiver runs logged by then, which ties the two records together. Fixture
 * members are built in declaration order, so the folders exist before the environment variables
 * that point to them.
 */
#include "extraction/extraction_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "common/handles.h"
#include "common/input_origin.h"
#include "common/messages.h"
#include "common/paths.h"
#include "tests/support/fake_archiver_log.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"

namespace tolvane {
namespace {

using testing::FakeArchiverLog;
using testing::FakeArchiverRun;
using testing::ScopedEnv;
using testing::TempDir;

// Mail headers stand before the begin line, so the attachment is found only by scanning past them.
constexpr char kUuText[] = "From: someone\r\nSubject: a picture\r\n\r\nbegin 644 pic.jpg\r\nM_]C_X``02D9)1@`!\r\n`\r\nend\r\n";
// Near miss: a line starts with "begin" but no mode and file name follow, so the file must be
// skipped.
constexpr char kPlainText[] = "From: someone\r\nSubject: no picture\r\n\r\nbegin the day\r\n";

// What the host's progress was told, or a caption set, or a message box shown, with the
// number of archivers started by then.
struct HostEvent {
    enum Kind { Shown, StartFailure, Cleared, Caption, Message } kind;
    size_t done = 0;
    size_t total = 0;
    // An event with the value 2 was recorded after two logged runs and before the third was
    // logged.
    size_t archiverRuns = 0;
};

// The main window as the run sees it: both selections, the option, the caption, the
// message pump, with a hook that runs when the pump is called, and the progress.
class TestHost : public RunHost, public RunProgress {
public:
    FolderSelection source;
    FolderSelection target;
    bool unique = false;
    std::vector<std::wstring> captions;  // every caption set, in order
    int pumped = 0;
    // The size of captions at each pump; 1, 2, 3 shows that a new caption was set before every
    // pump.
    std::vector<size_t> captionsWhenPumped;
    std::function<void(int)> onPump;  // called with the pump count so far
    std::vector<HostEvent> events;
    // Answers 0 unless a test connects it to a log, so a host made on its own can record events
    // too.
    std::function<size_t()> archiverRuns = [] { return size_t{0}; };

    FolderSelection SourceSelection() override { return source; }
    FolderSelection TargetSelection() override { return target; }
    bool TargetsUnique() override { return unique; }
    void SetCaption(const std::wstring& text) override {
        captions.push_back(text);
        Record(HostEvent::Caption);
    }
    void ProcessPendingMessages() override {
        // Counted before onPump is called, so the hook sees 1 for the first pump, and a run nested
        // inside it goes on from 2.
        ++pumped;
        captionsWhenPumped.push_back(captions.size());
        if (onPump) onPump(pumped);
    }
    // The host is its own progress object, so captions and progress land in one list in the order
    // they happened.
    RunProgress& Progress() override { return *this; }

    void ShowProgress(size_t done, size_t total) override { Record(HostEvent::Shown, done, total); }
    void ShowStartFailure() override { Record(HostEvent::StartFailure); }
    void ClearProgress() override { Record(HostEvent::Cleared); }
    void Record(HostEvent::Kind kind, size_t done = 0, size_t total = 0) {
        // The number of runs is asked for at the moment of the event, not when the list is
        // examined.
        events.push_back({kind, done, total, archiverRuns()});
    }
};

// A fixed time makes the names of unique subfolders predictable.
SYSTEMTIME FixedDay() {
    SYSTEMTIME t{};
    t.wYear = 2000;
    t.wMonth = 1;
    t.wDay = 1;
    t.wHour = 9;  // prefix character "F"
    return t;
}

class RunTest : public ::testing::Test {
protected:
    TempDir dir_;
    const std::wstring source_ = Made(dir_ / L"source");
    const std::wstring target_ = Made(dir_ / L"target");
    const std::wstring tmp_ = Made(dir_ / L"tmp");
    // Both variables lead to the test's own folder, so the copies made by the run can be found and
    // listed there.
    ScopedEnv tmpVar_{L"TMP", tmp_};
    ScopedEnv tempVar_{L"TEMP", tmp_};
    FakeArchiverLog log_{dir_ / L"archiver.log"};
    // Keeps a value set outside the tests from reaching the fake archiver.
    ScopedEnv exitCode_{L"TOLVANE_FAKE_ARCHIVER_EXIT", L""};
    testing::MessageRecorder messages_;
    TempCopies copies_;
    TestHost host_;
    std::wstring archiver_ = testing::SiblingProgram(L"fake_archiver.exe");
    // Read when Run is called, so a test can put in another clock first; the same holds for
    // archiver_.
    LocalClock clock_ = [] { return FixedDay(); };

    RunTest() {
        host_.source = {source_, L"source"};
        host_.target = {target_, L"target"};
        // Reads the log anew on every call, which gives each event the count at that moment.
        host_.archiverRuns = [this] { return log_.runs().size(); };
    }

    static std::wstring Made(const std::wstring& path) {
        testing::MakeDir(path);
        return path;
    }

    void Source(const std::wstring& name, std::string_view bytes) { testing::WriteBytes(JoinPath(source_, name), bytes); }

    void Run() { ExtractionRun(host_, copies_, archiver_, clock_); }

    // The input path each archiver run was given, checking the rest of its start.
    std::vector<std::wstring> Inputs(const std::vector<FakeArchiverRun>& runs) {
        std::vector<std::wstring> inputs;
        for (const FakeArchiverRun& run : runs) {
            const std::vector<std::wstring> arguments = run.Arguments();
            EXPECT_EQ(arguments.size(), 5u) << testing::Utf8(run.commandLine);
            // The failed check above does not stop the test, and the indexing below needs all five
            // arguments.
            if (arguments.size() != 5) continue;
            EXPECT_EQ(arguments[0], archiver_);
            EXPECT_EQ(std::vector<std::wstring>(arguments.begin() + 1, arguments.begin() + 4),
                      (std::vector<std::wstring>{L"-min", L"-e", L"-o"}));
            // Only the program and the input path are quoted, the switches are not, and one space
            // stands between the parts.
            EXPECT_EQ(run.commandLine, L"\"" + archiver_ + L"\" -min -e -o \"" + arguments[4] + L"\"");
            // The show value below has an effect only when this flag is set.
            EXPECT_TRUE(run.flags & STARTF_USESHOWWINDOW);
            EXPECT_EQ(run.show, SW_SHOWMINNOACTIVE);
            inputs.push_back(arguments[4]);
        }
        return inputs;
    }

    bool InTmp(const std::wstring& path) const {
        // Compares just the first tmp_.size() characters, ignoring case, which makes this a test
        // for a prefix.
        return ::CompareStringOrdinal(path.c_str(), static_cast<int>(tmp_.size()), tmp_.c_str(), -1, TRUE) ==
               CSTR_EQUAL;
    }
};

bool SamePath(const std::wstring& a, const std::wstring& b) {
    // Compares the text without regard to case and resolves nothing, so a doubled backslash would
    // count as a difference.
    return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The entries of folder in the order the file system gives them, "." and ".." left out.
std::vector<std::wstring> EntriesInFindOrder(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    // The run visits files in whatever order the file system lists them, so the expected order is
    // taken from a listing with the same pattern.
    const FindHandle find(::FindFirstFileW(JoinPath(folder, L"*.*").c_str(), &entry));
    if (!find) return names;
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (::FindNextFileW(find.get(), &entry));
    return names;
}

// The last progress event before each archiver start: what the bar showed while that
// archiver ran.
std::vector<HostEvent> ShownAtEachArchiverStart(const std::vector<HostEvent>& events, size_t runs) {
    std::vector<HostEvent> shown;
    for (size_t run = 0; run < runs; ++run) {
        // Searches from the back for the last event with this count. Run 0 thus finds the event
        // just before the first start, and run 1 the one just before the second.
        auto last = std::find_if(events.rbegin(), events.rend(),
                                 [run](const HostEvent& e) { return e.archiverRuns == run; });
        // A run without an event is left out, which callers notice by comparing sizes.
        if (last != events.rend()) shown.push_back(*last);
    }
    return shown;
}

// A whole run's progress over entries (in find order): each value of the same total,
// never going back, from 0 to the end; at each archiver start exactly the entries before
// that run's file; cleared once, at the end.
void ExpectProgressOfOneRun(const std::vector<HostEvent>& events, const std::vector<std::wstring>& entries,
                            const std::vector<std::wstring>& handedOn) {
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, HostEvent::Cleared);
    size_t lastDone = 0;
    std::vector<size_t> shownDone;
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        const HostEvent& e = events[i];
        if (e.kind == HostEvent::Cleared) {
            // Clearing must be the very last event, so an earlier one fails here.
            EXPECT_EQ(i, events.size() - 1);
        }
        if (e.kind != HostEvent::Shown) continue;
        // The total covers subfolders and skipped files too, not just the files handed on.
        EXPECT_EQ(e.total, entries.size());
        // Equal values are allowed, since the same count is shown again right before an archiver
        // starts.
        EXPECT_GE(e.done, lastDone);
        lastDone = e.done;
        shownDone.push_back(e.done);
    }
    ASSERT_FALSE(shownDone.empty());
    // The first report comes before any entry is handled, so the bar starts from an exact 0.
    EXPECT_EQ(shownDone.front(), 0u);
    EXPECT_EQ(shownDone.back(), entries.size());

    const std::vector<HostEvent> atStart = ShownAtEachArchiverStart(events, handedOn.size());
    ASSERT_EQ(atStart.size(), handedOn.size());
    for (size_t run = 0; run < handedOn.size(); ++run) {
        SCOPED_TRACE(testing::Utf8(handedOn[run]));
        // The index equals the number of entries finished before this file. With a.zip, sub, b.zip
        // in find order, b.zip must start at 2.
        const size_t position = std::find(entries.begin(), entries.end(), handedOn[run]) - entries.begin();
        // An index equal to the size would mean that the name was not found at all.
        ASSERT_LT(position, entries.size());
        // Setting the caption is also an event, so this holds only if progress is shown after it
        // and before the start.
        EXPECT_EQ(atStart[run].kind, HostEvent::Shown);
        EXPECT_EQ(atStart[run].done, position);
    }
}

TEST_F(RunTest, InvalidSelectionsAreReportedAndNothingHappens) {
    struct Case {
        const char* what;
        std::optional<FolderSelection> source;  // none: the valid source folder
        std::optional<FolderSelection> target;  // none: the valid target folder
        std::wstring message;
    } cases[] = {
        {"nothing selected as source", FolderSelection{L"", std::nullopt}, std::nullopt,
         L"Left Directory invalid: <nothing selected>"},
        {"virtual source", FolderSelection{L"", L"Control Panel"}, std::nullopt,
         L"Left Directory invalid: Control Panel"},
        {"nothing selected as target", std::nullopt, FolderSelection{L"", std::nullopt},
         L"Right Directory invalid: <nothing selected>"},
        {"virtual target", std::nullopt, FolderSelection{L"", L"Printers"}, L"Right Directory invalid: Printers"},
        {"both invalid: only the source is named", FolderSelection{L"", L"My Computer"},
         FolderSelection{L"", std::nullopt}, L"Left Directory invalid: My Computer"},
    };
    // Both files would be handed on if the run got past its checks, so the empty log below means
    // something.
    Source(L"a.zip", "PK");
    Source(L"b.nws", kUuText);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHost host;
        host.source = c.source.value_or(FolderSelection{source_, L"source"});
        host.target = c.target.value_or(FolderSelection{target_, L"target"});
        // With the option on, a run that went too far would also leave a subfolder in the target.
        host.unique = true;
        // A recorder for each case keeps the count of messages at one.
        testing::MessageRecorder messages;

        ExtractionRun(host, copies_, archiver_, clock_);

        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_EQ(messages.messages()[0].kind, MessageKind::Plain);
        EXPECT_EQ(messages.messages()[0].text, c.message);
        EXPECT_TRUE(host.captions.empty());
        EXPECT_EQ(host.pumped, 0);
        // Not even a clearing is recorded, because the progress object is made only after both
        // selections have passed.
        EXPECT_TRUE(host.events.empty());
    }
    EXPECT_TRUE(log_.runs().empty());
    EXPECT_TRUE(copies_.paths().empty());
    EXPECT_TRUE(testing::ListDir(target_).empty());
    EXPECT_TRUE(testing::ListDir(tmp_).empty());
}

// Of ten files seven are handed on: three by their zip extension in any letter case, and four
// because a begin line is found in them. A folder named like a zip file is skipped together with
// its contents.
TEST_F(RunTest, HandsOnZipFilesAndCopiesOfUuencodedFiles) {
    Source(L"a.zip", kUuText);  // zip files are never scanned nor copied
    Source(L"B.ZIP", "PK");
    Source(L"c.Zip", "");
    Source(L"news.nws", kUuText);
    // Text after the end line must not keep the attachment from being found.
    Source(L"no extension", std::string(kUuText) + "more");
    Source(L"old.zip.bak", std::string("x\r\n") + kUuText);  // last extension is not zip: scanned
    Source(L"hidden.nws", kUuText);
    Source(L"plain.txt", kPlainText);
    Source(L"zip", "PK");           // no extension: scanned, no begin line
    Source(L"other.zip.bak", "PK"); // scanned, no begin line
    ::SetFileAttributesW(JoinPath(source_, L"hidden.nws").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    testing::MakeDir(JoinPath(source_, L"sub.zip"));
    testing::WriteBytes(JoinPath(source_, L"sub.zip\\inner.zip"), "PK");
    testing::WriteBytes(JoinPath(source_, L"sub.zip\\inner.nws"), kUuText);

    Run();

    const std::vector<FakeArchiverRun> runs = log_.runs();
    const std::vector<std::wstring> inputs = Inputs(runs);
    ASSERT_EQ(inputs.size(), 7u);
    ASSERT_EQ(host_.captions.size(), inputs.size());
    std::vector<std::wstring> copied;
    for (size_t i = 0; i < inputs.size(); ++i) {
        // Each file handed on sets one caption and then starts one archiver, so the same index in
        // both lists means the same file.
        const std::wstring& name = host_.captions[i];
        SCOPED_TRACE(testing::Utf8(name));
        EXPECT_TRUE(SamePath(runs[i].workDir, target_)) << testing::Utf8(runs[i].workDir);
        if (UpperAscii(ExtensionOf(name)) == L".ZIP") {
            EXPECT_EQ(inputs[i], JoinPath(source_, name));
            EXPECT_EQ(runs[i].inputCopy, L"");
            EXPECT_EQ(runs[i].inputOriginal, L"");
        } else {
            EXPECT_TRUE(InTmp(inputs[i])) << testing::Utf8(inputs[i]);
            EXPECT_EQ(FileNameOf(inputs[i]).substr(0, 3), L"EXT");
            EXPECT_EQ(ExtensionOf(inputs[i]), L".uue");
            // The copy holds the whole file, mail headers included, not just the encoded part.
            EXPECT_EQ(testing::ReadBytes(inputs[i]), testing::ReadBytes(JoinPath(source_, name)));
            // The archiver is told, in its environment only, which file the copy is of.
            EXPECT_EQ(runs[i].inputCopy, inputs[i]);
            EXPECT_EQ(runs[i].inputOriginal, JoinPath(source_, name));
            copied.push_back(inputs[i]);
        }
    }
    std::vector<std::wstring> handed = host_.captions;
    // Sorted because the find order is up to the file system. The comparison goes by character
    // code, which puts "B.ZIP" before "a.zip".
    std::sort(handed.begin(), handed.end());
    EXPECT_EQ(handed, (std::vector<std::wstring>{L"B.ZIP", L"a.zip", L"c.Zip", L"hidden.nws", L"news.nws",
                                                 L"no extension", L"old.zip.bak"}));
    // The copies are remembered in the order in which they were handed on.
    EXPECT_EQ(copies_.paths(), copied);
    // The variable is meant for the archiver alone and must not show up in this process's
    // environment.
    EXPECT_FALSE(ScopedEnv::Get(kInputCopyVariable));
    // The caption is set before each pump, and the pump runs once per file handed on.
    EXPECT_EQ(host_.pumped, 7);
    EXPECT_EQ(host_.captionsWhenPumped, (std::vector<size_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(messages_.messages().empty());
    EXPECT_TRUE(testing::ListDir(target_).empty());

    // The run leaves its copies in place; they go only when the list is told to delete them.
    copies_.DeleteAll();
    EXPECT_TRUE(testing::ListDir(tmp_).empty());
}

TEST_F(RunTest, EmptySourceOrOnlySubfoldersDoNothing) {
    Run();
    // With no entries the total is 0 and nothing is shown, though the end of the walk may still
    // clear the bar.
    EXPECT_TRUE(std::none_of(host_.events.begin(), host_.events.end(),
                             [](const HostEvent& e) { return e.kind == HostEvent::Shown; }));
    testing::MakeDir(JoinPath(source_, L"a.zip"));
    testing::MakeDir(JoinPath(source_, L"sub"));
    testing::WriteBytes(JoinPath(source_, L"sub\\b.zip"), "PK");
    host_.events.clear();
    Run();
    // The two subfolders count as entries, so the bar goes from 0 over 1 to 2 without an archiver
    // start.
    ExpectProgressOfOneRun(host_.events, EntriesInFindOrder(source_), {});
    testing::RemoveTree(source_);  // the find cannot start: the run ends quietly
    host_.events.clear();
    Run();
    // The find is opened before the progress object is made, so a failed find leaves no event, not
    // even a clearing.
    EXPECT_TRUE(host_.events.empty());

    EXPECT_TRUE(log_.runs().empty());
    EXPECT_TRUE(host_.captions.empty());
    EXPECT_EQ(host_.pumped, 0);
    EXPECT_TRUE(messages_.messages().empty());
}

TEST_F(RunTest, UniqueSubfoldersAreNamedAfterTheInputAndPrefixedOnRepeats) {
    Source(L"photos.zip", "PK");
    host_.unique = true;
    // The fixed clock gives the prefix "F". It is put in front once more for each name already
    // taken.
    const std::wstring expected[] = {target_ + L"\\photos", target_ + L"\\Fphotos", target_ + L"\\FFphotos"};
    for (int run = 0; run < 3; ++run) Run();

    const std::vector<FakeArchiverRun> runs = log_.runs();
    ASSERT_EQ(runs.size(), 3u);
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(SamePath(runs[i].workDir, expected[i])) << testing::Utf8(runs[i].workDir);
        EXPECT_TRUE(DirExists(expected[i]));
    }
}

TEST_F(RunTest, UniqueSubfolderOfAUuencodedFileIsNamedAfterItsCopy) {
    Source(L"news.nws", kUuText);
    host_.unique = true;
    Run();

    const std::vector<FakeArchiverRun> runs = log_.runs();
    const std::vector<std::wstring> inputs = Inputs(runs);
    ASSERT_EQ(inputs.size(), 1u);
    // The archiver's input is the temporary copy, so the subfolder gets the copy's name without
    // ".uue" and not the name "news".
    const std::wstring expected = JoinPath(target_, RemoveExtension(FileNameOf(inputs[0])));
    EXPECT_TRUE(SamePath(runs[0].workDir, expected)) << testing::Utf8(runs[0].workDir);
    EXPECT_EQ(testing::ListDir(target_), std::vector<std::wstring>{FileNameOf(expected)});
}

TEST_F(RunTest, TargetAndOptionAreReadAgainForEveryFile) {
    Source(L"one.zip", "PK");
    Source(L"two.zip", "PK");
    const std::wstring other = Made(dir_ / L"other target");
    host_.onPump = [&](int pumped) {
        // The second pump belongs to the second file. It comes after the caption and before target
        // and option are read, so the change already applies to that file.
        if (pumped != 2) return;
        host_.target = {other, L"other target"};
        host_.unique = true;
    };
    Run();

    const std::vector<FakeArchiverRun> runs = log_.runs();
    ASSERT_EQ(runs.size(), 2u);
    ASSERT_EQ(host_.captions.size(), 2u);
    EXPECT_TRUE(SamePath(runs[0].workDir, target_)) << testing::Utf8(runs[0].workDir);
    // Which zip file comes second depends on the find order, so its name is taken from the
    // caption.
    const std::wstring second = JoinPath(other, RemoveExtension(host_.captions[1]));
    EXPECT_TRUE(SamePath(runs[1].workDir, second)) << testing::Utf8(runs[1].workDir);
}

TEST_F(RunTest, TargetThatBecomesInvalidDuringTheRunEndsIt) {
    Source(L"one.zip", "PK");
    Source(L"two.zip", "PK");
    Source(L"three.zip", "PK");
    struct Case {
        const char* what;
        // The pump during which the target turns invalid, counted from 1; pump n belongs to the
        // nth file.
        int atPump;
        FolderSelection target;
        bool unique;
        std::wstring message;
    } cases[] = {
        {"virtual item before the first file", 1, {L"", L"Control Panel"}, false,
         L"Right Directory invalid: Control Panel"},
        {"nothing selected before the second file", 2, {L"", std::nullopt}, true,
         L"Right Directory invalid: <nothing selected>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHost host;
        host.source = {source_, L"source"};
        host.target = {target_, L"target"};
        host.unique = c.unique;
        host.onPump = [&](int pumped) {
            if (pumped == c.atPump) host.target = c.target;
        };
        testing::MessageRecorder messages;
        // A log for each case, named after its pump number, keeps the counts of the two cases
        // apart.
        FakeArchiverLog log(dir_ / (std::wstring(L"log ") + std::to_wstring(c.atPump)));

        ExtractionRun(host, copies_, archiver_, clock_);

        // The file being handled at that pump is not started. With atPump 2 exactly one archiver
        // has run, with atPump 1 none.
        EXPECT_EQ(log.runs().size(), static_cast<size_t>(c.atPump - 1));
        EXPECT_EQ(host.pumped, c.atPump);
        ASSERT_FALSE(host.events.empty());
        // The run returns in the middle of the walk, and the progress object's destructor still
        // clears the bar.
        EXPECT_EQ(host.events.back().kind, HostEvent::Cleared);
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_EQ(messages.messages()[0].kind, MessageKind::Plain);
        EXPECT_EQ(messages.messages()[0].text, c.message);
    }
}

TEST_F(RunTest, UnreadableFileIsReportedAndSkipped) {
    Source(L"locked.nws", kUuText);
    Source(L"a.zip", "PK");
    Source(L"b.nws", kUuText);
    const std::wstring locked = JoinPath(source_, L"locked.nws");
    // A share mode of 0 makes every other attempt to open the file fail for as long as holder
    // lives.
    const FileHandle holder(
        ::CreateFileW(locked.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);

    Run();

    ASSERT_EQ(messages_.messages().size(), 1u);
    EXPECT_EQ(messages_.messages()[0].kind, MessageKind::Plain);
    // The message has to contain the full path, so the user can tell which file was left out.
    EXPECT_NE(messages_.texts()[0].find(locked), std::wstring::npos) << testing::Utf8(messages_.texts()[0]);
    std::vector<std::wstring> handed = host_.captions;
    std::sort(handed.begin(), handed.end());
    EXPECT_EQ(handed, (std::vector<std::wstring>{L"a.zip", L"b.nws"}));
    EXPECT_EQ(log_.runs().size(), 2u);
    // Only b.nws needs a copy: a.zip is handed on as it is, and the locked file is given up before
    // that step.
    EXPECT_EQ(copies_.paths().size(), 1u);
}

TEST_F(RunTest, LaunchFailureIsReportedAndTheRunGoesOn) {
    Source(L"a.zip", "PK");
    Source(L"b.zip", "PK");
    // The folder does not exist, so each start fails.
    archiver_ = dir_ / L"missing\\WINZIP32.EXE";
    Run();

    // One message for each of the two zip files shows that the first failure did not end the run.
    EXPECT_EQ(messages_.texts(), (std::vector<std::wstring>(2, L"The program " + archiver_ + L" was not executed")));
    EXPECT_EQ(host_.captions.size(), 2u);
    EXPECT_EQ(host_.pumped, 2);
}

TEST_F(RunTest, ArchiverExitCodeIsIgnored) {
    Source(L"a.zip", "PK");
    Source(L"b.zip", "PK");
    // Replaces the fixture's empty value with a code other than 0.
    ScopedEnv exit(L"TOLVANE_FAKE_ARCHIVER_EXIT", L"7");
    Run();
    EXPECT_EQ(log_.runs().size(), 2u);
    EXPECT_TRUE(messages_.messages().empty());
}

TEST_F(RunTest, CaptionKeepsTheLastFileHandedOn) {
    Source(L"a.zip", "PK");
    // If this file is listed after the last zip file, its visit must leave the caption alone.
    Source(L"skipped.txt", kPlainText);
    Source(L"b.zip", "PK");
    Run();
    const std::vector<std::wstring> inputs = Inputs(log_.runs());
    ASSERT_FALSE(inputs.empty());
    ASSERT_EQ(host_.captions.size(), 2u);
    // Zip files are passed under their own path, so the last input's file name is the last
    // caption.
    EXPECT_EQ(host_.captions.back(), FileNameOf(inputs.back()));
}

TEST_F(RunTest, NoSubfolderPossibleEndsTheRunWithAnErrorNamingTheTarget) {
    Source(L"photos.zip", "PK");
    Source(L"album.zip", "PK");
    // Both plain names are taken, so either file, whichever is found first, needs a prefix.
    testing::MakeDir(JoinPath(target_, L"photos"));
    testing::MakeDir(JoinPath(target_, L"album"));
    host_.unique = true;
    // A day whose prefix character is a backslash: every candidate is the taken folder.
    SYSTEMTIME day{};
    // The argument comes to 36548, which is 23 January 2000. That is 22 days after the day of the
    // fixed clock, and the prefix moves on by 22 characters, from "F" (70) to the backslash (92).
    ASSERT_TRUE(::VariantTimeToSystemTime(36526 + (92 - 48 - 22), &day));
    // Stops the test if the prefix rule changes, because the names would then no longer lead back
    // to the taken folders.
    ASSERT_EQ(UniquePrefixChar(day), L'\\');
    clock_ = [day] { return day; };

    try {
        Run();
        // Reached only when Run returns normally, which would otherwise let the test pass
        // unnoticed.
        ADD_FAILURE() << "no error raised";
    } catch (const AppError& error) {
        EXPECT_NE(error.message().find(L" in " + target_ + L": "), std::wstring::npos) << testing::Utf8(error.message());
    }
    // The first file had its pump before the subfolder was tried, and the error kept the second
    // from being reached.
    EXPECT_EQ(host_.pumped, 1);
    EXPECT_TRUE(log_.runs().empty());
}

TEST_F(RunTest, NoTemporaryFileEndsTheRunWithAnError) {
    Source(L"news.nws", kUuText);
    // Both variables now name a missing folder, so a temporary copy cannot be created.
    ScopedEnv tmp(L"TMP", dir_ / L"no such folder");
    ScopedEnv temp(L"TEMP", dir_ / L"no such folder");
    try {
        Run();
        ADD_FAILURE() << "no error raised";
    } catch (const AppError& error) {
        EXPECT_EQ(error.message(), L"No more room for temp files");
    }
    ASSERT_FALSE(host_.events.empty());
    // The error passes through the walk, and the progress object's destructor clears the bar on
    // the way out.
    EXPECT_EQ(host_.events.back().kind, HostEvent::Cleared);
    // The copy is attempted before the caption is set, so a failure there leaves the caption
    // untouched.
    EXPECT_TRUE(host_.captions.empty());
    EXPECT_TRUE(log_.runs().empty());
    EXPECT_TRUE(copies_.paths().empty());
}

TEST_F(RunTest, GoPressedWhileMessagesArePendingRunsAWholeNestedRun) {
    Source(L"a.zip", "PK");
    Source(L"b.zip", "PK");
    host_.onPump = [&](int pumped) {
        // Only the first pump starts another run, otherwise the runs would nest without end. The
        // nested run makes pumps 2 and 3, and the outer run's second file makes pump 4.
        if (pumped == 1) Run();
    };
    Run();
    // The nested run hands on both files while the outer one waits at its first, and the outer run
    // then hands on both again.
    EXPECT_EQ(log_.runs().size(), 4u);
    EXPECT_EQ(host_.pumped, 4);
    // The nested run clears the bar at its end; the outer run shows it again before its
    // archiver starts.
    for (const HostEvent& e : ShownAtEachArchiverStart(host_.events, 4)) {
        SCOPED_TRACE(e.archiverRuns);
        // Starts 0 and 1 belong to the nested run, 2 and 3 to the outer one. At start 2 the nested
        // run's clearing would be the last event if the outer run did not show its progress again.
        EXPECT_EQ(e.kind, HostEvent::Shown);
        EXPECT_EQ(e.total, 2u);
    }
    ASSERT_FALSE(host_.events.empty());
    EXPECT_EQ(host_.events.back().kind, HostEvent::Cleared);
}

TEST_F(RunTest, ProgressCountsEveryEntryAndIsExactAtEachArchiverStart) {
    Source(L"a.zip", "PK");
    Source(L"B.ZIP", "PK");
    Source(L"news.nws", kUuText);
    Source(L"hidden.nws", kUuText);
    Source(L"plain.nws", kPlainText);
    Source(L"other.bin", "\x01\x02");
    Source(L"readme.txt", kPlainText);
    ::SetFileAttributesW(JoinPath(source_, L"hidden.nws").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    testing::MakeDir(JoinPath(source_, L"sub"));
    testing::MakeDir(JoinPath(source_, L"folder.zip"));
    testing::WriteBytes(JoinPath(source_, L"sub\\inner.zip"), "PK");
    // Listed before the run; the source folder does not change during it, so the order can be
    // compared afterwards.
    const std::vector<std::wstring> entries = EntriesInFindOrder(source_);
    // Seven files and two subfolders; the file inside "sub" does not count.
    ASSERT_EQ(entries.size(), 9u);

    Run();

    // Two zip files and two uuencoded ones, the hidden one among them.
    ASSERT_EQ(log_.runs().size(), 4u);
    // The captions serve as the names handed on, in their order.
    ExpectProgressOfOneRun(host_.events, entries, host_.captions);
}

TEST_F(RunTest, ProgressShowsTheFailureWhileItsMessageIsUp) {
    // More entries than the bar has steps, so most failures leave the step unchanged.
    constexpr int kZips = 300;
    for (int i = 0; i < kZips; ++i) Source(std::to_wstring(i) + L".zip", "PK");
    Source(L"skipped.txt", kPlainText);
    archiver_ = dir_ / L"missing\\WINZIP32.EXE";
    // Message boxes go into the same list as the progress, which shows what came right before and
    // after each.
    SetMessageSink([this](const Message&) { host_.Record(HostEvent::Message); });

    Run();

    // The event before each message and the one after it: the error state, then back to
    // normal at once, before the next file is handled.
    const std::vector<HostEvent>& events = host_.events;
    std::vector<HostEvent::Kind> aroundMessages;
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].kind != HostEvent::Message) continue;
        // Both neighbours are read below, so a message must not be the first or the last event.
        ASSERT_TRUE(i > 0 && i + 1 < events.size());
        aroundMessages.push_back(events[i - 1].kind);
        aroundMessages.push_back(events[i + 1].kind);
    }
    std::vector<HostEvent::Kind> expected;
    // With 301 entries the first one leaves the step at 1 * 100 / 301 = 0, unchanged. The bar is
    // shown again only because the failure marked it as out of date.
    for (int i = 0; i < kZips; ++i) expected.insert(expected.end(), {HostEvent::StartFailure, HostEvent::Shown});
    EXPECT_EQ(aroundMessages, expected);
    // No archiver ever started, so there are no starts to compare positions for.
    ExpectProgressOfOneRun(events, EntriesInFindOrder(source_), {});
}

TEST_F(RunTest, ProgressOverManySkippedEntriesIsReportedInSteps) {
    constexpr int kSkipped = 600;
    for (int i = 0; i < kSkipped; ++i) Source(L"skip" + std::to_wstring(i) + L".txt", "");
    Source(L"a.zip", "PK");
    Source(L"b.zip", "PK");
    const std::vector<std::wstring> entries = EntriesInFindOrder(source_);

    Run();

    ASSERT_EQ(log_.runs().size(), 2u);
    ExpectProgressOfOneRun(host_.events, entries, host_.captions);
    const auto shown = std::count_if(host_.events.begin(), host_.events.end(),
                                     [](const HostEvent& e) { return e.kind == HostEvent::Shown; });
    // The limit is 150. With 602 entries, the first report, 100 changes of step and one report
    // before each of the two archivers come to 103, while a report for every entry would give over
    // 600.
    EXPECT_LT(shown, kSkipped / 4);
}

// Files directly in the root of the drive that holds the temporary folder, removed again
// when the object goes.
class RootFiles {
public:
    RootFiles(const std::wstring& inside, const std::vector<std::pair<std::wstring, std::string>>& files) {
        wchar_t volume[MAX_PATH];
        // Gives the root of the volume with its trailing backslash, such as "C:\", so names can be
        // appended directly below.
        if (!::GetVolumePathNameW(inside.c_str(), volume, MAX_PATH)) return;
        root_ = volume;
        for (const auto& [name, bytes] : files) {
            const std::wstring path = root_ + name;
            try {
                testing::WriteBytes(path, bytes);
            } catch (const std::exception&) {
                // Writing to a root may be forbidden. ok_ then stays false, and the files made so
                // far are still removed by the destructor.
                return;
            }
            // Noted only after the write succeeded, so the destructor does not delete a file this
            // object did not write.
            made_.push_back(path);
        }
        ok_ = true;
    }
    ~RootFiles() {
        for (const std::wstring& path : made_) ::DeleteFileW(path.c_str());
    }
    bool ok() const { return ok_; }
    const std::wstring& root() const { return root_; }

private:
    std::wstring root_;
    std::vector<std::wstring> made_;
    bool ok_ = false;
};

TEST_F(RunTest, SourceAtADrivesRootWorksWithTheDoubledBackslash) {
    // The process id keeps test programs running at the same time from using each other's files.
    const std::wstring stem = L"tolvane-root-" + std::to_wstring(::GetCurrentProcessId());
    const RootFiles files(tmp_, {{stem + L".zip", "PK"}, {stem + L".nws", kUuText}});
    if (!files.ok()) GTEST_SKIP() << "no files can be made in a drive's root here";
    // The doubled backslash checked below comes about only if the root already ends in one.
    ASSERT_EQ(files.root().back(), L'\\');
    host_.source = {files.root(), L"root"};

    Run();

    // Only this test's own files are looked at; whatever else lies in the root may be
    // handed on as well.
    const std::vector<std::wstring> inputs = Inputs(log_.runs());
    ASSERT_EQ(host_.captions.size(), inputs.size());
    std::map<std::wstring, std::wstring> inputOf;
    // Maps each caption to its input, so the test's two files can be found among any others.
    for (size_t i = 0; i < inputs.size(); ++i) inputOf[host_.captions[i]] = inputs[i];
    ASSERT_TRUE(inputOf.count(stem + L".zip"));
    ASSERT_TRUE(inputOf.count(stem + L".nws"));
    // The root's own backslash and the one added when joining both stay in the path given to the
    // archiver.
    EXPECT_EQ(inputOf[stem + L".zip"], files.root() + L"\\" + stem + L".zip");
    EXPECT_TRUE(InTmp(inputOf[stem + L".nws"]));
    // Reading the file through the doubled backslash worked, since the copy has the full contents.
    EXPECT_EQ(testing::ReadBytes(inputOf[stem + L".nws"]), kUuText);
}

}  // namespace
}  // namespace tolvane
