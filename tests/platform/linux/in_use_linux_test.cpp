// Which files other processes use, as /proc tells it: a file held open and a
// file mapped (its descriptor closed) are found with the program's name;
// a file no one uses, and one only this process has open, are not. A file
// system that stops answering, anywhere on the machine, never holds the
// look, the run after it or a SIGTERM.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "core/in_use.h"
#include "core/removal.h"
#include "core/uninstall_log.h"
#include "platform/system.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::exists;
using testing_support::readFile;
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
  const platform::InUseLook look =
      system->filesInUse({unused, mapped, folder / "missing.bgl", ours, held});
  EXPECT_FALSE(look.incomplete);
  const std::vector<platform::FileInUse>& inUse = look.files;
  ::close(own);
  ASSERT_EQ(inUse.size(), 2u);
  EXPECT_EQ(inUse[0].path, mapped);
  EXPECT_EQ(inUse[0].programs, std::vector<std::string>{"mapper"});
  EXPECT_EQ(inUse[1].path, held);
  EXPECT_EQ(inUse[1].programs, std::vector<std::string>{"holder"});
}

// Children killed that could not end yet: a process waiting on a file
// system that stopped answering ends only once that file system's daemon
// has, which the fixture ends after the test's own objects.
std::vector<pid_t> unreaped;

// A child process running `work`, whose words reach the test through a pipe.
// The child is killed and reaped when the object goes, unless it has ended.
class Child {
 public:
  explicit Child(const std::function<void(int out)>& work) {
    int channel[2];
    if (::pipe(channel) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(channel[0]);
      work(channel[1]);
      ::_exit(0);
    }
    ::close(channel[1]);
    out_ = channel[0];
  }
  ~Child() {
    if (out_ >= 0) ::close(out_);
    if (pid_ <= 0 || ended_) return;
    ::kill(pid_, SIGKILL);
    if (!waitEnd(std::chrono::seconds(2))) unreaped.push_back(pid_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // What the child writes, up to its end or the time limit; with `first`,
  // only up to its first word.
  std::string readAll(std::chrono::milliseconds limit, bool first = false) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return text;
      pollfd wait{out_, POLLIN, 0};
      if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) return text;
      char buffer[512];
      const ssize_t got = ::read(out_, buffer, sizeof buffer);
      if (got <= 0) {
        finishedWriting_ = true;
        return text;
      }
      text.append(buffer, static_cast<std::size_t>(got));
      if (first) return text;
    }
  }
  // Whether the child closed its end (it ended) within the last readAll.
  bool finishedWriting() const { return finishedWriting_; }
  // The child's status once it has ended within the time limit.
  std::optional<int> waitEnd(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool finishedWriting_ = false;
  bool ended_ = false;
};

void say(int out, const std::string& text) {
  if (::write(out, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(3);
}

// A FUSE file system of the tests' own (tests/support/stuck_fs.c) mounted in
// the test's folder, with a process holding its one file open and another
// one having it mapped. hang() makes it hold every request from then on, as
// a hung network share does; held() counts the requests it holds.
class StuckFileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string program =
        std::filesystem::path(testing_support::runRecorderPath()).parent_path() / "stuck_fs";
    if (!exists(program)) GTEST_SKIP() << "no stuck_fs: the build found no libfuse3-dev";
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      GTEST_SKIP() << "FUSE cannot be mounted here: /dev/fuse cannot be opened";
    }
    ::mkdir(mountPoint.c_str(), 0755);
    daemon_ = ::fork();
    if (daemon_ == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execl(program.c_str(), "stuck_fs", mountPoint.c_str(), trigger.c_str(), count.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(daemon_, 0);
    for (int tries = 0; tries < 500 && !mounted(); ++tries) {
      if (::waitpid(daemon_, nullptr, WNOHANG) == daemon_) {
        daemon_ = -1;
        GTEST_SKIP() << "FUSE cannot be mounted here: stuck_fs could not mount " << mountPoint;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(mounted()) << "stuck_fs did not mount " << mountPoint;
    mountMade_ = true;
    holder_.emplace(stuckFile, UsingProcess::Use::Open, "stuckholder");
    mapper_.emplace(stuckFile, UsingProcess::Use::Mapped, "stuckmapper");
    ASSERT_TRUE(holder_->started());
    ASSERT_TRUE(mapper_->started());
  }

  // The daemon goes first: its end aborts the mount's connection, which
  // ends every request it held, and so every process waiting on one.
  void TearDown() override {
    if (daemon_ > 0) {
      ::kill(daemon_, SIGKILL);
      ::waitpid(daemon_, nullptr, 0);
    }
    for (const pid_t child : unreaped) ::waitpid(child, nullptr, 0);
    unreaped.clear();
    if (mountMade_ && ::umount2(mountPoint.c_str(), MNT_DETACH) != 0) {
      const std::string command = "fusermount3 -u -z '" + mountPoint + "' 2>/dev/null";
      if (std::system(command.c_str()) != 0) ADD_FAILURE() << "could not unmount " << mountPoint;
    }
    poker_.reset();
    holder_.reset();
    mapper_.reset();
  }

  bool mounted() const {
    struct statfs about {};
    constexpr long kFuseMagic = 0x65735546;
    return ::statfs(mountPoint.c_str(), &about) == 0 && about.f_type == kFuseMagic;
  }

  // Makes the file system stop answering, and proves it: a stat() of its
  // file from another process is held.
  void hang() {
    writeFile(trigger, "");
    poker_.emplace([this](int) {
      struct stat st {};
      ::stat(stuckFile.c_str(), &st);
    });
    for (int tries = 0; tries < 500 && held() == 0; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(held(), 1) << "the file system does not hold requests";
  }

  int held() const {
    const std::string lines = exists(count) ? readFile(count) : std::string();
    return static_cast<int>(std::count(lines.begin(), lines.end(), '\n'));
  }

  TempFolder folder;
  const std::string mountPoint = folder / "mnt";
  const std::string stuckFile = mountPoint + "/stuck.bin";
  const std::string trigger = folder / "trigger";
  const std::string count = folder / "held";
  const std::chrono::milliseconds limit = platform::kInUseLookBound + std::chrono::seconds(10);

 private:
  pid_t daemon_ = -1;
  bool mountMade_ = false;
  std::optional<UsingProcess> holder_;
  std::optional<UsingProcess> mapper_;
  std::optional<Child> poker_;
};

// The look is made in a child process, so that a look that waits on the
// file system fails the test instead of holding it: it ends well within
// its bound, complete, finds the product's file in use, and asks the stuck
// file system nothing.
TEST_F(StuckFileSystem, TheLookNeverWaitsOnIt) {
  const std::string product = folder / "area.bgl";
  writeFile(product, "scenery");
  const UsingProcess simulator(product, UsingProcess::Use::Open, "simulator");
  ASSERT_TRUE(simulator.started());
  hang();

  Child look([&](int out) {
    const platform::InUseLook found = platform::makeSystem()->filesInUse({product});
    say(out, found.incomplete ? "incomplete\n" : "complete\n");
    for (const platform::FileInUse& file : found) say(out, core::describeInUse(file) + "\n");
  });
  const std::string told = look.readAll(limit);
  ASSERT_TRUE(look.finishedWriting()) << "the look did not end: " << told;
  EXPECT_EQ(told, "complete\n" + product + " (simulator)\n");
  EXPECT_EQ(held(), 1) << "the look asked the stuck file system";
}

// With the file system stuck, the look and the whole removal after it end
// as ever, and a SIGTERM ends an uninstaller that looks again and again at
// whatever moment it comes.
TEST_F(StuckFileSystem, TheRunCompletesAndSigtermEndsIt) {
  writeFile(folder / "Addon/Product/area.bgl", "scenery");
  writeFile(folder / "Addon/Uninstall.log",
            "[General]\r\nName=P\r\n[Path]\r\n1=" + folder.path() + "Addon/Product\r\n");
  const UsingProcess simulator(folder / "Addon/Product/area.bgl", UsingProcess::Use::Mapped,
                               "simulator");
  ASSERT_TRUE(simulator.started());
  hang();

  Child run([&](int out) {
    const std::unique_ptr<platform::System> system = platform::makeSystem();
    const core::UninstallState state =
        core::uninstallStateFor(folder / "Addon/Uninstall.exe", system->pathStyle());
    const platform::InUseLook found = core::filesInUse(*system, state);
    say(out, (found.incomplete ? "incomplete " : "complete ") + std::to_string(found.files.size()) +
                 "\n");
    testing_support::RecordingReporter reporter;
    const core::RunRecord record = core::RemovalRun(*system, state, reporter, nullptr);
    say(out, "stayed " + std::to_string(record.notRemoved().size()) + "\n");
  });
  const std::string told = run.readAll(limit);
  ASSERT_TRUE(run.finishedWriting()) << "the run did not end: " << told;
  EXPECT_EQ(told, "complete 1\nstayed 0\n");
  EXPECT_FALSE(exists(folder / "Addon/Product"));

  for (const int pause : {0, 1, 7, 30}) {
    Child looking([&](int out) {
      const std::unique_ptr<platform::System> system = platform::makeSystem();
      for (;;) {
        system->filesInUse({folder / "Addon/Uninstall.log"});
        say(out, ".");
      }
    });
    ASSERT_FALSE(looking.readAll(limit, true).empty()) << "no look ended";
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    ::kill(looking.pid(), SIGTERM);
    const std::optional<int> status = looking.waitEnd(limit);
    ASSERT_TRUE(status.has_value()) << "SIGTERM did not end the uninstaller";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
  }
  EXPECT_EQ(held(), 1) << "a look asked the stuck file system";
}

}  // namespace
