// Resource modules: where the program finds its stored form descriptions and bitmaps.
//
// The executable embeds its resources through Qt's resource system: a form description under
// /forms/<class name>, a bitmap under /bitmaps/<name>. A satellite module holds translated
// copies of the same resources in a binary resource file (rcc --binary) beside the program,
// named after the executable with the language name as extension (kormiz.ENU). Loading a
// satellite registers it under a root of its own, so that it never shadows the executable's
// resources; releasing it unregisters it. The program's resource module, the one its lookups
// go to, is the executable until a satellite is installed. Used from the user-interface
// thread only.
#pragma once

#include "framework/Resources.h"

#include <QByteArray>
#include <QPixmap>
#include <QString>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vx {

enum class TResourceType { FormDescription, Bitmap };

class TResourceModule {
public:
  // Opens a satellite for its resources; null when the file is missing or not a resource file.
  static std::unique_ptr<TResourceModule> Load(const std::filesystem::path& fileName);
  ~TResourceModule();
  TResourceModule(const TResourceModule&) = delete;
  TResourceModule& operator=(const TResourceModule&) = delete;

  const std::filesystem::path& FileName() const { return fileName_; }
  // The resource path under which the module's resources appear while it is loaded.
  const QString& Root() const { return root_; }

private:
  TResourceModule(std::filesystem::path fileName, QString root);

  std::filesystem::path fileName_;
  QString root_;
};

// The full path of the running program.
std::filesystem::path ModuleFileName();

// The satellite of `program` for a language: the extension of its file name replaced by the
// language name, or the language name appended after a point when it has no extension.
std::filesystem::path SatelliteFileName(const std::filesystem::path& program,
                                        const std::string& languageName);

// The program's resource module; null while it is the executable itself.
TResourceModule* CurrentResourceModule();
// Makes `module` the program's resource module (null: the executable again) and releases
// the satellite that was in force before. Returns the module installed.
TResourceModule* SetResourceModule(std::unique_ptr<TResourceModule> module);

// The data of a resource of `module` (null: the executable); nullopt when it has none.
std::optional<QByteArray> FindResource(const TResourceModule* module, TResourceType type,
                                       const std::string& name);

// The stored description of a class in the program's resource module; nullopt when that
// module holds none.
std::optional<std::string> FindFormDescription(const std::string& className);

// The framework's source of stored descriptions over the program's resource module: while
// one lives, forms and data modules are read from the module in force.
class TResourceModuleProvider : public TResourceProvider {
public:
  TResourceModuleProvider();
  // Puts the provider that was in force before back.
  ~TResourceModuleProvider() override;

  std::optional<std::string> FindDescription(const std::string& className) const override;

private:
  TResourceProvider* previous_;
};

// A bitmap of the program's resource module, or of the executable when the satellite has no
// such bitmap; a null pixmap when neither has it.
QPixmap LoadBitmapResource(const std::string& name);

} // namespace vx
