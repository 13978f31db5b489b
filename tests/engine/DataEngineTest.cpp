/*
 * Checks engine and session settings through their public calls. Buffer limits are raised to
 * per-kind minimums, extensions gain a leading dot, and the filter threshold keeps the first value
 * set. Activation fixes the lock layout and retry timing, and deactivation frees sessions and
 * closes files. Locale tests pin the list order, lookup by name, character order and format
 * settings. Session tests check that lock settings reach what tables read at once, how progress
 * steps and private directories are normalised, and how passwords are held, reused and searched
 * for through a hook that may add candidates.
 */
#include "EngineFixture.h"
#include "storage/DataPassword.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace vx {
namespace {

using test::TEngineSide;

// A value below a kind's minimum is raised to that minimum rather than rejected: 100 bytes becomes
// 8192 for data files and one buffer becomes 16. A large size is kept as given.
TEST(DataEngineTest, SettingsKeepTheirLimits) {
  TDataEngine engine;
  struct TCase {
    TTableFileKind Kind;
    uint32_t MinSize;
    uint32_t MinCount;
  };
  for (const TCase& c :
       {TCase{TTableFileKind::Data, 8192, 16}, TCase{TTableFileKind::Index, 32768, 8},
        TCase{TTableFileKind::Blob, 8192, 32}}) {
    engine.SetMaxBufferSize(c.Kind, 100);
    engine.SetMaxBufferCount(c.Kind, 1);
    EXPECT_EQ(engine.MaxBufferSize(c.Kind), c.MinSize);
    EXPECT_EQ(engine.MaxBufferCount(c.Kind), c.MinCount);
    engine.SetMaxBufferSize(c.Kind, 1'000'000);
    EXPECT_EQ(engine.MaxBufferSize(c.Kind), 1'000'000u);
  }
  // The storage layer sizes its caches from the same settings.
  EXPECT_EQ(engine.Settings().MaxTableIndexBufferSize, 1'000'000u);

  // The extension gets a leading dot when it lacks one and is kept as is when it has one. A pair
  // never set, such as the upgrade extension for blobs, has a built-in default.
  engine.SetExtension(TExtensionUse::Backup, TTableFileKind::Index, "IBX");
  EXPECT_EQ(engine.EngineSettings().Extension(TExtensionUse::Backup, TTableFileKind::Index),
            ".IBX");
  engine.SetExtension(TExtensionUse::Table, TTableFileKind::Data, ".tab");
  EXPECT_EQ(engine.EngineSettings().Extension(TExtensionUse::Table, TTableFileKind::Data), ".tab");
  EXPECT_EQ(engine.EngineSettings().Extension(TExtensionUse::Upgrade, TTableFileKind::Blob),
            ".bup");

  engine.SetTableFilterIndexThreshhold(100);
  engine.SetTableFilterIndexThreshhold(101); // ignored
  EXPECT_EQ(engine.EngineSettings().TableFilterIndexThreshhold, 100);
}

TEST(DataEngineTest, ActivationFixesTheLockLayoutAndTiming) {
  TDataEngine engine;
  // Both are set before Activate, and the test expects the layout and the timing to reflect them
  // afterwards.
  engine.Settings().LargeFileSupport = true;
  engine.EngineSettings().TableWriteLock = {7, 2};
  EXPECT_FALSE(engine.Active());
  engine.Activate();
  EXPECT_TRUE(engine.Active());
  // With large-file support on, the layout's last byte is the largest signed 64-bit offset.
  EXPECT_EQ(engine.LockLayout().LastByte(), 0x7FFF'FFFF'FFFF'FFFFu);
  EXPECT_EQ(engine.DirectoryLockSettings().TableWrite.Retries, 7u);
  // Only the write lock was configured, so the read lock keeps its default retry count.
  EXPECT_EQ(engine.DirectoryLockSettings().TableRead.Retries, 32768u);
  engine.Deactivate();
  EXPECT_FALSE(engine.Active());
}

TEST(DataEngineTest, DeactivationFreesTheSessionsAndClosesEveryFile) {
  test::TTempDir dir;
  TEngineSide side;
  TDataDirectory& db = side.Open(dir.Path().string());
  db.CreateTable("Vars", test::VarsStructure());
  db.OpenTable("Vars");
  // The fixture's own session plus this one make two.
  side.Engine.CreateSession("Other");
  EXPECT_EQ(side.Engine.SessionCount(), 2u);
  EXPECT_FALSE(side.Engine.Files(false).Names().empty());

  // Deactivation ends every session and closes the table the directory opened, so the engine's
  // file list is empty.
  side.Engine.Deactivate();
  EXPECT_EQ(side.Engine.SessionCount(), 0u);
  EXPECT_TRUE(side.Engine.Files(false).Names().empty());
}

TEST(DataEngineTest, LocalesStartWithAnsiStandardAndAreSortedByName) {
  TDataEngine engine;
  const std::vector<TDataLocale>& locales = engine.Locales();
  ASSERT_GT(locales.size(), 10u);
  EXPECT_EQ(locales[0].LocaleId(), 0u);
  EXPECT_EQ(locales[0].Name(), "ANSI Standard");
  EXPECT_EQ(locales[0].ShortName(), "ANSI");
  // Entry 0 is left out of the order check; all later entries must be ascending by name.
  EXPECT_TRUE(std::is_sorted(locales.begin() + 1, locales.end(),
                             [](const auto& a, const auto& b) { return a.Name() < b.Name(); }));

  // The query mixes upper and lower case, and the lookup is expected to find the entry anyway.
  const TDataLocale* phoneBook = engine.FindLocale("german (GERMAN phone book)");
  ASSERT_NE(phoneBook, nullptr);
  EXPECT_EQ(phoneBook->LocaleId(), 0x10407u);
  EXPECT_EQ(phoneBook->ShortName(), "DEP");
  EXPECT_TRUE(engine.IsValidLocale(0x10407));
  ASSERT_NE(engine.FindLocale("Russian (Russia)"), nullptr);
  EXPECT_EQ(engine.FindLocale("Russian (Russia)")->LocaleId(), 1049u);
  // An unknown name gives null. An identifier without an entry is not valid, although identifier 0
  // is.
  EXPECT_EQ(engine.FindLocale("Klingon"), nullptr);
  EXPECT_TRUE(engine.IsValidLocale(0));
  EXPECT_FALSE(engine.IsValidLocale(0x12345));
}

TEST(DataEngineTest, CharacterOrderAndFormatsOfALocale) {
  TDataEngine engine;
  // "ANSI Standard", and any identifier without an entry, order by byte.
  for (TLCID lcid : {0u, 0x12345u}) {
    const auto& order = engine.CharacterOrder(lcid);
    for (int c = 0; c < 256; ++c)
      ASSERT_EQ(order[c], c) << lcid;
  }
  // A language's order differs from the bytes above 30; below, it never does.
  const auto& russian = engine.CharacterOrder(1049);
  for (int c = 0; c <= 30; ++c)
    EXPECT_EQ(russian[c], c);
  // At least one byte is placed differently, so the language's table is not the identity.
  EXPECT_FALSE(std::equal(russian.begin(), russian.end(), engine.CharacterOrder(0).begin()));

  // Identifier 0 gives year-first dates, a dot separator and English month names; another locale's
  // settings differ, as the comma shows.
  const TFormatSettings& ansi = engine.LocaleFormatSettings(0);
  EXPECT_EQ(ansi.DecimalSeparator, '.');
  EXPECT_EQ(ansi.ShortDateFormat, "yyyy-mm-dd");
  EXPECT_EQ(ansi.LongMonthNames[0], "January");
  EXPECT_EQ(engine.LocaleFormatSettings(1031).DecimalSeparator, ',');
}

// Sessions

TEST(DataSessionTest, SettingsTakeEffectAtOnce) {
  // The reference is taken before the setters run, so the checks prove the setters change the very
  // object tables read, not a copy.
  TEngineSide side;
  TDataSession& session = side.Session;
  const TSessionLockSettings& locks = session.LockSettings(); // what tables hold
  session.SetLockRetryCount(9);
  session.SetLockWaitTime(250);
  session.SetStrictChangeDetection(true);
  EXPECT_EQ(locks.Lock.Retries, 9u);
  EXPECT_EQ(locks.Lock.WaitMs, 250u);
  EXPECT_TRUE(locks.StrictChangeDetection);

  // The step is 100 divided by the count, truncated: 100 / 3 gives 33. A count of 0 gives a single
  // step of 100.
  for (auto [steps, step] : {std::pair{20, 5u}, {3, 33u}, {0, 100u}}) {
    session.SetProgressSteps(static_cast<uint16_t>(steps));
    EXPECT_EQ(session.ProgressStep(), step);
  }
  // Surrounding spaces are trimmed, backslashes become slashes, and a trailing slash is appended.
  session.SetPrivateDirectory(" /tmp\\private ");
  EXPECT_EQ(session.PrivateDirectory(), "/tmp/private/");
  // A new session starts from defaults, untouched by the changes made to the first one.
  TDataSession& other = side.Engine.CreateSession("Other");
  EXPECT_EQ(other.LockRetryCount(), 15);
  EXPECT_EQ(other.LockWaitTime(), 100);
  EXPECT_EQ(other.LockProtocol(), lpPessimistic);
  EXPECT_TRUE(other.PrivateDirectory().ends_with('/'));
}

TEST(DataSessionTest, PasswordsAreAddedRemovedAndReused) {
  TEngineSide side;
  TDataSession& session = side.Session;
  // Adding a duplicate or an empty text must not fail.
  session.AddPassword("Secret");
  session.AddPassword("Secret");
  session.AddPassword("");
  EXPECT_TRUE(session.HasPassword("Secret"));
  EXPECT_FALSE(session.HasPassword("secret")); // case-sensitive
  const TDataPassword* secret = session.PasswordWithText("Secret");

  session.RemovePassword("Secret");
  EXPECT_FALSE(session.HasPassword("Secret"));
  session.AddPassword("Secret");
  // The removed one comes back, cipher and all: tables it unlocked still point at it.
  EXPECT_EQ(session.PasswordWithText("Secret"), secret);

  session.AddPassword("Пароль"); // windows-1251 has these
  EXPECT_TRUE(session.HasPassword("Пароль"));
  EXPECT_EQ(session.PasswordWithText("Пароль")->Text(), "\xCF\xE0\xF0\xEE\xEB\xFC");
  session.AddPassword("密码"); // it has not: no password can be made of it
  EXPECT_FALSE(session.HasPassword("密码"));

  session.RemoveAllPasswords();
  EXPECT_FALSE(session.HasPassword("Secret"));
  EXPECT_FALSE(session.HasPassword("Пароль"));
}

TEST(DataSessionTest, ThePasswordSearchAsksTheHookUntilItGivesUp) {
  TEngineSide side;
  TDataSession& session = side.Session;
  // The check value of a password made from "key" is what the search compares held passwords
  // against.
  const TDigest wanted =
      TDataPassword(side.Engine.Services(), "key").CheckValue(side.Engine.Services());
  // Without a hook there is no one to ask, so the request returns false.
  EXPECT_FALSE(session.AskForPassword()); // no hook

  int asked = 0;
  // The first answer adds a password whose check value does not match, so the search asks again.
  // The second answer adds the right one, which makes two questions.
  session.SetPasswordHook([&asked](TDataSession& s) {
    ++asked;
    s.AddPassword(asked == 1 ? "wrong" : "key");
    return true;
  });
  const TDataPassword* found = session.PasswordFor(wanted);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Text(), "key");
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(session.PasswordFor(wanted), found); // held now: no question
  EXPECT_EQ(asked, 2);

  // A hook that returns false ends the search after one question, with no password found.
  session.SetPasswordHook([&asked](TDataSession&) { return ++asked, false; });
  session.RemoveAllPasswords();
  EXPECT_EQ(session.PasswordFor(wanted), nullptr);
  EXPECT_EQ(asked, 3);
}

} // namespace
} // namespace vx
