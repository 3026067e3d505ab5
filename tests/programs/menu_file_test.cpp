// The menu file: its 3032-byte layout, loading (last record wins, wrong
// lengths), saving beside and replacing, and the values derived from an entry.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "machine/dos.h"
#include "machine/rt_internal.h"

#include "support/machine_fixture.h"
#include "programs/shell/main_loop.h"
#include "programs/menu/menu_file.h"

namespace {

// The file exists and holds no byte.
bool Zero_Length(const Test_Machine& m, const std::string& name) {
  return m.Exists(name) && m.Read_File(name).empty();
}

std::string Record(char fill, const std::string& title1) {
  std::string r(kRecordSize, fill);
  r[2934] = char(title1.size());
  r.replace(2935, title1.size(), title1);
  return r;
}

TEST(MenuFile, SavedRecordHasTheFieldOffsetsOfTheFileFormat) {
  Test_Machine m;
  m.Write_File("KERLOM.DAT", std::string(5000, 'x'));  // longer before: replaced whole
  ASSERT_EQ(0, m.Run_Body([] {
    Clear_Table();
    Menu_Table& t = Table();
    t.menu_name[1] = "Second";
    t.drive[15] = "D";
    t.entry_password[15] = "ABCDEFGH";
    t.exit_password = "XYZ";
    t.dos_password_flag = "Y";
    t.title2 = "Bottom";
    Loop().menu_file = "KERLOM.DAT";
    Save_Menu();
  }));
  const std::string f = m.Read_File("KERLOM.DAT");
  ASSERT_EQ(std::size_t(kRecordSize), f.size());
  EXPECT_EQ(std::string("\x06Second"), f.substr(41, 7));
  EXPECT_EQ(std::string("\x01" "D"), f.substr(1312 + 15 * 2, 2));
  EXPECT_EQ(std::string("\x08" "ABCDEFGH"), f.substr(2903, 9));  // entry 16's password ends at 2911
  EXPECT_EQ(std::string("\x03XYZ"), f.substr(2912, 4));
  EXPECT_EQ(std::string("\x01Y"), f.substr(2932, 2));
  EXPECT_EQ(std::string("\x06" "Bottom"), f.substr(2983, 7));
  // It holds passwords: nobody but its owner may read it.
  auto perms = std::filesystem::status(m.Path("KERLOM.DAT")).permissions();
  EXPECT_EQ(std::filesystem::perms::none,
            perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all));
}

TEST(MenuFile, LoadTakesTheLastRecordEvenReadOnlyAndAZeroLengthFileChangesNothing) {
  Test_Machine m;
  m.Write_File("TWO.DAT", Record('\0', "first") + Record('\0', "second"));
  m.Write_File("EMPTY.DAT", "");
  // Loading only reads: a read-only menu file can still be shown.
  std::filesystem::permissions(m.Path("TWO.DAT"), std::filesystem::perms::owner_read);
  std::string after_two, after_empty;
  ASSERT_EQ(0, m.Run_Body([&] {
    Load_Menu("TWO.DAT");
    after_two = Table().title1.Text();
    Load_Menu("EMPTY.DAT");
    after_empty = Table().title1.Text();
  }));
  EXPECT_EQ("second", after_two);
  EXPECT_EQ("second", after_empty);
}

TEST(MenuFile, EmptyNameLoadsKerlomAndStoredLengthsAboveTheMaximumAreCut) {
  Test_Machine m;
  m.Write_File("KERLOM.DAT", std::string(kRecordSize, '\xff'));
  std::size_t name_length = 0, title_length = 0;
  ASSERT_EQ(0, m.Run_Body([&] {
    Load_Menu("");
    name_length = Table().menu_name[0].View().size();
    title_length = Table().title2.View().size();
  }));
  EXPECT_EQ(40u, name_length);
  EXPECT_EQ(48u, title_length);
}

// Every file error ends the program with the run-time error report and the
// error number as exit code, and leaves the files as they were.
TEST(MenuFile, FileErrorsEndTheProgramWithTheReport) {
  struct Case {
    const char* what;
    std::string bytes;   // KERLOM.DAT before, or "" for none
    bool read_only;
    bool save;           // Save_Menu, else Load_Menu
    int code;
  };
  const std::string old = Record('\0', "old");
  const Case cases[] = {
      {"missing file", "", false, false, 2},
      {"length no multiple of 3032", old + "0123456789", false, false, 100},
      {"read-only file at save", old, true, true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Test_Machine m;
    if (!c.bytes.empty()) m.Write_File("KERLOM.DAT", c.bytes);
    if (c.read_only)
      std::filesystem::permissions(m.Path("KERLOM.DAT"), std::filesystem::perms::owner_read);
    const bool save = c.save;
    m.Run_Body_Ending(c.code, [save] {
      Clear_Table();
      Table().title1 = "new";
      Loop().menu_file = "KERLOM.DAT";
      if (save) Save_Menu(); else Load_Menu("KERLOM.DAT");
    });
    EXPECT_EQ(0u, rt::Error_Report().find("Runtime error " + std::to_string(c.code) + " at "));
    EXPECT_EQ(c.bytes, m.Read_File("KERLOM.DAT"));
  }
}

TEST(MenuFile, ADirectoryOfTheMenuFileNameIsNotReplaced) {
  // The menu file's name is taken by a directory: the new record cannot be
  // put in its place, so nothing is lost and the program ends with the report.
  Test_Machine m;
  std::filesystem::create_directory(m.Path("WORK.DAT"));
  m.Write_File("WORK.DAT/KEEP", "kept");
  m.Run_Body_Ending(5, [] {
    Clear_Table();
    Loop().menu_file = "WORK.DAT";
    Save_Menu();
  });
  EXPECT_EQ(0u, rt::Error_Report().find("Runtime error 5 at "));
  EXPECT_EQ("kept", m.Read_File("WORK.DAT/KEEP"));
}

// Two instances over one menu file: this one loads it, another saves its own
// change meanwhile, then this one saves. Each part of the menu (an entry, the
// titles, a password with its flag) that this one changed is its own; every
// other part comes from the file as the other left it.
TEST(MenuFile, ASaveAfterAnotherInstancesSaveKeepsBothChanges) {
  using Edit = void (*)(Menu_Table&);
  struct Case {
    const char* what;
    Edit theirs, ours;
    Edit expected;  // on the record as first written
  };
  const Case cases[] = {
      {"different entries",
       [](Menu_Table& t) { t.menu_name[1] = "Theirs"; },
       [](Menu_Table& t) { t.command1[0] = "OURS.EXE"; },
       [](Menu_Table& t) { t.menu_name[1] = "Theirs"; t.command1[0] = "OURS.EXE"; }},
      {"their deleted entry, our titles",
       [](Menu_Table& t) { t.menu_name[2] = ""; t.command1[2] = ""; },
       [](Menu_Table& t) { t.title1 = "Our title"; },
       [](Menu_Table& t) { t.menu_name[2] = ""; t.command1[2] = ""; t.title1 = "Our title"; }},
      {"their titles and DOS password, our exit password",
       [](Menu_Table& t) { t.title2 = "Their title"; t.dos_password = "DOSPW"; t.dos_password_flag = "Y"; },
       [](Menu_Table& t) { t.exit_password = "EXITPW"; t.exit_password_flag = "Y"; },
       [](Menu_Table& t) {
         t.title2 = "Their title"; t.dos_password = "DOSPW"; t.dos_password_flag = "Y";
         t.exit_password = "EXITPW"; t.exit_password_flag = "Y";
       }},
      {"one entry both changed: ours whole",
       [](Menu_Table& t) { t.menu_name[0] = "Theirs"; t.parameters[0] = "-t"; },
       [](Menu_Table& t) { t.command1[0] = "OURS.EXE"; },
       [](Menu_Table& t) { t.command1[0] = "OURS.EXE"; }},
      {"nothing of ours: theirs stays",
       [](Menu_Table& t) { t.mode[3] = "B"; },
       [](Menu_Table&) {},
       [](Menu_Table& t) { t.mode[3] = "B"; }},
  };
  const auto bytes = [](const Menu_Table& t) { return std::string(reinterpret_cast<const char*>(&t), kRecordSize); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Test_Machine m;
    std::string first, expected, in_table;
    m.Run_Body([&] {
      Clear_Table();
      Menu_Table& t = Table();
      for (int i = 0; i < 4; ++i) {
        t.menu_name[i] = "Entry " + std::to_string(i + 1);
        t.command1[i] = "PROG" + std::to_string(i + 1) + ".EXE";
        t.mode[i] = "R";
      }
      t.title1 = "Title";
      first = bytes(t);
      Menu_Table want = t;
      c.expected(want);
      expected = bytes(want);
      m.Write_File("KERLOM.DAT", first);
      Loop().menu_file = "KERLOM.DAT";
      Load_Menu("KERLOM.DAT");
      // The other instance's save.
      Menu_Table other = t;
      c.theirs(other);
      m.Write_File("KERLOM.DAT", bytes(other));
      c.ours(Table());
      Save_Menu();
      in_table = bytes(Table());
    });
    EXPECT_EQ(expected, m.Read_File("KERLOM.DAT"));
    EXPECT_EQ(expected, in_table) << "the table shows what was saved";
  }
}

TEST(MenuFile, AfterAMergedSaveTheOtherInstancesNextChangeIsKeptToo) {
  // The file as a merged save wrote it is where the next save starts from:
  // the other instance's second change to the entry it edited is not taken
  // back by ours.
  Test_Machine m;
  const auto other_saves = [&m](const char* second_name) {
    Menu_Table other;
    const std::string f = m.Read_File("KERLOM.DAT");
    std::memcpy(static_cast<void*>(&other), f.data(), kRecordSize);
    other.menu_name[1] = second_name;
    m.Write_File("KERLOM.DAT", std::string(reinterpret_cast<const char*>(&other), kRecordSize));
  };
  m.Run_Body([&] {
    Clear_Table();
    Table().menu_name[0] = "One";
    Table().menu_name[1] = "Two";
    Loop().menu_file = "KERLOM.DAT";
    Save_Menu();
    other_saves("Their two");
    Table().menu_name[0] = "Our one";
    Save_Menu();
    other_saves("Their 2nd");
    Table().title1 = "Our title";
    Save_Menu();
  });
  const std::string f = m.Read_File("KERLOM.DAT");
  ASSERT_EQ(std::size_t(kRecordSize), f.size());
  EXPECT_EQ(std::string("\x07Our one"), f.substr(0, 8));
  EXPECT_EQ(std::string("\x09Their 2nd"), f.substr(41, 10));
  EXPECT_EQ(std::string("\x09Our title"), f.substr(2934, 10));
}

// The second TOLVANE of the interleaved saves below, a process of its own
// (this test program started again with OTHER_SAVE_IN naming the folder):
// it reads the menu there, renames entry 2 and saves.
TEST(MenuFile, SecondInstanceOfTheInterleavedSaves) {
  const char* folder = std::getenv("OTHER_SAVE_IN");
  if (!folder) GTEST_SKIP() << "started by ASaveComingBetweenTheCheckAndTheRenameWaitsForIt";
  Test_Machine m({}, false);
  m.config.drives[2].root = folder;
  m.Boot();
  m.Run_Body([] {
    Loop().menu_file = "KERLOM.DAT";
    Load_Menu("KERLOM.DAT");
    Table().menu_name[1] = "Theirs";
    Save_Menu();
  });
}

// Two saves at once: the other instance starts its save while this one is
// between its look at the file and the rename, and this one's rename waits
// a while for it. The other's save must wait for the rename and merge into
// it: the file keeps both edits.
pid_t other_save = -1;
std::string other_folder;

void Start_The_Other_Save_And_Give_It_Time() {
  const std::string filter = "--gtest_filter=MenuFile.SecondInstanceOfTheInterleavedSaves";
  const std::string env = "OTHER_SAVE_IN=" + other_folder;
  char* argv[] = {const_cast<char*>("menu_file_test"), const_cast<char*>(filter.c_str()), nullptr};
  char* envp[] = {const_cast<char*>(env.c_str()), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&quiet, 1, 2);
  const int spawned = posix_spawn(&other_save, "/proc/self/exe", &quiet, nullptr, argv, envp);
  posix_spawn_file_actions_destroy(&quiet);
  ASSERT_EQ(spawned, 0);
  // Long enough for it to save whole when nothing holds it back.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  int status = 0;
  pid_t ended = 0;
  while (std::chrono::steady_clock::now() < until && (ended = waitpid(other_save, &status, WNOHANG)) == 0)
    usleep(10000);
  if (ended == other_save) {   // it was not held back
    other_save = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

TEST(MenuFile, ASaveComingBetweenTheCheckAndTheRenameWaitsForIt) {
  Test_Machine m;
  other_folder = m.dir.string();
  other_save = -1;
  m.Run_Body([&] {
    Clear_Table();
    Table().menu_name[0] = "One";
    Table().menu_name[1] = "Two";
    Loop().menu_file = "KERLOM.DAT";
    Save_Menu();
    Table().menu_name[0] = "Ours";
    rt::internal::Set_Before_Replace(Start_The_Other_Save_And_Give_It_Time);
    Save_Menu();
    rt::internal::Set_Before_Replace(nullptr);
  });
  int status = 0;
  if (other_save > 0) {
    ASSERT_EQ(waitpid(other_save, &status, 0), other_save);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other save failed";
  }
  const std::string f = m.Read_File("KERLOM.DAT");
  ASSERT_EQ(std::size_t(kRecordSize), f.size());
  EXPECT_EQ(std::string("\x04Ours"), f.substr(0, 5));
  EXPECT_EQ(std::string("\x06Theirs"), f.substr(41, 7));
}

TEST(MenuFile, ASaveThroughASymlinkInsideTheDriveWritesItsTarget) {
  Test_Machine m;
  std::filesystem::create_directory(m.Path("MENUS"));
  m.Write_File("MENUS/REAL.DAT", Record('\0', "old"));
  std::filesystem::create_symlink("MENUS/REAL.DAT", m.Path("KERLOM.DAT"));
  m.Run_Body([] {
    Loop().menu_file = "KERLOM.DAT";
    Load_Menu("KERLOM.DAT");
    Table().title1 = "new";
    Save_Menu();
  });
  EXPECT_TRUE(std::filesystem::is_symlink(m.Path("KERLOM.DAT")));
  EXPECT_EQ(Record('\0', "new"), m.Read_File("MENUS/REAL.DAT"));
  for (const auto& e : std::filesystem::directory_iterator(m.Path("MENUS")))
    EXPECT_EQ("REAL.DAT", e.path().filename()) << "nothing left beside it";
}

TEST(MenuFile, CreateEmptyTruncatesAndEnsureKeepsAnExistingFile) {
  Test_Machine m;
  m.Write_File("A.DAT", "something");
  m.Write_File("B.DAT", "something");
  ASSERT_EQ(0, m.Run_Body([] {
    Create_Empty("A.DAT");
    Ensure_Menu_File("B.DAT");
    Ensure_Menu_File("C.DAT");
  }));
  EXPECT_TRUE(Zero_Length(m, "A.DAT"));
  EXPECT_EQ("something", m.Read_File("B.DAT"));
  EXPECT_TRUE(Zero_Length(m, "C.DAT"));
}

TEST(MenuFile, ProgramPathSubMenuTestAndSubMenuFileName) {
  struct Case {
    const char *drive, *path, *command1, *parameters;
    const char *program_path;
    bool sub_menu;
    const char* sub_menu_file;
  };
  const Case cases[] = {
      {"A", "\\", "GO.EXE", "", "A:\\GO.EXE", false, ".DAT"},
      {"A", "UTIL\\DISK", "GO.EXE", "/X", "A:\\UTIL\\DISK\\GO.EXE", false, "/X.DAT"},
      {"C", "", "WS.EXE", "", "C:\\\\WS.EXE", false, ".DAT"},
      {"C", "MENU", "TOLVANE.EXE", "WORK", "C:\\MENU\\TOLVANE.EXE", true, "WORK.DAT"},
      {"C", "\\", "TOLVANE", "GAMES", "C:\\TOLVANE", true, "GAMES.DAT"},
      {"C", "\\", "TOLVANE.BAT", "ABCDEFGHIJ", "C:\\TOLVANE.BAT", true, "ABCDEFGHIJ.DA"},
      {"C", "\\", "TOLVANEX.EXE", "WORK", "C:\\TOLVANEX.EXE", false, "WORK.DAT"},
      {"C", "\\", "tolvane.exe", "WORK", "C:\\tolvane.exe", false, "WORK.DAT"},
      {"C", "TOLVANE", "MENU.EXE", "", "C:\\TOLVANE\\MENU.EXE", false, ".DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program_path);
    Test_Machine m;
    Launch_Strings s;
    std::string file;
    ASSERT_EQ(0, m.Run_Body([&] {
      Clear_Table();
      Menu_Table& t = Table();
      t.drive[6] = c.drive;
      t.path[6] = c.path;
      t.command1[6] = c.command1;
      t.command2[6] = "CMD2";
      t.command3[6] = "CMD3";
      t.parameters[6] = c.parameters;
      Program_Path(7, s);
      file = Sub_Menu_File_Name(7);
    }));
    EXPECT_EQ(c.program_path, s.program_path.Text());
    EXPECT_EQ("CMD2", s.command2.Text());
    EXPECT_EQ("CMD3", s.command3.Text());
    EXPECT_EQ(c.parameters, s.parameters.Text());
    EXPECT_EQ(c.sub_menu, Is_Sub_Menu(s.program_path.View()));
    EXPECT_EQ(c.sub_menu_file, file);
  }
}

// Sizes as DOS keeps them: a menu file just under 4 GiB (sparse) loads its
// last record; one past 4 GiB ends the program with one line saying why.
TEST(MenuFile, FilesUpTo4GiBLoadTheirLastRecord) {
  constexpr std::uint64_t kRecords = 0xFFFFFFFFull / kRecordSize;
  struct Case {
    std::uint64_t size;
    int exit_code;
  } cases[] = {
      {kRecords * kRecordSize, 0},
      {(kRecords + 2) * kRecordSize, dos::kSeekError},
  };
  for (const Case& c : cases) {
    Test_Machine m;
    {
      std::ofstream f(m.Path("BIG.DAT"), std::ios::binary);
      const std::string last = Record('\0', "the last one");
      f.seekp(std::streamoff(c.size - kRecordSize));
      f.write(last.data(), std::streamsize(last.size()));
    }
    ASSERT_EQ(std::filesystem::file_size(m.Path("BIG.DAT")), c.size);
    const auto load = [] {
      Clear_Table();
      Load_Menu("BIG.DAT");
      EXPECT_EQ(std::string(Table().title1.View()), "the last one");
    };
    if (c.exit_code == 0) {
      EXPECT_EQ(m.Run_Body(load), 0) << rt::Error_Report();
    } else {
      m.Run_Body_Ending(c.exit_code, load);
      EXPECT_EQ(rt::Error_Report(), "BIG.DAT is larger than the 4 GiB that DOS can read.");
    }
  }
}

}  // namespace
