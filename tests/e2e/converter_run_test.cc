// A whole conversion after Y: the console transcript, the files it leaves,
// how it finds them, how it reads lines, and where a failure leaves things.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/converter_programs.h"
#include "tests/e2e/harness.h"

namespace converters_e2e {
namespace {

using e2e::Result;

class ConverterRun : public testing::TestWithParam<const Program*> {
 protected:
  const Program& p() const { return *GetParam(); }
  std::string Backup(const std::string& base = "MAIN") const { return base + p().backup_extension; }
  // The whole transcript of a conversion of the sample as MAIN.
  std::string SampleTranscript() const {
    return Opening(p()) + Answered(p(), "MAIN", 'Y') +
           ConversionReport(p(), "MAIN", p().sample_lines, p().sample_changed);
  }
};

INSTANTIATE_TEST_SUITE_P(Programs, ConverterRun, testing::ValuesIn(BothPrograms()), ProgramName);

// The code of a directory standing where a file should be, as the failure
// line writes it.
std::string DirectoryCode() {
  char code[8];
  std::snprintf(code, sizeof code, "%03d", e2e::Target().directory_code);
  return code;
}

TEST_P(ConverterRun, ConvertsInPlaceAndKeepsTheOldFileAsBackup) {
  Result r = RunAnswering(p(), {"main"}, {{"MAIN.DAT", p().sample}}, "y");
  EXPECT_EQ(r.out, SampleTranscript());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.files, (FileMap{{"MAIN.DAT", p().sample_converted}, {Backup(), p().sample}}));
  EXPECT_TRUE(r.TerminalRestored());
}

TEST_P(ConverterRun, EarlierBackupAndLeftOverNewFileAreReplacedWhateverTheirCase) {
  struct {
    std::string data, backup, fresh;
  } const names[] = {
      {"MAIN.DAT", Backup(), "MAIN.NEW"},
      {"main.dat", "main" + std::string(p().backup_extension == ".V2" ? ".v2" : ".v1"), "Main.New"},
      {"Main.Dat", "mAIN" + p().backup_extension, "MAIN.new"},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.data + " " + n.backup + " " + n.fresh);
    Result r = RunAnswering(p(), {"main"},
                            {{n.data, p().sample},
                             {n.backup, "earlier backup\r\n"},
                             {n.fresh, std::string(70000, 'n')}},
                            "y");
    EXPECT_EQ(r.out, SampleTranscript());
    EXPECT_EQ(r.exit_code, 0);
    // The converted file keeps the old file's exact name, the backup takes
    // the place of the earlier one, and nothing is left beside them.
    EXPECT_EQ(r.files, (FileMap{{n.data, p().sample_converted}, {n.backup, p().sample}}));
  }
}

TEST_P(ConverterRun, RunAfterOneStoppedBeforeItsLastRenameKeepsTheOldBytes) {
  // A conversion stopped between its last two steps leaves the backup name
  // as a second name of BASE.DAT, and the complete new file. Run again, it
  // must not empty BASE.DAT through the backup name.
  e2e::Sandbox box;
  box.Put({{"MAIN.DAT", p().sample}, {"MAIN.NEW", p().sample_converted}});
  ASSERT_EQ(link(box.PathOf("MAIN.DAT").c_str(), box.PathOf(Backup()).c_str()), 0);
  Result r = RunAnswering(box, p(), {"main"}, "y");
  EXPECT_EQ(r.out, SampleTranscript());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.files, (FileMap{{"MAIN.DAT", p().sample_converted}, {Backup(), p().sample}}));
}

// BASE.NEW and the backup are made anew, never written through a name that
// stands for another file: a symbolic link to BASE.DAT in their place must
// not empty it, nor a second name of another file write into that.
TEST_P(ConverterRun, LinksInThePlaceOfTheNewFileOrTheBackupAreReplacedNotWrittenThrough) {
  if (e2e::Target().wine) GTEST_SKIP() << "POSIX links; Windows' hard links are a contract test";
  struct Case {
    std::string name;  // MAIN.NEW or the backup
    bool symbolic;     // a symbolic link to MAIN.DAT, or a hard link of other.txt
  } const cases[] = {{"MAIN.NEW", true}, {"BACKUP", true}, {"MAIN.NEW", false}, {"BACKUP", false}};
  // Large enough to take several reads, so that a BASE.NEW written through
  // to MAIN.DAT would cut short what is still to be read.
  // ZDRUP3's output opens with its version ID line, once.
  std::string header = &p() == &Zdrup3()
                           ? p().sample_converted.substr(0, p().sample_converted.find("\r\n") + 2)
                           : "";
  std::string data, converted = header;
  for (int i = 0; i < 4000; ++i) {
    data += p().sample;
    converted += p().sample_converted.substr(header.size());
  }
  for (const Case& c : cases) {
    std::string name = c.name == "BACKUP" ? Backup() : c.name;
    SCOPED_TRACE(name +
                 (c.symbolic ? " a symbolic link to MAIN.DAT" : " a hard link of other.txt"));
    e2e::Sandbox box;
    box.Put({{"MAIN.DAT", data}, {"other.txt", "other bytes\r\n"}});
    if (c.symbolic) {
      ASSERT_EQ(symlink("MAIN.DAT", box.PathOf(name).c_str()), 0);
    } else {
      ASSERT_EQ(link(box.PathOf("other.txt").c_str(), box.PathOf(name).c_str()), 0);
    }
    Result r = RunAnswering(box, p(), {"main"}, "y");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(
        r.files,
        (FileMap{{"MAIN.DAT", converted}, {Backup(), data}, {"other.txt", "other bytes\r\n"}}));
    struct stat st;
    ASSERT_EQ(lstat(box.PathOf(Backup()).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
  }
}

TEST_P(ConverterRun, NewFileGetsThePermissionBitsOfTheOldOne) {
  if (e2e::Target().wine) GTEST_SKIP() << "Windows files have attributes instead; tested apart";
  for (mode_t mode : {0640, 0600, 0751, 0444}) {
    SCOPED_TRACE(mode);
    Result r = RunAnswering(p(), {"main"}, {{"main.dat", e2e::File(p().sample, mode)}}, "y");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.files, (FileMap{{"main.dat", p().sample_converted}, {Backup(), p().sample}}));
    EXPECT_EQ(r.modes["main.dat"], mode);
    EXPECT_EQ(r.modes[Backup()], mode);
  }
}

TEST_P(ConverterRun, NewFileGetsTheOwnerAndGroupOfTheOldOneWhereAllowed) {
  if (e2e::Target().wine) GTEST_SKIP() << "Windows files have no POSIX owner to keep";
  if (geteuid() != 0) GTEST_SKIP() << "only the superuser can give a file away";
  e2e::Sandbox box;
  box.Put("main.dat", p().sample);
  ASSERT_EQ(chown(box.PathOf("main.dat").c_str(), 12345, 23456), 0);
  Result r = RunAnswering(box, p(), {"main"}, "y");
  EXPECT_EQ(r.files, (FileMap{{"main.dat", p().sample_converted}, {Backup(), p().sample}}));
  struct stat st;
  ASSERT_EQ(stat(box.PathOf("main.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 12345u);
  EXPECT_EQ(st.st_gid, 23456u);
}

// Wine keeps a file's read-only attribute as its lack of write permission,
// and hidden and system in the extended attribute user.DOSATTRIB.
std::string DosAttributes(const std::string& path) {
  char value[32] = {};
  ssize_t n = getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
  return n > 0 ? std::string(value, static_cast<std::size_t>(n)) : "";
}

TEST_P(ConverterRun, NewFileGetsTheAttributesOfTheOldOneOnWindows) {
  if (!e2e::Target().wine) GTEST_SKIP() << "POSIX files have permission bits instead";
  struct {
    const char* what;
    mode_t mode;
    std::string dos;
  } const rows[] = {
      {"read-only", 0444, ""},
      {"hidden", 0644, "0x2"},
      {"system", 0644, "0x4"},
      {"hidden, system and read-only", 0444, "0x6"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    e2e::Sandbox box;
    box.Put("main.dat", e2e::File(p().sample, row.mode));
    if (!row.dos.empty()) {
      ASSERT_EQ(setxattr(box.PathOf("main.dat").c_str(), "user.DOSATTRIB", row.dos.data(),
                         row.dos.size(), 0),
                0)
          << "the file system keeps no extended attributes";
    }
    Result r = RunAnswering(box, p(), {"main"}, "y");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.files, (FileMap{{"main.dat", p().sample_converted}, {Backup(), p().sample}}));
    for (const std::string& name : {std::string("main.dat"), Backup()}) {
      EXPECT_EQ(r.modes[name] & 0222, row.mode & 0222) << name;
      EXPECT_EQ(DosAttributes(box.PathOf(name)), row.dos) << name;
    }
  }
}

TEST_P(ConverterRun, NamesAreFoundWithoutRegardToCaseInCodePage437) {
  struct {
    std::string existing;  // the data file on disk
    std::string arg;
    std::string base;                     // as the messages show it
    std::vector<std::string> bystanders;  // other files, left alone
  } const cases[] = {
      {"main.dat", "main", "MAIN", {}},
      {"Main.Dat", "MAIN", "MAIN", {}},
      {"m\x81ll.dat", "m\x81ll", "M\x9ALL", {}},
      {"m\x81ll.dat", "M\x9ALL", "M\x9ALL", {}},
      {"M\x9ALL.DAT", "m\x81ll", "M\x9ALL", {}},
      // Several case variants: the exact name first, else the first in byte order.
      {"MAIN.DAT", "main", "MAIN", {"main.dat", "Main.dat"}},
      {"MAIN.dat", "main", "MAIN", {"main.dat", "Main.dat"}},
      // The base name keeps 80 characters, the names formed from it all of theirs.
      {std::string(80, 'a') + ".dat", std::string(90, 'a'), std::string(80, 'A'), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.existing + " from " + c.arg);
    if (!c.bystanders.empty() && !e2e::Target().case_variants_coexist) continue;
    e2e::Tree files = {{c.existing, p().sample}};
    for (const std::string& other : c.bystanders) files.emplace(other, "bystander " + other);
    Result r = RunAnswering(p(), {c.arg}, files, "y");
    EXPECT_EQ(r.out, Opening(p()) + Answered(p(), c.base, 'Y') +
                         ConversionReport(p(), c.base, p().sample_lines, p().sample_changed));
    FileMap expected = FilesOf(files);
    expected[c.existing] = p().sample_converted;
    expected[c.base + p().backup_extension] = p().sample;
    EXPECT_EQ(r.files, expected);
  }
}

TEST_P(ConverterRun, DirectoryInTheBaseNameHoldsAllFilesAndTheCurrentOneIsLeftAlone) {
  for (bool absolute : {true, false}) {
    for (const char* dir_name : {"Sub", "sub", "SUB"}) {
      SCOPED_TRACE(std::string(dir_name) + (absolute ? " absolute" : " relative"));
      e2e::Sandbox box;
      const std::string dir = dir_name;
      // A data file of the same name in the current directory must not be touched.
      box.Put({{dir + "/Main.dat", p().sample},
               {dir + "/MAIN" + p().backup_extension, "earlier\r\n"},
               {"MAIN.DAT", "current directory\r\n"}});
      std::string arg = absolute ? box.dir() + "/sub/main" : "sub/main";
      std::string base;
      for (char c : arg) base += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      Result r = RunAnswering(box, p(), {arg}, "Y");
      EXPECT_EQ(r.out, Opening(p()) + Answered(p(), base, 'Y') +
                           ConversionReport(p(), base, p().sample_lines, p().sample_changed));
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.files, (FileMap{{dir + "/Main.dat", p().sample_converted},
                                  {dir + "/MAIN" + p().backup_extension, p().sample},
                                  {"MAIN.DAT", "current directory\r\n"}}));
      EXPECT_EQ(r.directories, std::set<std::string>{dir});
    }
  }
}

TEST_P(ConverterRun, NewFileThatIsADirectoryIsARuntimeFailureBeforeAnythingMoves) {
  e2e::Tree files = {{"MAIN.DAT", p().sample}, {"MAIN.NEW", e2e::Directory()}};
  Result r = RunAnswering(p(), {"main"}, files, "y");
  EXPECT_EQ(r.out, Opening(p()) + Answered(p(), "MAIN", 'Y') + "Saving original MAIN.DAT as " +
                       Backup() + "\n\nRuntime error " + DirectoryCode() +
                       " at create MAIN.NEW.\n");
  EXPECT_EQ(r.exit_code, e2e::Target().directory_code);
  EXPECT_EQ(r.files, FilesOf(files));
  EXPECT_EQ(r.directories, std::set<std::string>{"MAIN.NEW"});
  EXPECT_TRUE(r.TerminalRestored());
}

TEST_P(ConverterRun, BackupNameThatIsADirectoryIsARuntimeFailureWithTheOldFileInPlace) {
  e2e::Tree files = {{"MAIN.DAT", p().sample}, {Backup() + "/keep", "kept"}};
  Result r = RunAnswering(p(), {"main"}, files, "y");
  // The failure comes before the line of dots is ended.
  EXPECT_EQ(r.out, Opening(p()) + Answered(p(), "MAIN", 'Y') + "Saving original MAIN.DAT as " +
                       Backup() + "\n\nCoverting MAIN" + p().heading +
                       std::string(static_cast<std::size_t>(p().sample_lines), '.') +
                       "Runtime error " + DirectoryCode() + " at create " + Backup() + ".\n");
  EXPECT_EQ(r.exit_code, e2e::Target().directory_code);
  EXPECT_EQ(r.files, (FileMap{{"MAIN.DAT", p().sample},
                              {"MAIN.NEW", p().sample_converted},
                              {Backup() + "/keep", "kept"}}));
}

TEST_P(ConverterRun, FileSizeLimitIsARuntimeFailure101WithTheOldFileInPlace) {
  if (e2e::Target().wine) GTEST_SKIP() << "a file-size limit kills Wine itself";
  // Far more than the writer's buffer, so the limit is met while BASE.NEW
  // is written; the limit must fail the write, not kill the program.
  std::string data;
  while (data.size() < 300 * 1024) data += "a plain line of the data file\r\n";
  e2e::Sandbox box;
  box.Put("MAIN.DAT", data);
  e2e::Process run(box, "/bin/sh",
                   {.args = {"-c", "ulimit -f 100 && exec \"$0\" \"$@\"", p().path, "main"},
                    .terminal = e2e::Terminal::kPty});
  ASSERT_TRUE(run.WaitForOutput("(Y/N)? "));
  run.SendKeys("y");
  Result r = run.Finish();
  EXPECT_EQ(r.exit_code, 101);
  const std::string failure = "Runtime error 101 at write MAIN.NEW.\n";
  ASSERT_GE(r.out.size(), failure.size());
  EXPECT_EQ(r.out.substr(r.out.size() - failure.size()), failure);
  EXPECT_EQ(r.files.at("MAIN.DAT"), data);
  EXPECT_EQ(r.files.count(Backup()), 0u);
  EXPECT_LT(r.files.at("MAIN.NEW").size(), data.size());
  EXPECT_TRUE(r.TerminalRestored());
}

TEST_P(ConverterRun, ConsoleThatTakesNoTextIsARuntimeFailure101) {
  e2e::Tree files = {{"MAIN.DAT", p().sample}};
  for (const char* arg : {"-v", "main"}) {
    SCOPED_TRACE(arg);
    // Standard output is a device that is always full.
    Result r = e2e::Run(p().path, {.args = {arg},
                                   .files = files,
                                   .terminal = e2e::Terminal::kPty,
                                   .stdout_file = "/dev/full"});
    EXPECT_EQ(r.exit_code, 101);
    EXPECT_EQ(r.files, FilesOf(files));
    EXPECT_TRUE(r.TerminalRestored());
  }
}

// The writing end of a FIFO, opened once the program has opened its
// reading end; closed at the end of the scope.
class FifoWriter {
 public:
  explicit FifoWriter(const std::string& path) {
    for (int tries = 0; tries < 500 && fd_ < 0; ++tries) {
      fd_ = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd_ < 0) usleep(10000);
    }
    if (fd_ >= 0) fcntl(fd_, F_SETFL, 0);
  }
  ~FifoWriter() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  bool Write(const std::string& bytes) {
    return write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

 private:
  int fd_ = -1;
};

TEST_P(ConverterRun, BreakDuringTheConversionEndsTheRunAtOnceBeforeAnythingMoves) {
  if (e2e::Target().wine)
    GTEST_SKIP() << "Wine does not read a FIFO as a file; the Windows break is a unit test";
  // The data file is a FIFO, so the run waits in the middle of its input
  // until the test has typed Ctrl-C.
  e2e::Sandbox box;
  const std::string fifo = box.PathOf("MAIN.DAT");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  e2e::Process process(box, p().path, {.args = {"main"}, .terminal = e2e::Terminal::kPty});
  std::optional<FifoWriter> writer;
  std::string rest = p().sample;
  if (&p() == &Zdrup3()) {  // ZDRUP3 reads the first line before it asks
    writer.emplace(fifo);
    ASSERT_TRUE(writer->ok());
    std::size_t first_end = rest.find("\r\n") + 2;
    ASSERT_TRUE(writer->Write(rest.substr(0, first_end)));
    rest.erase(0, first_end);
  }
  ASSERT_TRUE(process.WaitForOutput("(Y/N)? "));
  process.SendKeys("y");
  if (!writer) writer.emplace(fifo);  // ZDRUP2 opens the file only after Y
  ASSERT_TRUE(writer->ok());
  ASSERT_TRUE(writer->Write(rest));
  // Once BASE.NEW is there the question is over; give the run a moment to
  // convert what it has, then break while it waits for more.
  struct stat st;
  for (int tries = 0; tries < 500 && stat(box.PathOf("MAIN.NEW").c_str(), &st) != 0; ++tries)
    usleep(10000);
  usleep(100000);
  process.SendKeys("\x03");
  Result r = process.Finish();

  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.terminal.find("^C"), std::string::npos) << "the caret line belongs to the question";
  // What reached standard output is the start of the transcript, with no
  // runtime-error text after it: everything the run had written, though
  // standard output is a pipe and the text was still held, up to the
  // heading at least, which came before the wait.
  std::string heading = Opening(p()) + Answered(p(), "MAIN", 'Y') + "Saving original MAIN.DAT as " +
                        Backup() + "\n\nCoverting MAIN" + p().heading;
  std::string transcript = heading + std::string(static_cast<std::size_t>(p().sample_lines), '.');
  EXPECT_GE(r.out.size(), heading.size());
  EXPECT_EQ(transcript.substr(0, r.out.size()), r.out);
  // The old file is still where it was; the new one is at most partial.
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(r.files.size(), 1u);
  ASSERT_EQ(r.files.count("MAIN.NEW"), 1u);
  EXPECT_EQ(p().sample_converted.substr(0, r.files["MAIN.NEW"].size()), r.files["MAIN.NEW"]);
}

TEST_P(ConverterRun, OnATerminalEachLineAndTheDotsShowWhileTheConversionWaits) {
  if (e2e::Target().wine)
    GTEST_SKIP() << "Wine does not read a FIFO as a file; its console is not the test's terminal";
  // The data file is a FIFO that stays open: the run converts what it got
  // and waits for more, while the terminal must already show its text.
  e2e::Sandbox box;
  const std::string fifo = box.PathOf("MAIN.DAT");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  e2e::Process process(
      box, p().path,
      {.args = {"main"}, .terminal = e2e::Terminal::kPty, .stdout_on_terminal = true});
  std::optional<FifoWriter> writer;
  if (&p() == &Zdrup3()) writer.emplace(fifo);  // ZDRUP3 reads the first line before it asks
  if (writer) {
    ASSERT_TRUE(writer->Write(p().sample));
  }
  ASSERT_TRUE(process.WaitForTerminal("(Y/N)? "));
  process.SendKeys("y");
  if (!writer) writer.emplace(fifo);
  ASSERT_TRUE(writer->ok());
  if (&p() != &Zdrup3()) {
    ASSERT_TRUE(writer->Write(p().sample));
  }
  std::string dots(static_cast<std::size_t>(p().sample_lines), '.');
  EXPECT_TRUE(process.WaitForTerminal("Saving original MAIN.DAT as " + Backup() +
                                      "\n\nCoverting MAIN" + p().heading + dots));
  writer.reset();  // the end of the input: the run finishes
  Result r = process.Finish();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.terminal.find(dots + "\n\n" + std::to_string(p().sample_lines) + " lines read\n"),
            std::string::npos);
}

// ---- Reading the input ------------------------------------------------------

struct InputCase {
  std::string name;
  std::string data;
  std::string converted;  // what follows the version ID line
  int lines_read;
  int lines_converted;
};

void PrintTo(const InputCase& c, std::ostream* os) {
  *os << c.name;
}

class Zdrup3Input : public testing::TestWithParam<InputCase> {};

TEST_P(Zdrup3Input, IsConvertedLineByLineIntoCrLfLines) {
  const InputCase& c = GetParam();
  Result r = RunAnswering(Zdrup3(), {"main"}, {{"MAIN.DAT", c.data}}, "y");
  EXPECT_EQ(r.out, Opening(Zdrup3()) + Answered(Zdrup3(), "MAIN", 'Y') +
                       ConversionReport(Zdrup3(), "MAIN", c.lines_read, c.lines_converted));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.files, (FileMap{{"MAIN.DAT", kVersionIdLine + c.converted}, {"MAIN.V2", c.data}}));
}

const std::string k300 = std::string(150, 'a') + "<" + std::string(149, 'b');

const InputCase kZdrup3Inputs[] = {
    InputCase{"Empty", "", "", 0, 0},
    InputCase{"OnlyCrLf", "\r\n", "\r\n", 1, 0},
    InputCase{"SingleLine", "@IFTIME 5\r\n", "@IFTIME ~>5\r\n", 1, 1},
    InputCase{"NoFinalLineEnd", "a\r\nb\r\n@IFSEC 1", "a\r\nb\r\n@IFSEC ~<1\r\n", 3, 1},
    InputCase{"LfOnly", "@IFSEC 5\nplain\nx > y\n", "@IFSEC ~<5\r\nplain\r\nx } y\r\n", 3, 2},
    InputCase{"MixedLineEnds", "a\rb\r\nc\nd\n\re\r\r\nf", "a\r\nb\r\nc\r\nd\r\n\r\ne\r\n\r\nf\r\n",
              8, 0},
    InputCase{"EmptyLines", "\r\n\n\r", "\r\n\r\n\r\n", 3, 0},
    InputCase{"CtrlZEndsTheInput", "a<\r\nb\032c>\r\nd\r\n", "a{\r\nb\r\n", 2, 1},
    InputCase{"CtrlZAfterLineEnd", "a\r\n\x1A@IFSEC 5\r\n", "a\r\n", 1, 0},
    InputCase{"CtrlZFirst", "\x1A;3\r\n", "", 0, 0},
    InputCase{"NulAndHighBytesAreOrdinary", std::string("\0<\xFF\x81\r\n", 6),
              std::string("\0{\xFF\x81\r\n", 6), 1, 1},
    InputCase{"LongLineKeeps255", k300 + "\r\nnext\r\n",
              k300.substr(0, 150) + "{" + k300.substr(151, 104) + "\r\nnext\r\n", 2, 1},
    // A line far longer than any read is skipped up to its own end.
    InputCase{"VeryLongLine", std::string(65535, 'x') + "\r\n<y\r\n",
              std::string(255, 'x') + "\r\n{y\r\n", 2, 1},
    InputCase{"FirstLineNotMarked", "x;3\r\n ;2\r\n", "x;3\r\n ;2\r\n", 2, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, Zdrup3Input, testing::ValuesIn(kZdrup3Inputs),
                         [](const testing::TestParamInfo<InputCase>& info) {
                           return info.param.name;
                         });

TEST(Zdrup3Counters, WrapAfter65535) {
  std::string data;
  for (int i = 0; i < 65537; ++i) data += "<\r\n";
  std::string converted;
  for (int i = 0; i < 65537; ++i) converted += "{\r\n";
  Result r = RunAnswering(Zdrup3(), {"main"}, {{"MAIN.DAT", data}}, "y");
  std::string expected = Opening(Zdrup3()) + Answered(Zdrup3(), "MAIN", 'Y') +
                         "Saving original MAIN.DAT as MAIN.V2\n\nCoverting MAIN.DAT to version "
                         "3.x format..." +
                         std::string(65537, '.') + "\n\n1 lines read\n1 lines converted\n\n";
  EXPECT_TRUE(r.out == expected) << "tail of the output: " << r.out.substr(r.out.size() - 60);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.files["MAIN.DAT"] == kVersionIdLine + converted);
}

TEST(Zdrup3Again, ReportsItsOwnOutputAsVersion3) {
  e2e::Sandbox box;
  box.Put("MAIN.DAT", Zdrup3().sample);
  Result first = RunAnswering(box, Zdrup3(), {"main"}, "y");
  ASSERT_EQ(first.exit_code, 0);
  Result second = box.Run(Zdrup3().path, {.args = {"main"}, .terminal = e2e::Terminal::kPty});
  EXPECT_EQ(second.out, Opening(Zdrup3()) +
                            "MAIN.DAT is a version 3.x data file.\nNo conversion is required.\n");
  EXPECT_EQ(second.files, first.files);
}

TEST(Zdrup2Input, EmptyInputAndEmptyLines) {
  struct {
    std::string data, converted;
    int lines_read, lines_converted;
  } const cases[] = {
      {"", "", 0, 0},
      {"\r\n", "\"\r\n", 1, 1},
      {"\n\n_x\n,y", "\"\r\n\"\r\n\"x|\r\n*y|\r\n", 4, 4},
      {"%a\r\n\x1A*b\r\n", "'a\r\n", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.data));
    Result r = RunAnswering(Zdrup2(), {"main"}, {{"MAIN.DAT", c.data}}, "y");
    EXPECT_EQ(r.out, Opening(Zdrup2()) + Answered(Zdrup2(), "MAIN", 'Y') +
                         ConversionReport(Zdrup2(), "MAIN", c.lines_read, c.lines_converted));
    EXPECT_EQ(r.files, (FileMap{{"MAIN.DAT", c.converted}, {"MAIN.V1", c.data}}));
  }
}

TEST(Zdrup2Again, ConvertsAsteriskLinesOnceMore) {
  e2e::Sandbox box;
  const std::string v1 = ",menu\r\n*cmd\r\n@x\r\n";
  const std::string once = "*menu|\r\n=cmd\r\n@x\r\n";
  box.Put("MAIN.DAT", v1);
  Result first = RunAnswering(box, Zdrup2(), {"main"}, "y");
  EXPECT_EQ(first.files, (FileMap{{"MAIN.DAT", once}, {"MAIN.V1", v1}}));
  Result second = RunAnswering(box, Zdrup2(), {"main"}, "y");
  EXPECT_EQ(second.out, Opening(Zdrup2()) + Answered(Zdrup2(), "MAIN", 'Y') +
                            ConversionReport(Zdrup2(), "MAIN", 3, 1));
  // The backup is now the once-converted file; the earlier one is gone.
  EXPECT_EQ(second.files, (FileMap{{"MAIN.DAT", "=menu|\r\n=cmd\r\n@x\r\n"}, {"MAIN.V1", once}}));
}

TEST(Zdrup2NotFound, IsReportedOnlyAfterY) {
  const e2e::Tree cases[] = {
      {},
      {{"MAIN.V1", "old"}, {"MAIN.NEW", "left over"}},
      {{"MAIN.DAT", e2e::Directory()}},  // a directory cannot be read as a file
  };
  for (const e2e::Tree& files : cases) {
    Result yes = RunAnswering(Zdrup2(), {"main"}, files, "y");
    EXPECT_EQ(yes.out,
              Opening(Zdrup2()) + Answered(Zdrup2(), "MAIN", 'Y') + "MAIN.DAT not found\n");
    EXPECT_EQ(yes.exit_code, 0);
    EXPECT_EQ(yes.files, FilesOf(files));

    // After N nothing is even looked for.
    Result no = RunAnswering(Zdrup2(), {"main"}, files, "n");
    EXPECT_EQ(no.out,
              Opening(Zdrup2()) + Answered(Zdrup2(), "MAIN", 'N') + Zdrup2().cancel_line + "\n");
    EXPECT_EQ(no.exit_code, 0);
    EXPECT_EQ(no.files, FilesOf(files));
  }
}

}  // namespace
}  // namespace converters_e2e
