// Which files other processes use, as /proc tells it: a file held open and a
// file mapped (its descriptor closed) are found with the program's name;
// a file no one uses, and one only this process has open, are not.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/system.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::TempFolder;
using testing_support::writeFile;

// A child process that uses a file as told, under a name of its own, until
// it is killed at the end of the test.
class UsingProcess {
 public:
  enum class Use { Open, Mapped };
  UsingProcess(const std::string& file, Use use, const char* name) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      const int fd = ::open(file.c_str(), O_RDONLY);
      if (fd < 0) ::_exit(1);
      if (use == Use::Mapped) {
        if (::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0) == MAP_FAILED) ::_exit(1);
        ::close(fd);
      }
      ::prctl(PR_SET_NAME, name);
      const char ok = 'r';
      if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char got = 0;
    started_ = pid_ > 0 && ::read(ready[0], &got, 1) == 1;
    ::close(ready[0]);
  }
  ~UsingProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  UsingProcess(const UsingProcess&) = delete;
  UsingProcess& operator=(const UsingProcess&) = delete;
  bool started() const { return started_; }

 private:
  pid_t pid_ = -1;
  bool started_ = false;
};

TEST(FilesInUsePosix, OpenAndMappedFilesAreNamedWithTheirProgram) {
  TempFolder folder;
  const std::string held = folder / "held.bgl";
  const std::string mapped = folder / "mapped.dll";
  const std::string unused = folder / "unused.bgl";
  const std::string ours = folder / "ours.bgl";
  for (const std::string& file : {held, mapped, unused, ours}) writeFile(file, "scenery data");
  const UsingProcess holder(held, UsingProcess::Use::Open, "holder");
  const UsingProcess mapper(mapped, UsingProcess::Use::Mapped, "mapper");
  ASSERT_TRUE(holder.started());
  ASSERT_TRUE(mapper.started());
  const int own = ::open(ours.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(own, 0);

  const std::unique_ptr<platform::System> system = platform::makeSystem();
  const std::vector<platform::FileInUse> inUse =
      system->filesInUse({unused, mapped, folder / "missing.bgl", ours, held});
  ::close(own);
  ASSERT_EQ(inUse.size(), 2u);
  EXPECT_EQ(inUse[0].path, mapped);
  EXPECT_EQ(inUse[0].programs, std::vector<std::string>{"mapper"});
  EXPECT_EQ(inUse[1].path, held);
  EXPECT_EQ(inUse[1].programs, std::vector<std::string>{"holder"});
}

}  // namespace
