#include "framework/ui/ResourceModule.h"

#include <QFile>
#include <QResource>
#include <cctype>
#include <cstring>
#include <unicode/uloc.h>

namespace vx {
namespace {

std::unique_ptr<TResourceModule>& ProgramResources() {
  static std::unique_ptr<TResourceModule> module;
  return module;
}

QString ResourcePath(const TResourceModule* module, TResourceType type, const std::string& name) {
  const char* folder = type == TResourceType::FormDescription ? "/forms/" : "/bitmaps/";
  return ":" + (module != nullptr ? module->Root() : QString()) + folder +
         QString::fromStdString(name);
}

std::string Upper(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

} // namespace

TResourceModule::TResourceModule(std::filesystem::path fileName, QString root)
    : fileName_(std::move(fileName)), root_(std::move(root)) {}

std::unique_ptr<TResourceModule> TResourceModule::Load(const std::filesystem::path& fileName) {
  // Each load gets a root of its own, so that a module can be loaded while another one with
  // the same file is still registered.
  static int loads = 0;
  QString root = QString("/vx-module-%1").arg(++loads);
  if (!QResource::registerResource(QString::fromStdString(fileName.string()), root)) return nullptr;
  return std::unique_ptr<TResourceModule>(new TResourceModule(fileName, std::move(root)));
}

TResourceModule::~TResourceModule() {
  QResource::unregisterResource(QString::fromStdString(fileName_.string()), root_);
}

std::filesystem::path ModuleFileName() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

std::string LocaleLanguageName(unsigned lcid) {
  // A language-neutral identifier (25 for Russian) names its default sublanguage (1049).
  if (lcid < 0x400) lcid |= 0x400;
  // Windows' names for the common locales; they follow no rule that covers them all.
  static const struct {
    unsigned Lcid;
    const char* Name;
  } kWindowsNames[] = {
      {1025, "ARA"}, {1026, "BGR"}, {1027, "CAT"}, {1028, "CHT"}, {1029, "CSY"}, {1030, "DAN"},
      {1031, "DEU"}, {1032, "ELL"}, {1033, "ENU"}, {1034, "ESP"}, {1035, "FIN"}, {1036, "FRA"},
      {1037, "HEB"}, {1038, "HUN"}, {1039, "ISL"}, {1040, "ITA"}, {1041, "JPN"}, {1042, "KOR"},
      {1043, "NLD"}, {1044, "NOR"}, {1045, "PLK"}, {1046, "PTB"}, {1048, "ROM"}, {1049, "RUS"},
      {1050, "HRV"}, {1051, "SKY"}, {1053, "SVE"}, {1054, "THA"}, {1055, "TRK"}, {1058, "UKR"},
      {1059, "BEL"}, {1060, "SLV"}, {1061, "ETI"}, {1062, "LVI"}, {1063, "LTH"}, {1087, "KKZ"},
      {2052, "CHS"}, {2070, "PTG"},
  };
  for (const auto& known : kWindowsNames)
    if (known.Lcid == lcid) return known.Name;
  // Other locales: the language's two letters and the first letter of the region.
  UErrorCode status = U_ZERO_ERROR;
  char locale[ULOC_FULLNAME_CAPACITY] = {};
  uloc_getLocaleForLCID(lcid, locale, sizeof locale, &status);
  if (U_FAILURE(status) || locale[0] == 0) return {};
  char language[ULOC_LANG_CAPACITY] = {};
  char region[ULOC_COUNTRY_CAPACITY] = {};
  uloc_getLanguage(locale, language, sizeof language, &status);
  uloc_getCountry(locale, region, sizeof region, &status);
  if (U_FAILURE(status) || std::strlen(language) != 2 || region[0] == 0) return {};
  return Upper(std::string(language) + region[0]);
}

std::filesystem::path SatelliteFileName(const std::filesystem::path& program,
                                        const std::string& languageName) {
  return std::filesystem::path(program).replace_extension(languageName);
}

TResourceModule* CurrentResourceModule() {
  return ProgramResources().get();
}

TResourceModule* SetResourceModule(std::unique_ptr<TResourceModule> module) {
  ProgramResources() = std::move(module);
  return ProgramResources().get();
}

std::optional<QByteArray> FindResource(const TResourceModule* module, TResourceType type,
                                       const std::string& name) {
  QFile file(ResourcePath(module, type, name));
  if (name.empty() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

std::optional<std::string> FindFormDescription(const std::string& className) {
  std::optional<QByteArray> data =
      FindResource(CurrentResourceModule(), TResourceType::FormDescription, className);
  if (!data) return std::nullopt;
  return data->toStdString();
}

QPixmap LoadBitmapResource(const std::string& name) {
  std::optional<QByteArray> data =
      FindResource(CurrentResourceModule(), TResourceType::Bitmap, name);
  if (!data && CurrentResourceModule() != nullptr)
    data = FindResource(nullptr, TResourceType::Bitmap, name);
  QPixmap pixmap;
  if (data) pixmap.loadFromData(*data);
  return pixmap;
}

} // namespace vx
