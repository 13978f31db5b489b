#include "framework/ui/ResourceModule.h"

#include <QFile>
#include <QResource>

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

TResourceModuleProvider::TResourceModuleProvider() : previous_(SetResourceProvider(this)) {}

TResourceModuleProvider::~TResourceModuleProvider() {
  SetResourceProvider(previous_);
}

std::optional<std::string>
TResourceModuleProvider::FindDescription(const std::string& className) const {
  return FindFormDescription(className);
}

} // namespace vx
