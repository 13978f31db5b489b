#include "framework/ui/ResourceModule.h"

#include <QFile>
#include <gtest/gtest.h>
#include <string>

namespace vx {
namespace {

// The test program embeds TTestForm, TOtherForm and the bitmaps MARK and ARROW; its
// satellite for English (built beside it) holds another TTestForm and ARROW only.
std::filesystem::path EnglishSatellite() {
  return SatelliteFileName(ModuleFileName(), "ENU");
}

bool Mentions(const std::optional<std::string>& description, const std::string& text) {
  return description && description->find(text) != std::string::npos;
}

bool Mentions(const std::optional<QByteArray>& data, const std::string& text) {
  return data && data->contains(text.c_str());
}

class ResourceModuleTest : public ::testing::Test {
protected:
  void TearDown() override { SetResourceModule(nullptr); }
};

TEST(ResourceModuleNames, SatellitesAreNamedAfterTheProgram) {
  EXPECT_EQ(SatelliteFileName("/opt/solver.exe", "ENU"), "/opt/solver.ENU");
  EXPECT_EQ(SatelliteFileName("/opt/kormiz", "ENU"), "/opt/kormiz.ENU");
  EXPECT_EQ(SatelliteFileName("/opt.d/kormiz", "EN"), "/opt.d/kormiz.EN");
}

TEST_F(ResourceModuleTest, TheSatelliteInForceDecidesWhichDescriptionAClassNameFinds) {
  EXPECT_EQ(CurrentResourceModule(), nullptr);
  EXPECT_TRUE(Mentions(FindFormDescription("TTestForm"), "Varnix Kormiz"));
  EXPECT_TRUE(Mentions(FindFormDescription("TOtherForm"), "Другая"));
  EXPECT_FALSE(FindFormDescription("TNoSuchForm"));

  auto satellite = TResourceModule::Load(EnglishSatellite());
  ASSERT_NE(satellite, nullptr) << EnglishSatellite();
  // Loaded but not yet in force: lookups still go to the executable.
  EXPECT_TRUE(Mentions(FindFormDescription("TTestForm"), "Varnix Kormiz"));

  const QString firstRoot = satellite->Root();
  SetResourceModule(std::move(satellite));
  EXPECT_TRUE(Mentions(FindFormDescription("TTestForm"), "Translated"));
  EXPECT_FALSE(FindFormDescription("TOtherForm")) << "a satellite without it has none";
  EXPECT_TRUE(
      Mentions(FindResource(nullptr, TResourceType::FormDescription, "TTestForm"), "Varnix Kormiz"))
      << "the executable's own description stays reachable";

  // Bitmaps come from the satellite when it has them, else from the executable.
  EXPECT_EQ(LoadBitmapResource("ARROW").width(), 4);
  EXPECT_EQ(LoadBitmapResource("MARK").width(), 2);
  EXPECT_TRUE(LoadBitmapResource("NOSUCH").isNull());

  // Switching again releases the satellite that was in force.
  SetResourceModule(TResourceModule::Load(EnglishSatellite()));
  ASSERT_NE(CurrentResourceModule(), nullptr);
  EXPECT_FALSE(QFile::exists(":" + firstRoot + "/forms/TTestForm"));
  EXPECT_TRUE(Mentions(FindFormDescription("TTestForm"), "Translated"));

  SetResourceModule(nullptr);
  EXPECT_TRUE(Mentions(FindFormDescription("TTestForm"), "Varnix Kormiz"));
  EXPECT_EQ(LoadBitmapResource("ARROW").width(), 3);
}

TEST_F(ResourceModuleTest, FilesThatAreNoSatelliteAreNotLoaded) {
  EXPECT_EQ(TResourceModule::Load(SatelliteFileName(ModuleFileName(), "XYZ")), nullptr);
  EXPECT_EQ(TResourceModule::Load(ModuleFileName()), nullptr) << "not a resource file";
}

} // namespace
} // namespace vx
