// DOS names of host names: short names for long names and case twins, the
// calls that take them, names DOS creates, and a folder changed by others.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "machine/dos.h"
#include "support/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

// DOS name -> host name of every entry that find first/next gives for *.*.
std::map<std::string, std::string> Listing(const std::string& mask = "*.*") {
  std::map<std::string, std::string> out;
  dos::Search s;
  for (int e = dos::Find_First(mask, 0x3F, s); e == 0; e = dos::Find_Next(s))
    if (std::string(s.name) != "." && std::string(s.name) != "..") out[s.name] = dos::Found_Long_Name(s);
  return out;
}

std::string Read_Dos(const std::string& name) {
  std::uint16_t h = 0, done = 0;
  if (dos::Open(name, 0, h)) return "<not opened>";
  char buf[256];
  dos::Read(h, buf, sizeof buf, done);
  dos::Close(h);
  return std::string(buf, done);
}

void Host_File(const fs::path& dir, const std::string& name) { std::ofstream(dir / name) << name; }

TEST(DosNames, ShortNamesOfHostNames) {
  using Names = std::map<std::string, std::string>;
  struct Case {
    std::vector<std::string> host;
    Names expect;   // DOS name -> host name
  } cases[] = {
      {{"LongFileName.text"}, {{"LONGFI~1.TEX", "LongFileName.text"}}},
      {{"LongFileName.text", "LongFileNameToo.text"},
       {{"LONGFI~1.TEX", "LongFileName.text"}, {"LONGFI~2.TEX", "LongFileNameToo.text"}}},
      {{"notes.txt"}, {{"NOTES.TXT", "notes.txt"}}},
      // Case twins: the upper-case one keeps its name, the others in byte order get short ones.
      {{"readme.txt", "README.TXT", "Readme.txt"},
       {{"README.TXT", "README.TXT"}, {"README~1.TXT", "Readme.txt"}, {"README~2.TXT", "readme.txt"}}},
      {{"readme.txt", "Readme.txt"}, {{"README.TXT", "Readme.txt"}, {"README~1.TXT", "readme.txt"}}},
      // A real 8.3 name is never taken for a short one.
      {{"LONGFI~1.TEX", "LongFileName.text"}, {{"LONGFI~1.TEX", "LONGFI~1.TEX"}, {"LONGFI~2.TEX", "LongFileName.text"}}},
      {{"a+b.txt"}, {{"A_B~1.TXT", "a+b.txt"}}},
      {{".bashrc"}, {{"BASHRC~1", ".bashrc"}}},
      {{"archive.tar.gz"}, {{"ARCHIV~1.GZ", "archive.tar.gz"}}},
      {{"my file.txt"}, {{"MYFILE~1.TXT", "my file.txt"}}},
      {{"caf\xc3\xa9.txt"}, {{"CAF__~1.TXT", "caf\xc3\xa9.txt"}}},
  };
  // Tails of two digits keep one character less of the basis.
  Case many;
  for (int i = 1; i <= 11; ++i) {
    const std::string host = "LongFileName" + std::to_string(100 + i) + ".text";
    many.host.push_back(host);
    many.expect[i < 10 ? "LONGFI~" + std::to_string(i) + ".TEX" : "LONGF~" + std::to_string(i) + ".TEX"] = host;
  }
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back(many);
  for (const Case& c : all) {
    Test_Machine m;
    for (const std::string& h : c.host) Host_File(m.dir, h);
    EXPECT_EQ(Listing(), c.expect) << c.host.front();
    for (const auto& [dos_name, host_name] : c.expect) {
      EXPECT_EQ(Read_Dos(dos_name), host_name) << dos_name << " opens the file it stands for";
      dos::Search s;
      ASSERT_EQ(dos::Find_First(dos_name, 0x3F, s), 0) << dos_name;
      EXPECT_EQ(std::string(s.name), dos_name) << "found by its own name";
    }
  }
}

// Every call that takes a name takes the short one: delete, rename, CD; and
// the other short names of the folder stay as they were.
TEST(DosNames, CallsTakeShortNames) {
  Test_Machine m;
  for (const char* n : {"First Long Name.txt", "First Long Name Too.txt", "Second.document"}) Host_File(m.dir, n);
  fs::create_directory(m.dir / "Projects Folder");
  Host_File(m.dir / "Projects Folder", "inner file.text");
  const auto before = Listing();
  ASSERT_EQ(before.at("FIRSTL~1.TXT"), "First Long Name Too.txt");
  ASSERT_EQ(before.at("FIRSTL~2.TXT"), "First Long Name.txt");

  EXPECT_EQ(dos::Delete("FIRSTL~1.TXT"), 0);
  EXPECT_FALSE(fs::exists(m.dir / "First Long Name Too.txt"));
  EXPECT_EQ(Read_Dos("FIRSTL~2.TXT"), "First Long Name.txt") << "the other keeps its short name";

  EXPECT_EQ(dos::Rename("SECOND~1.DOC", "SECOND.DOC"), 0);
  EXPECT_EQ(Read_Dos("SECOND.DOC"), "Second.document");

  EXPECT_EQ(dos::Change_Directory("PROJEC~1"), 0);
  std::string cwd;
  EXPECT_EQ(dos::Get_Current_Directory(0, cwd), 0);
  EXPECT_EQ(cwd, "PROJEC~1");
  EXPECT_EQ(Read_Dos("INNERF~1.TEX"), "inner file.text");
  EXPECT_EQ(Read_Dos("C:\\PROJEC~1\\INNERF~1.TEX"), "inner file.text");
  EXPECT_EQ(Read_Dos("inner file.text"), "inner file.text") << "the host name still works";
}

// Names DOS creates are cut to 8.3 and upper case; names with characters DOS
// does not take are refused as DOS 5 refuses them (path not found).
TEST(DosNames, NamesDosCreates) {
  enum Call { Make_Dir, Create_File, Rename_To };
  struct Case {
    Call call;
    std::string typed;
    int error;
    std::string host;   // the host name made
  } cases[] = {
      {Make_Dir, "TOOLONGNAME", 0, "TOOLONGN"},
      {Create_File, "LongFileName.text", 0, "LONGFILE.TEX"},
      {Create_File, "lower.txt", 0, "LOWER.TXT"},
      {Rename_To, "NEWLONGNAME.TXT", 0, "NEWLONGN.TXT"},
      {Make_Dir, "A+B", dos::kPathNotFound, ""},
      {Create_File, "P=Q.TXT", dos::kPathNotFound, ""},
      {Create_File, "A.B.C", dos::kPathNotFound, ""},
      {Create_File, "X[1].TXT", dos::kPathNotFound, ""},
      {Create_File, "SEMI;.TXT", dos::kPathNotFound, ""},
      {Rename_To, "COMMA,.TXT", dos::kPathNotFound, ""},
      {Create_File, "A<B.TXT", dos::kPathNotFound, ""},
      {Create_File, "A B.TXT", dos::kPathNotFound, ""},
  };
  for (const Case& c : cases) {
    Test_Machine m;
    Host_File(m.dir, "OLD.TXT");
    std::uint16_t h = 0;
    int e = 0;
    switch (c.call) {
      case Make_Dir: e = dos::Make_Directory(c.typed); break;
      case Create_File:
        e = dos::Create(c.typed, 0, h);
        if (e == 0) dos::Close(h);
        break;
      case Rename_To: e = dos::Rename("OLD.TXT", c.typed); break;
    }
    EXPECT_EQ(e, c.error) << c.typed;
    std::vector<std::string> made;
    for (const auto& entry : fs::directory_iterator(m.dir))
      if (entry.path().filename() != "OLD.TXT") made.push_back(entry.path().filename().string());
    EXPECT_EQ(made, c.host.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.host}) << c.typed;
  }
  Test_Machine m;
  ASSERT_EQ(dos::Make_Directory("TOOLONGNAME"), 0);
  EXPECT_EQ(dos::Change_Directory("TOOLONGN"), 0);
  EXPECT_EQ(dos::Change_Directory("\\TOOLONGNAME"), 0) << "a long name finds what DOS cut it to";
  std::string cwd;
  dos::Get_Current_Directory(0, cwd);
  EXPECT_EQ(cwd, "TOOLONGN");
}

// Names made, renamed and removed by another program after the folder's
// names were read are seen; short names of names still there stay.
TEST(DosNames, FolderChangedByOthers) {
  Test_Machine m;
  Host_File(m.dir, "Kept Long Name.txt");
  ASSERT_EQ(Listing(), (std::map<std::string, std::string>{{"KEPTLO~1.TXT", "Kept Long Name.txt"}}));
  Host_File(m.dir, "Kept Long Earlier.txt");   // sorts first, but comes later
  Host_File(m.dir, "Added Later.text");
  EXPECT_EQ(Read_Dos("ADDEDL~1.TEX"), "Added Later.text") << "a name made by another program";
  EXPECT_EQ(Read_Dos("KEPTLO~1.TXT"), "Kept Long Name.txt") << "keeps its short name";
  EXPECT_EQ(Read_Dos("KEPTLO~2.TXT"), "Kept Long Earlier.txt") << "the next free one";
  fs::rename(m.dir / "Added Later.text", m.dir / "Renamed Later.text");
  EXPECT_EQ(Read_Dos("ADDEDL~1.TEX"), "<not opened>");
  EXPECT_EQ(Read_Dos("RENAME~1.TEX"), "Added Later.text") << "renamed by another program";
  fs::remove(m.dir / "Kept Long Name.txt");
  EXPECT_EQ(Read_Dos("KEPTLO~1.TXT"), "<not opened>");
  // An upper-case name made later takes its DOS name from a case twin.
  Host_File(m.dir, "later.txt");
  EXPECT_EQ(Read_Dos("LATER.TXT"), "later.txt");
  Host_File(m.dir, "LATER.TXT");
  EXPECT_EQ(Read_Dos("LATER~1.TXT"), "later.txt");
  EXPECT_EQ(Listing("LATER*.*"), (std::map<std::string, std::string>{{"LATER.TXT", "LATER.TXT"}, {"LATER~1.TXT", "later.txt"}}));
}

}  // namespace

namespace {

// A big folder, looked up before it has been read, answers as a small one
// does: names that differ only in case, and names that are not there.
TEST(DosNames, BigFolderLookUpsBeforeItIsRead) {
  Test_Machine m;
  for (int i = 0; i < 4000; ++i) std::ofstream(m.dir / ("FILLER" + std::to_string(i) + ".DAT"));
  for (const char* n : {"readme.txt", "Readme.txt", "Kwz.$$$", "notes.TXT"}) Host_File(m.dir, n);
  struct Case {
    const char* typed;
    const char* opens;   // whose content comes back
  } cases[] = {
      {"README.TXT", "Readme.txt"}, {"kwz.$$$", "Kwz.$$$"}, {"NOTES.txt", "notes.TXT"},
      {"GONE.TXT", "<not opened>"}, {"readme.txt", "readme.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(Read_Dos(c.typed), c.opens) << c.typed;
  dos::Search s;
  ASSERT_EQ(dos::Find_First("NOTES.TXT", 0, s), 0);
  EXPECT_EQ(std::string(s.name), "NOTES.TXT");
  ASSERT_EQ(dos::Find_First("readme.txt", 0, s), 0);
  EXPECT_EQ(std::string(s.name), "README~1.TXT") << "the twin that has a tail";
}

}  // namespace
