// The wizard flow of TForm2.
#include "app/install.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "app/layout.h"
#include "app/texts.h"
#include "core/functions.h"
#include "core/in_use.h"
#include "core/removal.h"
#include "core/session.h"

namespace app {
namespace {

// Binds the removal run's reports to the window. The run reports from a
// thread of its own and never waits for a status text to be painted: a log
// of thousands of files gives thousands of texts, and a text replaced within
// one display frame need not be shown. The latest text reaches the window at
// once when none is on its way, otherwise within a frame (a ticker hands it
// over, so a text followed by a long step is shown all the same). A step
// ends with its progress position, and that waits until the window shows
// the step's last text and the position.
class WindowReporter final : public core::Reporter {
 public:
  explicit WindowReporter(View& view) : view_(view) {
    try {
      ticker_ = std::thread([this] { tick(); });
    } catch (const std::system_error&) {
      // No thread to be had: every text goes when the one before has arrived.
    }
  }
  WindowReporter(const WindowReporter&) = delete;
  WindowReporter& operator=(const WindowReporter&) = delete;
  ~WindowReporter() override { stop(); }

  void showStatus(const std::string& text) override {
    {
      const std::lock_guard lock(mutex_);
      latest_ = text;
      if (onItsWay_) return;
      if (ticker_.joinable() && std::chrono::steady_clock::now() - lastHanded_ < kFrame) return;
      onItsWay_ = true;
      lastHanded_ = std::chrono::steady_clock::now();
    }
    view_.postToWindowThread([this] { showLatest(); });
  }
  void setProgress(int position) override {
    view_.onWindowThread([&] {
      showLatest();
      view_.setProgress(position);
    });
    const std::lock_guard lock(mutex_);
    lastHanded_ = {};  // the next step's first text goes at once
  }

  // Ends the ticker; called on the run's thread once the run has ended, so
  // that nothing is handed to the window after the run.
  void stop() {
    {
      const std::lock_guard lock(mutex_);
      if (stopped_) return;
      stopped_ = true;
    }
    tickerWake_.notify_all();
    if (ticker_.joinable()) ticker_.join();
  }

 private:
  static constexpr std::chrono::milliseconds kFrame = layout::kFrame;

  // On the window's thread.
  void showLatest() {
    std::optional<std::string> text;
    {
      const std::lock_guard lock(mutex_);
      text.swap(latest_);
      onItsWay_ = false;
    }
    if (!text) return;
    view_.setText(Control::Label_status, *text);
    view_.repaintNow(Control::Label_status);
  }

  void tick() {
    std::unique_lock lock(mutex_);
    while (!stopped_) {
      tickerWake_.wait_for(lock, kFrame);
      if (stopped_ || !latest_ || onItsWay_) continue;
      onItsWay_ = true;
      lastHanded_ = std::chrono::steady_clock::now();
      lock.unlock();
      view_.postToWindowThread([this] { showLatest(); });
      lock.lock();
    }
  }

  View& view_;
  std::mutex mutex_;
  std::condition_variable tickerWake_;
  std::optional<std::string> latest_;  // a text not shown yet
  bool onItsWay_ = false;              // a call to show it is on its way
  bool stopped_ = false;
  std::chrono::steady_clock::time_point lastHanded_{};
  std::thread ticker_;
};

}  // namespace

void TForm2::FormShow() {
  // The log is read once, here: the greeting, the look for files in use and
  // the run all work from this reading.
  session_.emplace(system_, state_);
  const core::LogState opened = session_->open();
  state_ = session_->state();
  switch (opened) {
    case core::LogState::Ready:
      view_.setEnabled(Control::BitBtn1, true);
      view_.setText(Control::Label_Uninstall, texts::removeQuestion(state_.ProductName));
      break;
    case core::LogState::Missing:
      view_.setText(Control::Label_Uninstall, std::string(texts::kMissingLog));
      break;
    case core::LogState::Unreadable:
      // Reading it as empty would remove nothing, delete the log and report
      // success; it stays, and so does the uninstaller.
      view_.setText(Control::Label_Uninstall, texts::unreadableLog(session_->unreadableReason()));
      break;
  }
  view_.setHint(Control::BitBtn1, texts::nextHint(state_.ProductName));
  view_.setHint(Control::BitBtn2, texts::cancelHint(state_.ProductName));
}

void TForm2::BitBtn1Click() {
  if (!view_.confirm(std::string(texts::kConfirmation), std::string(texts::kConfirmationTitle))) {
    return;
  }
  // Cancel in the box of files in use ends as Cancel in the confirmation
  // does: nothing changed, the question still asked.
  if (!goOnDespiteFilesInUse()) return;
  view_.setVisible(Control::Label_Uninstall, false);
  view_.setVisible(Control::Label_status, true);
  view_.setEnabled(Control::BitBtn1, false);
  view_.setBusyCursor(true);
  view_.setEnabled(Control::Timer1, true);
}

// Before the first change: a program that uses a file the run would delete,
// rename or edit (the simulator with the product's scenery loaded) would
// leave the product half removed. The user is asked once what to do, and
// again after each Retry while something is still in use.
bool TForm2::goOnDespiteFilesInUse() {
  for (;;) {
    platform::InUseLook look;
    view_.setBusyCursor(true);
    view_.whileResponsive([&] { look = session_->filesInUse(); });
    const std::vector<platform::FileInUse>& inUse = look.files;
    if (inUse.empty()) return true;
    view_.setBusyCursor(false);
    std::vector<std::string> named;
    for (std::size_t i = 0; i < inUse.size() && i < texts::kFilesInUseNamed; ++i) {
      named.push_back(core::describeInUse(inUse[i]));
    }
    std::string text = texts::filesInUse(named, inUse.size() - named.size(),
                                         system_.pathStyle() == platform::PathStyle::Windows);
    if (look.incomplete) text += std::string("\n\n") + std::string(texts::kInUseLookIncomplete);
    switch (view_.askInUse(text, std::string(texts::kFilesInUseTitle))) {
      case InUseAnswer::Retry:
        continue;
      case InUseAnswer::Ignore:
        return true;
      case InUseAnswer::Cancel:
        return false;
    }
  }
}

void TForm2::Timer1Timer() {
  view_.setText(Control::Label_Message, texts::workingMessage(state_.ProductName));
  view_.repaintNow(Control::Label_Message);
  view_.setText(Control::Label_status, std::string(texts::kWorkingStatus));
  view_.repaintNow(Control::Label_status);
  view_.setVisible(Control::ProgressBar1, true);
  view_.setEnabled(Control::Timer1, false);

  // A step may take long (a folder of many files, a slow hook): the window
  // stays answering meanwhile, and the flow goes on when the run has ended.
  WindowReporter reporter(view_);
  const platform::WindowHandle owner = view_.handle();
  view_.whileResponsive([&] {
    try {
      session_->run(reporter, owner);
    } catch (...) {
      reporter.stop();
      throw;
    }
    reporter.stop();
  });
  const core::RunRecord& record = session_->record();

  view_.setBusyCursor(false);
  view_.setCaption(Control::BitBtn2, std::string(texts::kFinish));
  view_.setProgress(100);
  view_.setVisible(Control::ProgressBar1, false);
  if (record.notRemoved().empty()) {
    if (record.waitingForRestart() > 0) showFinishedNotice(record, {});
    view_.setText(Control::Label_status, texts::finishedStatus(state_.ProductName));
  } else {
    showLeftovers(record);
    view_.setText(Control::Label_status, texts::finishedWithLeftoversStatus(state_.ProductName));
  }
  view_.repaintNow(Control::Label_status);
  view_.setVisible(Control::Label_Message, false);
  state_.RemovalDone = true;
}

void TForm2::showLeftovers(const core::RunRecord& record) {
  constexpr std::size_t kNamed = 3;
  const std::vector<core::NotRemoved> stayed = record.notRemoved();
  std::string names;
  bool sceneryLibrary = false;
  for (std::size_t i = 0; i < stayed.size(); ++i) {
    const core::ItemKind kind = stayed[i].kind;
    sceneryLibrary = sceneryLibrary || kind == core::ItemKind::SceneryLibrary ||
                     kind == core::ItemKind::SceneryAreas;
    if (i >= kNamed) continue;
    // The last part of a path or key names it well enough here; the list
    // holds the whole of it.
    const std::string& item = stayed[i].item;
    std::string name = item.substr(
        item.find_last_of("\\/") == std::string::npos ? 0 : item.find_last_of("\\/") + 1);
    if (name.empty()) name = item;
    names += (i == 0                                                                ? ""
              : i + 1 == std::min(stayed.size(), kNamed) && stayed.size() <= kNamed ? " and "
                                                                                    : ", ") +
             texts::stayedItem(kind, name);
  }
  const std::size_t more = stayed.size() > kNamed ? stayed.size() - kNamed : 0;
  showFinishedNotice(record,
                     texts::leftovers(names, more, sceneryLibrary, session_->listOfWhatStayed()));
}

// The question's place tells what stayed (`leftovers`, when something did)
// and that a restart completes the removal, when something waits for one.
void TForm2::showFinishedNotice(const core::RunRecord& record, std::string leftovers) {
  if (record.waitingForRestart() > 0) {
    leftovers += (leftovers.empty() ? "" : " ") +
                 texts::restartCompletes(record.waitingForRestart() - record.foldersWaiting(),
                                         record.foldersWaiting());
  }
  view_.setText(Control::Label_Uninstall, leftovers);
  view_.setVisible(Control::Label_Uninstall, true);
  view_.repaintNow(Control::Label_Uninstall);
}

void TForm2::BitBtn2Click() {
  // The process ends with the run's status once the self-removal has
  // started; when it cannot start, its error leaves here before the window
  // is closed.
  if (state_.RemovalDone) {
    if (std::string why; !session_->startSelfRemoval(why)) throw core::SelfRemovalFailed(why);
    system_.exitProcess(session_->status());
  }
  view_.close();
}

void TForm2::Image1MouseMove() { view_.startDrag(); }

}  // namespace app
