// Taking a product's areas out of the scenery library.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/scenery.h"
#include "platform/profile_format.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::readFile;
using testing_support::TempFolder;
using testing_support::writeFile;

// The libraries here are written in the one form that every profile service
// rewrites byte for byte (CR LF, no blank lines, no blanks around "="); that a
// looser file keeps its other bytes is the profile table's concern.

const std::string kGeneral = "[General]\r\nTitle=World\r\nClean_on_Exit=TRUE\r\n";
const std::string kGeneralNoTitle = "[General]\r\nClean_on_Exit=TRUE\r\n";
const std::string kBase = "[Area.001]\r\nTitle=Base\r\nLayer=1\r\n";
const std::string kMine = "[Area.002]\r\nTitle=My Airfield\r\nLayer=2\r\n";
const std::string kExtras = "[Area.003]\r\nTitle=My Airfield Extras\r\nLayer=3\r\n";
const std::string kUntitled = "[Area.004]\r\nLocal=Scenery\\Untitled\r\nLayer=4\r\n";
const std::string kEmptyTitle = "[Area.005]\r\nTitle=\r\nLayer=5\r\n";

const std::string kLibrary = kGeneralNoTitle + kBase + kMine + kExtras + kUntitled + kEmptyTitle;

struct Row {
  const char* matchText;
  std::string expected;
};

TEST(RemoveSceneryAreas, ErasesEveryAreaWhoseTitleOccursInTheMatchText) {
  const Row rows[] = {
      {"My Airfield", kGeneralNoTitle + kBase + kExtras + kUntitled + kEmptyTitle},
      {"My Airfield Extras", kGeneralNoTitle + kBase + kUntitled + kEmptyTitle},
      {"Base, My Airfield Extras", kGeneralNoTitle + kUntitled + kEmptyTitle},
      {"my airfield", kLibrary},
      {"", kLibrary},
      {"My Airfiel", kLibrary},
      // Sections without a title, and the one with an empty title, are never
      // chosen, whatever the match text holds.
      {"Error", kLibrary},
      {"My Airfield Error", kGeneralNoTitle + kBase + kExtras + kUntitled + kEmptyTitle},
  };
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  for (const Row& row : rows) {
    TempFolder folder;
    const std::string path = folder / "Scenery.cfg";
    writeFile(path, kLibrary);
    core::RemoveSceneryAreas(*system, path, row.matchText);
    EXPECT_EQ(readFile(path), row.expected) << "match text: " << row.matchText;
  }
}

TEST(RemoveSceneryAreas, ASecondCallErasesNothingMore) {
  TempFolder folder;
  const std::string path = folder / "Scenery.cfg";
  writeFile(path, kGeneral + kBase + kMine);
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  core::RemoveSceneryAreas(*system, path, "My Airfield");
  const std::string once = readFile(path);
  core::RemoveSceneryAreas(*system, path, "My Airfield");
  EXPECT_EQ(readFile(path), once);
  EXPECT_EQ(once, kGeneral + kBase);
}

TEST(RemoveSceneryAreas, AMissingFileIsLeftAlone) {
  TempFolder folder;
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  EXPECT_NO_THROW(core::RemoveSceneryAreas(*system, folder / "Scenery.cfg", "My Airfield"));
  EXPECT_FALSE(testing_support::exists(folder / "Scenery.cfg"));
}

TEST(RemoveSceneryAreas, AnAreaAtTheEndOfAHugeLibraryIsFound) {
  // The newest products' areas stand at the end of the library, far beyond
  // the first 16 KB of section names.
  std::string library = kGeneral;
  for (int i = 1; i <= 3000; ++i) {
    library += "[Area." + std::to_string(i) + "]\r\nTitle=Area number " + std::to_string(i) +
               "\r\nLayer=" + std::to_string(i) + "\r\n";
  }
  const std::string mine = "[Area.3001]\r\nTitle=My Airfield\r\nLayer=3001\r\n";
  TempFolder folder;
  const std::string path = folder / "Scenery.cfg";
  writeFile(path, library + mine);
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  core::RemoveSceneryAreas(*system, path, "My Airfield");
  EXPECT_EQ(readFile(path), library);
}

TEST(RemoveSceneryAreas, AFailedRewriteRaisesAndKeepsTheFile) {
  TempFolder folder;
  const std::string path = folder / "Scenery.cfg";
  writeFile(path, kLibrary);
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  ASSERT_TRUE(system->setFileAttributes(path, platform::kAttributeReadOnly));
  EXPECT_THROW(core::RemoveSceneryAreas(*system, path, "My Airfield"), core::SceneryEditFailed);
  EXPECT_EQ(readFile(path), kLibrary);
}

TEST(RemoveSceneryAreas, ARepeatedSectionNameIsErasedOnlyOnce) {
  // Two sections share a name; the title read is the first one's, so only the
  // first is erased: the second is never taken on the strength of another
  // section's title.
  const std::string first = "[Area.002]\r\nTitle=My Airfield\r\n";
  const std::string second = "[Area.002]\r\nTitle=Someone Else\r\n";
  TempFolder folder;
  const std::string path = folder / "Scenery.cfg";
  writeFile(path, kGeneral + first + second);
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  core::RemoveSceneryAreas(*system, path, "My Airfield");
  EXPECT_EQ(readFile(path), kGeneral + second);
}

}  // namespace

namespace {

// A run killed between writing the new library and putting it in place left
// a copy beside it, whole or cut short; the next edit takes such copies
// away, and never a file of the user's, whatever it is called or holds.
TEST(RemoveSceneryAreas, AnEditRemovesOnlyTheCopiesAKilledRunLeftBeside) {
  TempFolder folder;
  const std::string library = folder / "Scenery.cfg";
  writeFile(library, kLibrary);
  const std::string edited = kGeneralNoTitle + kBase + kExtras + kUntitled + kEmptyTitle;
  std::string changed = edited;
  changed[changed.size() - 3] = 'X';
  const auto copyOf = [&](const std::string& bytes, unsigned tag) {
    return "Scenery.cfg" +
           platform::profile::workingCopyName(library, bytes, tag).substr(library.size());
  };
  struct Leftover {
    std::string name;
    std::string contents;
  };
  const std::vector<Leftover> ours = {
      {copyOf(edited, 0x0A1B2C), edited},
      {copyOf(edited, 0xFFFFFF), edited.substr(0, 17)},  // cut short by the kill
      {copyOf(kLibrary, 1), ""},
  };
  const std::vector<Leftover> others = {
      {"Scenery.cfg.uninstall-backup", kLibrary},
      {"Scenery.cfg.uninstall-0A1B2C", kLibrary},
      {copyOf(edited, 2), changed},   // the stated size, other bytes
      {copyOf(edited, 3), kLibrary},  // more than the stated size
      {copyOf(edited, 4) + ".txt", edited},
      {"Other.cfg" + copyOf(edited, 5).substr(11), edited},
  };
  for (const Leftover& file : ours) writeFile(folder / file.name, file.contents);
  for (const Leftover& file : others) writeFile(folder / file.name, file.contents);
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  core::RemoveSceneryAreas(*system, library, "My Airfield");
  EXPECT_EQ(readFile(library), edited);
  for (const Leftover& file : ours)
    EXPECT_FALSE(testing_support::exists(folder / file.name)) << file.name;
  for (const Leftover& file : others) {
    EXPECT_EQ(readFile(folder / file.name), file.contents) << file.name;
  }
}

}  // namespace

namespace {

// A library shared by several products: other areas with the products' own
// areas among them, two for each product (its own and its shared one).
struct SharedLibrary {
  std::string original;
  std::string expected;  // every product's areas gone, every other area kept
  std::vector<std::string> products;
};

SharedLibrary sharedLibrary(int products, int others) {
  SharedLibrary library;
  library.original = library.expected = kGeneral;
  for (int p = 0; p < products; ++p)
    library.products.push_back(std::string("Product ") + char('A' + p));
  for (int i = 0; i < others; ++i) {
    const std::string other = "[Area.o" + std::to_string(i) + "]\r\nTitle=Other area " +
                              std::to_string(i) + "\r\nLayer=" + std::to_string(i) + "\r\n";
    library.original += other;
    library.expected += other;
    const std::size_t p = static_cast<std::size_t>(i) % library.products.size();
    if (i % 7 == 3) {
      library.original += "[Area.p" + std::to_string(i) + "]\r\nTitle=" + library.products[p] +
                          (i % 2 == 0 ? " Airfield" : " Shared") + "\r\n";
    }
  }
  return library;
}

// Several removals at once on one library, each of its own product: each
// reads the library once, under a lock every run respects, and replaces it
// only while it is still the one read, so no run's edit is lost and no other
// area goes. (Threads here, so that the Windows build runs it too; the POSIX
// tests also run whole removals in processes of their own.)
TEST(SceneryLibraryEdits, ConcurrentRemovalsOfDifferentProductsLoseNoEdit) {
  const SharedLibrary shared = sharedLibrary(8, 1400);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempFolder folder;
    const std::string library = folder / "Scenery.cfg";
    writeFile(library, shared.original);
    std::atomic<int> waiting{static_cast<int>(shared.products.size())};
    std::vector<std::thread> removals;
    std::vector<std::string> failures(shared.products.size());
    for (std::size_t p = 0; p < shared.products.size(); ++p) {
      removals.emplace_back([&, p] {
        const std::unique_ptr<platform::System> system = platform::makeSystem();
        const std::string& product = shared.products[p];
        const std::vector<std::string> texts = {product + " Airfield", product + " Shared"};
        --waiting;
        while (waiting.load() > 0) std::this_thread::yield();
        try {
          if (core::BackUpSceneryLibrary(*system, library, folder / ("Backup " + product + ".cfg"),
                                         texts) != platform::ProfileEdit::Done) {
            failures[p] = "no backup";
            return;
          }
          for (const std::string& text : texts) core::RemoveSceneryAreas(*system, library, text);
        } catch (const std::exception& error) {
          failures[p] = error.what();
        }
      });
    }
    for (std::thread& removal : removals) removal.join();
    for (std::size_t p = 0; p < shared.products.size(); ++p) {
      EXPECT_EQ(failures[p], "") << shared.products[p];
    }
    EXPECT_EQ(readFile(library), shared.expected);
  }
}

}  // namespace
