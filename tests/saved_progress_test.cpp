// Saved progress: the keys on a fresh install, the main menu's first-start
// rule and its reset.

#include "frontend/SavedKeys.hpp"
#include "frontend/SavedProgress.hpp"
#include "platform/core/Prefs.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace kelbrook;

namespace {

using Entries = std::vector<std::pair<std::string, std::int32_t>>;

// Pins down what the saved-progress functions write, remove and leave alone in the key store. The
// fixture gives each test its own database file, and the tests change it through Prefs or through
// ensureTutorialFlag and resetSavedProgress. everything() then reads the table over a second
// SQLite connection, so one comparison covers values, absent keys and row order. hasKey is checked
// beside getInt because a missing key also reads as 0.
const char* const kAllKeys[] = {kQuest, kSavedQuest, kTotalScore, kToturial, kCar1, kCar2, kCar3, kOnBoardMm,
    kOnBoardInAp, kOnBoardCr, kPrivacyPolicy, kMove, kMoveEnd, kLevelKey, kTotalScore1, kFreeModeLock};

// A store on a file, so the test can read back the whole table, in the order
// the rows were created.
class SavedProgress : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name together keep the directory unique. It is only removed
        // here, never created, so opening Prefs has to create it along with the file.
        dir_ = fs::temp_directory_path() /
            ("kb_saved_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        prefs_ = std::make_unique<kb::Prefs>((dir_ / "prefs.db").string(), nullptr);
    }
    void TearDown() override
    {
        // The store is closed before its file is deleted, and the error_code overload keeps a
        // failed cleanup from throwing.
        prefs_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Every stored key with its value, oldest row first.
    Entries everything() const
    {
        Entries out;
        sqlite3* db = nullptr;
        // Read-only, so looking at the table cannot create the file or change a row.
        EXPECT_EQ(sqlite3_open_v2((dir_ / "prefs.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        // A new row gets a higher rowid and an updated one keeps its own, so this order shows
        // which keys were created and which were overwritten in place.
        EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT key, value FROM prefs ORDER BY rowid", -1, &st, nullptr), SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW)
            out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_int(st, 1));
        // The statement must be finalized first, because sqlite3_close refuses to close a
        // connection that still has one.
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }

    void store(const Entries& entries)
    {
        for (const auto& [k, v] : entries) prefs_->setInt(k, v);
    }

    kb::Prefs& prefs() { return *prefs_; }

    fs::path dir_;
    std::unique_ptr<kb::Prefs> prefs_;
};

TEST_F(SavedProgress, FreshInstallReadsZeroEverywhereAndHoldsNoKey)
{
    for (const char* k : {kQuest, kSavedQuest, kTotalScore, kCar1, kCar2, kCar3}) EXPECT_EQ(prefs().getInt(k), 0) << k;
    for (const char* k : kAllKeys) EXPECT_FALSE(prefs().hasKey(k)) << k;
    EXPECT_TRUE(everything().empty()) << "reading must not create keys";
}

TEST_F(SavedProgress, CarKeysByVehicleIndex)
{
    EXPECT_EQ(carKey(0), nullptr) << "the bike has no key";
    EXPECT_STREQ(carKey(1), "car1");
    EXPECT_STREQ(carKey(2), "car2");
    EXPECT_STREQ(carKey(3), "car3");
    EXPECT_EQ(carKey(4), nullptr);
    EXPECT_EQ(carKey(-1), nullptr);
}

TEST_F(SavedProgress, FirstStartCreatesTheTutorialFlagOnly)
{
    ensureTutorialFlag(prefs());
    EXPECT_EQ(everything(), (Entries{{"Toturial", 1}}));
    ensureTutorialFlag(prefs());
    EXPECT_EQ(everything(), (Entries{{"Toturial", 1}}));
}

TEST_F(SavedProgress, LaterStartsLeaveTheTutorialFlagAsItIs)
{
    // 0: the tutorial was played (GameManager consumed the 1); 1: still
    // pending; anything else is used unchanged too.
    for (std::int32_t v : {0, 1, 7}) {
        SCOPED_TRACE(v);
        // 0 is the telling case: a test by value instead of presence would take it for a missing
        // key and set it back to 1.
        prefs().setInt(kToturial, v);
        ensureTutorialFlag(prefs());
        ensureTutorialFlag(prefs());
        EXPECT_EQ(prefs().getInt(kToturial), v);
    }
}

TEST_F(SavedProgress, ResetOnAFreshInstallWritesItsKeysInStepOrder)
{
    resetSavedProgress(prefs());
    // Rows are created in the order of the writes.
    EXPECT_EQ(everything(),
        (Entries{{"LevelKey", 0}, {"SavedQuest", 0}, {"Toturial", 1}, {"TotalScore", 0}, {"TotalScore1", 0},
            {"car1", 0}, {"car2", 0}, {"car3", 0}, {"Quest", 0}}));
    // The hints and the privacy prompt are not marked as seen.
    for (const char* k : {kOnBoardMm, kOnBoardInAp, kOnBoardCr, kPrivacyPolicy, kMove, kMoveEnd, kFreeModeLock})
        EXPECT_FALSE(prefs().hasKey(k)) << k;
}

TEST_F(SavedProgress, ResetAfterPlayingKeepsHintsAndPrivacyAndClearsTheRest)
{
    // A player well into the game. Presence-tested keys hold 0 on purpose:
    // presence counts, not the value.
    store({{"Quest", 6}, {"SavedQuest", 8}, {"TotalScore", 3500}, {"Toturial", 0}, {"car1", 1}, {"car2", 1},
        {"car3", 0}, {"OnBoardMm", 1}, {"OnBoardInAp", 0}, {"OnBoardCr", 1}, {"PrivacyPolicy", 1}, {"move", 1},
        {"moveEnd", 0}, {"LevelKey", 4}, {"TotalScore1", 900}, {"FreeModeLock", 1}, {"SomeOtherGameKey", 42}});

    // Of the 17 stored rows 15 remain: move and FreeModeLock are removed, nine keys are
    // overwritten and six stay untouched.
    resetSavedProgress(prefs());

    // The order is that of store(), not of the reset's steps, because existing rows are updated in
    // place.
    EXPECT_EQ(everything(),
        (Entries{{"Quest", 0}, {"SavedQuest", 0}, {"TotalScore", 0}, {"Toturial", 1}, {"car1", 0}, {"car2", 0},
            {"car3", 0}, {"OnBoardMm", 1}, {"OnBoardInAp", 0}, {"OnBoardCr", 1}, {"PrivacyPolicy", 1}, {"moveEnd", 0},
            {"LevelKey", 0}, {"TotalScore1", 0}, {"SomeOtherGameKey", 42}}));
    EXPECT_FALSE(prefs().hasKey(kMove));
    EXPECT_FALSE(prefs().hasKey(kFreeModeLock));
    EXPECT_TRUE(prefs().hasKey(kOnBoardInAp));
    EXPECT_TRUE(prefs().hasKey(kMoveEnd)) << "a pending lesson release survives the reset";
}

TEST_F(SavedProgress, ResetIsRepeatableAndTheNextStartKeepsTheTutorialPending)
{
    store({{"Toturial", 0}, {"move", 1}, {"Quest", 2}, {"SavedQuest", 2}});
    resetSavedProgress(prefs());
    // Toturial, Quest and SavedQuest keep their early rows, and the six keys the reset adds follow
    // them.
    const Entries once = everything();
    resetSavedProgress(prefs());
    EXPECT_EQ(everything(), once);

    ensureTutorialFlag(prefs());
    EXPECT_EQ(prefs().getInt(kToturial), 1);
    EXPECT_EQ(everything(), once);
}

TEST_F(SavedProgress, ResetSurvivesARestart)
{
    store({{"TotalScore", 2000}, {"car2", 1}, {"move", 1}, {"OnBoardCr", 1}});
    resetSavedProgress(prefs());
    // The old store must be gone before the new one opens. Assignment alone would construct the
    // second while the first was still open.
    prefs_.reset();
    prefs_ = std::make_unique<kb::Prefs>((dir_ / "prefs.db").string(), nullptr);
    EXPECT_EQ(prefs().getInt(kTotalScore), 0);
    // The car is locked by writing 0, not by removing its key, which getInt alone could not tell
    // apart.
    EXPECT_TRUE(prefs().hasKey(kCar2));
    EXPECT_EQ(prefs().getInt(kCar2), 0);
    EXPECT_FALSE(prefs().hasKey(kMove));
    EXPECT_EQ(prefs().getInt(kOnBoardCr), 1);
}

} // namespace
