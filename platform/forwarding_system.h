// A System that hands every call to another one: the base of the layers
// that wrap the machine's System (the preview's, which records changes
// instead of making them; the tests', which records calls and injects
// faults), so that each overrides only what it changes.
#pragma once

#include <cstdlib>

#include "platform/system.h"

namespace platform {

class ForwardingSystem : public System {
 public:
  explicit ForwardingSystem(System& inner) : inner_(inner) {}

  PathStyle pathStyle() const override { return inner_.pathStyle(); }
  std::string lastError() override { return inner_.lastError(); }

  std::unique_ptr<ProfileReader> openProfile(const std::string& path) override {
    return inner_.openProfile(path);
  }
  std::unique_ptr<ProfileReader> profileOf(std::string bytes) override {
    return inner_.profileOf(std::move(bytes));
  }
  bool eraseProfileSections(const std::string& path,
                            const std::vector<std::string>& sections) override {
    return inner_.eraseProfileSections(path, sections);
  }
  ProfileEdit backUpProfile(const std::string& path, const SectionChooser& choose,
                            const std::string& backup) override {
    return inner_.backUpProfile(path, choose, backup);
  }
  ProfileEdit eraseChosenSections(const std::string& path, const SectionChooser& choose) override {
    return inner_.eraseChosenSections(path, choose);
  }
  std::string findFile(const std::string& path) override { return inner_.findFile(path); }

  std::optional<FileIdentity> fileIdentity(const std::string& path) override {
    return inner_.fileIdentity(path);
  }
  std::string fullPath(const std::string& path) override { return inner_.fullPath(path); }
  std::unique_ptr<OutputFile> openOwnLog(const std::string& path, OwnLog how,
                                         std::string& problem) override {
    return inner_.openOwnLog(path, how, problem);
  }

  bool isRegularFile(const std::string& path) override { return inner_.isRegularFile(path); }
  std::uint32_t fileAttributes(const std::string& path) override {
    return inner_.fileAttributes(path);
  }
  FileLookup lookUpAttributes(const std::string& path) override {
    return inner_.lookUpAttributes(path);
  }
  FileLookup lookUpRegularFile(const std::string& path) override {
    return inner_.lookUpRegularFile(path);
  }
  bool setFileAttributes(const std::string& path, std::uint32_t attributes) override {
    return inner_.setFileAttributes(path, attributes);
  }
  bool deleteFile(const std::string& path) override { return inner_.deleteFile(path); }
  // deleteFoundFile is not forwarded: it goes through this layer's own
  // deleteFile, so that a layer that overrides deleteFile (to record, to
  // pretend, to fail) is never bypassed.
  bool moveFile(const std::string& from, const std::string& to) override {
    return inner_.moveFile(from, to);
  }
  bool copyFile(const std::string& from, const std::string& to) override {
    return inner_.copyFile(from, to);
  }
  bool namesRoot(const std::string& path) override { return inner_.namesRoot(path); }
  bool namesRegistry(const std::string& path) override { return inner_.namesRegistry(path); }
  std::string tempFolder() override { return inner_.tempFolder(); }
  std::string createTempFile(const std::string& folder, const std::string& prefix) override {
    return inner_.createTempFile(folder, prefix);
  }
  std::string programPath() override { return inner_.programPath(); }
  bool setCurrentFolder(const std::string& path) override { return inner_.setCurrentFolder(path); }

  // Files in use.
  std::vector<std::string> filesBelow(const std::string& folder) override {
    return inner_.filesBelow(folder);
  }
  InUseLook filesInUse(const std::vector<std::string>& files) override {
    return inner_.filesInUse(files);
  }

  std::unique_ptr<RegistryKey> openKey(const RegistryKey* parent,
                                       const std::string& subkey) override {
    return inner_.openKey(parent, subkey);
  }
  std::optional<RegistryKeyInfo> queryKeyInfo(const RegistryKey& key) override {
    return inner_.queryKeyInfo(key);
  }
  std::optional<std::string> enumKey(const RegistryKey& key, std::uint32_t index,
                                     std::uint32_t nameCapacity) override {
    return inner_.enumKey(key, index, nameCapacity);
  }
  bool deleteKey(const RegistryKey* parent, const std::string& subkey) override {
    return inner_.deleteKey(parent, subkey);
  }
  FileLookup lookUpKey(const std::string& subkey) override { return inner_.lookUpKey(subkey); }

  bool deleteFolderTree(const std::string& path) override { return inner_.deleteFolderTree(path); }
  bool launch(WindowHandle owner, const std::string& file, const std::string& parameters) override {
    return inner_.launch(owner, file, parameters);
  }

  // Deletion at the next restart is not handed on: whether a failure meant
  // "in use" is the inner System's to say only of its own calls, and a
  // layer that answers deletions itself (the preview) must never have the
  // machine schedule one. A layer that plays them overrides them.

  bool writeOwnFile(const std::string& path, const std::string& contents) override {
    return inner_.writeOwnFile(path, contents);
  }
  std::string toConsoleText(const std::string& text) override { return inner_.toConsoleText(text); }
  void startHidden(const std::string& scriptPath) override { inner_.startHidden(scriptPath); }
  [[noreturn]] void exitProcess(int code) override {
    inner_.exitProcess(code);
    // The inner one does not return either; the compiler cannot tell
    // through a virtual call.
    std::abort();
  }

  HookOutcome callHook(const std::string& library, const std::string& routine,
                       const char* argument1, const char* argument2,
                       const char* argument3) override {
    return inner_.callHook(library, routine, argument1, argument2, argument3);
  }

 protected:
  System& inner() { return inner_; }

 private:
  System& inner_;
};

}  // namespace platform
