// COPY never destroys: not onto itself by any of its names (a link, a hard
// link, a second drive letter), not by a source that cannot be read, not by
// a copy that fails half way; and /A and /B as DOS applies them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "host/files.h"
#include "programs/command_folder.h"

namespace {

using namespace command_test;

// What is arranged before COPY runs, on top of the five files that each case starts with.
// Read_Only, Secret and Held change the state of OLD.TXT; the others, None apart, add a link, a
// FIFO or a large file.
enum class Before { None, Self_Link, Hard_Link, Fifo, Read_Only, Dest_Link, Big_Source, Secret, Held };

// Each case gets a fresh folder, runs one COPY line in a COMMAND process, then compares the
// printed text, the listed files and finally the names left on C:. COPY A.TXT OLD.TXT stands four
// times and differs only in its setup.
TEST(CommandCopy, NeverDestroysAndJoinsAsDosDoes) {
  struct Case {
    const char* line;
    Before setup;
    const char* printed;
    std::map<std::string, std::string> after;   // "" content: the file is not there
  } const cases[] = {
      {"COPY A.TXT SELF\\A.TXT", Before::Self_Link, "File cannot be copied onto itself\n        0 file(s) copied\n",
       {{"A.TXT", "aa\r\n"}}},
      {"COPY *.TXT SELF", Before::Self_Link,
       "A.TXT\nFile cannot be copied onto itself\nB.TXT\nFile cannot be copied onto itself\n"
       "OLD.TXT\nFile cannot be copied onto itself\n        0 file(s) copied\n",
       {{"A.TXT", "aa\r\n"}, {"B.TXT", "bb\r\n\x1a"}}},
      {"COPY A.TXT HARD.TXT", Before::Hard_Link, "File cannot be copied onto itself\n        0 file(s) copied\n",
       {{"A.TXT", "aa\r\n"}}},
      {"COPY A.TXT E:\\A.TXT", Before::None, "File cannot be copied onto itself\n        0 file(s) copied\n",
       {{"A.TXT", "aa\r\n"}}},
      {"COPY A.TXT", Before::None, "File cannot be copied onto itself\n        0 file(s) copied\n",
       {{"A.TXT", "aa\r\n"}}},
      {"COPY FIFO.TXT OLD.TXT", Before::Fifo, "Access denied - FIFO.TXT\n        0 file(s) copied\n",
       {{"OLD.TXT", "old"}}},
      {"COPY NONE.TXT OLD.TXT", Before::None, "File not found - NONE.TXT\n        0 file(s) copied\n",
       {{"OLD.TXT", "old"}}},
      {"COPY A.TXT OLD.TXT", Before::Read_Only, "Access denied\n        0 file(s) copied\n", {{"OLD.TXT", "old"}}},
      // More than the drive's free space: the old file stays whole, and nothing is left beside it.
      {"COPY D:\\BIG.BIN OLD.TXT", Before::Big_Source, "Insufficient disk space\n        0 file(s) copied\n",
       {{"OLD.TXT", "old"}}},
      // Into a new name, the same: no part of it stays under that name or any other.
      {"COPY D:\\BIG.BIN NEW.TXT", Before::Big_Source, "Insufficient disk space\n        0 file(s) copied\n",
       {{"NEW.TXT", ""}}},
      {"COPY A.TXT OLD.TXT", Before::None, "        1 file(s) copied\n", {{"OLD.TXT", "aa\r\n"}}},
      // Another program has it open and denies writing: it is not replaced under it.
      {"COPY A.TXT OLD.TXT", Before::Held, "Access denied\n        0 file(s) copied\n", {{"OLD.TXT", "old"}}},
      {"COPY A.TXT OLD.TXT", Before::Secret, "        1 file(s) copied\n", {{"OLD.TXT", "aa\r\n"}}},
      {"COPY A.TXT LINK.TXT", Before::Dest_Link, "        1 file(s) copied\n", {{"REAL.TXT", "aa\r\n"}}},
      {"COPY /B A.BIN+B.BIN C.BIN", Before::None, "A.BIN\nB.BIN\n        1 file(s) copied\n",
       {{"C.BIN", "a\x1a" "bc\x1a" "d"}}},
      {"COPY A.BIN+B.BIN C.BIN", Before::None, "A.BIN\nB.BIN\n        1 file(s) copied\n", {{"C.BIN", "ac\x1a"}}},
      {"COPY A.BIN/B+B.BIN C.BIN", Before::None, "A.BIN\nB.BIN\n        1 file(s) copied\n",
       {{"C.BIN", "a\x1a" "bc\x1a" "d"}}},
      {"COPY A.BIN/A+B.BIN C.BIN /B", Before::None, "A.BIN\nB.BIN\n        1 file(s) copied\n", {{"C.BIN", "ac"}}},
      {"COPY A.BIN C.BIN", Before::None, "        1 file(s) copied\n", {{"C.BIN", "a\x1a" "b"}}},
      {"COPY /A A.BIN C.BIN", Before::None, "        1 file(s) copied\n", {{"C.BIN", "a\x1a"}}},
      {"COPY A.TXT+B.TXT A.TXT", Before::None, "A.TXT\nB.TXT\n        1 file(s) copied\n",
       {{"A.TXT", "aa\r\nbb\r\n\x1a"}, {"B.TXT", "bb\r\n\x1a"}}},
      {"COPY A.TXT+B.TXT B.TXT", Before::None,
       "A.TXT\nB.TXT\nContent of destination lost before copy\n        1 file(s) copied\n",
       {{"A.TXT", "aa\r\n"}, {"B.TXT", "aa\r\n\x1a"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Folder f;
    f.Write("A.TXT", "aa\r\n");
    // B.TXT ends in Ctrl-Z and A.TXT does not, so the joined A.TXT+B.TXT must hold exactly one, at
    // its end.
    f.Write("B.TXT", "bb\r\n\x1a");
    // Both .BIN files have a byte after their Ctrl-Z, which shows where reading stopped. Joined as
    // text they give "ac" and one closing Ctrl-Z; with /B both are taken whole; with /A on the
    // source and /B on the destination the result is "ac" with no closing mark.
    f.Write("A.BIN", "a\x1a" "b");
    f.Write("B.BIN", "c\x1a" "d");
    f.Write("OLD.TXT", "old");
    int held = -1;   // OLD.TXT open elsewhere, sharing denying writes
    switch (c.setup) {
      case Before::None: break;
      case Before::Held: {
        host::files::Place place;
        ASSERT_EQ(host::files::Locate(f.dir.string(), {"OLD.TXT"}, place), 0);
        ASSERT_EQ(host::files::Open(place, O_RDONLY, 0, held), 0);
        // The test's own process holds the file while COMMAND runs in another, so the descriptor
        // has to stay open until Run returns.
        ASSERT_EQ(host::files::Share(held, true, false, host::files::Deny::Write), 0);
        break;
      }
      // The link points at its own folder, so SELF\A.TXT is A.TXT reached by a longer path.
      case Before::Self_Link: fs::create_directory_symlink(".", f.Path("SELF")); break;
      // A hard link has no target to resolve: comparing resolved paths would take the two names
      // for different files.
      case Before::Hard_Link: fs::create_hard_link(f.Path("A.TXT"), f.Path("HARD.TXT")); break;
      // Nothing ever writes to the FIFO, so a plain blocking open for reading would wait until
      // Run's time limit. The case expects a refusal instead.
      case Before::Fifo: ASSERT_EQ(mkfifo(f.Path("FIFO.TXT").c_str(), 0644), 0); break;
      case Before::Read_Only:
        // On the host, renaming over a file needs write permission on the folder, not on the file,
        // so this mode alone would not stop a replacement by rename.
        fs::permissions(f.Path("OLD.TXT"), fs::perms::owner_write, fs::perm_options::remove);
        break;
      case Before::Dest_Link:
        f.Write("REAL.TXT", "real");
        // The target is relative to the link's folder. The copy has to go through the link:
        // REAL.TXT gets the new bytes and LINK.TXT stays a link.
        fs::create_symlink("REAL.TXT", f.Path("LINK.TXT"));
        break;
      case Before::Secret: fs::permissions(f.Path("OLD.TXT"), fs::perms::owner_read | fs::perms::owner_write); break;
      // 3 MiB against the 2 MiB that C: reports as free. The file is on D:, so it is not among the
      // names listed from C:.
      case Before::Big_Source: f.Write("d/BIG.BIN", std::string(3 << 20, 'x')); break;
    }
    // The names allowed on C: afterwards are those there before the run plus those the case lists.
    // NEW.TXT is allowed even where it must be absent; its empty content in the table checks that.
    std::set<std::string> expected_names;
    for (const auto& e : fs::directory_iterator(f.dir)) expected_names.insert(e.path().filename().string());
    for (const auto& entry : c.after) expected_names.insert(entry.first);
    // Run places this after its own DOSDRIVES, and env keeps the later value. E: is the same
    // folder as C:, which makes E:\A.TXT a second name for A.TXT.
    const std::string drives = "DOSDRIVES=C=" + f.dir.string() + ":free=2097152,D=" + (f.root / "d").string() +
                               ",E=" + f.dir.string();
    // The single quotes keep the host shell from expanding the mask or taking the backslashes.
    f.Run("/C '" + std::string(c.line) + "'", "", drives);
    EXPECT_EQ(f.Read("OUT.TXT"), Dos(c.printed));
    for (const auto& [name, bytes] : c.after) {
      if (bytes.empty()) EXPECT_FALSE(f.Exists(name)) << name;
      else EXPECT_EQ(f.Read(name), bytes) << name;
    }
    if (held >= 0) host::files::Close(held);
    // The new content must not arrive with wider access: the mode is still 0600 after the copy.
    // The mask leaves only the nine access bits to compare.
    if (c.setup == Before::Secret) {   // what was its owner's alone stays so
      EXPECT_EQ(fs::status(f.Path("OLD.TXT")).permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write);
    }
    // The bytes of REAL.TXT were compared above; this catches a copy that put a plain file in
    // place of the link.
    if (c.setup == Before::Dest_Link) {
      EXPECT_TRUE(fs::is_symlink(f.Path("LINK.TXT")));
    }
    // Nothing written beside a destination stays behind.
    for (const auto& e : fs::directory_iterator(f.dir))
      EXPECT_TRUE(expected_names.count(e.path().filename().string())) << "left behind: " << e.path().filename();
  }
}

}  // namespace
