/*
 * Tests TReader and the class registry it relies on. Each test class registers its plain
 * properties, set properties, object properties, events and published methods once. A description
 * read into a TTestDataModule must create components owned by the root and set their properties
 * through those adapters. Events must bind to methods of the root, component references must
 * resolve within and across modules, and Loaded must run in reading order after loading. Setters
 * and Loaded append to gLog, so the tests see what ran and when. Further tests cover
 * TAsInheritedReader, error messages, the root's class check and forms loaded from a resource
 * provider that can be swapped.
 */
#include "framework/Reader.h"

#include "framework/ClassRegistry.h"
#include "framework/Collection.h"
#include "framework/DataModule.h"
#include "framework/Modules.h"
#include "framework/Resources.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vx {
namespace {

// What the test components did, in order.
std::vector<std::string> gLog;

// Mapped to identifiers by TestAlignmentIdents; that table gives the names the reader accepts and
// the ones its error message lists.
enum TTestAlignment { taLeftJustify, taRightJustify, taCenter };
const TEnumIdents<TTestAlignment> TestAlignmentIdents = {
    {taLeftJustify, "taLeftJustify"}, {taRightJustify, "taRightJustify"}, {taCenter, "taCenter"}};

// Used both as a bit set in a uint8_t (Options) and as a std::set (Flags), so both kinds of set
// adapter are exercised.
enum TTestOption { toFirst, toSecond, toThird };
const TEnumIdents<TTestOption> TestOptionIdents = {
    {toFirst, "toFirst"}, {toSecond, "toSecond"}, {toThird, "toThird"}};

class TTestSource;

class TTestField : public TComponent {
public:
  using TComponent::TComponent;

  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(const std::string& value) {
    // The log entry records whether the setter ran while the component was still loading.
    gLog.push_back(Name() + ".SetFieldName" + (IsLoading() ? " loading" : ""));
    fieldName_ = value;
  }
  const std::string& DisplayLabel() const { return displayLabel_; }
  void SetDisplayLabel(const std::string& value) { displayLabel_ = value; }
  int Size() const { return size_; }
  void SetSize(int value) { size_ = value; }
  bool Required() const { return required_; }
  void SetRequired(bool value) { required_ = value; }
  TTestAlignment Alignment() const { return alignment_; }
  void SetAlignment(TTestAlignment value) { alignment_ = value; }
  double Factor() const { return factor_; }
  void SetFactor(double value) { factor_ = value; }
  uint8_t Options() const { return options_; }
  void SetOptions(uint8_t value) { options_ = value; }
  const std::vector<std::string>& Items() const { return items_; }
  void SetItems(const std::vector<std::string>& value) { items_ = value; }

  TTestSource* Source() const { return source_; }
  // Defined below, once TTestSource is complete.
  void SetParentComponent(TComponent* parent) override;
  void Loaded() override {
    TComponent::Loaded();
    gLog.push_back(Name() + ".Loaded");
  }

  // Empty until the reader binds it to a method of the root named in the description.
  std::function<void(TTestField& sender)> OnChange;

private:
  std::string fieldName_, displayLabel_;
  int size_ = 0;
  bool required_ = false;
  TTestAlignment alignment_ = taLeftJustify;
  double factor_ = 0;
  uint8_t options_ = 0;
  std::vector<std::string> items_;
  // Set from the enclosing component during reading, not through a registered property.
  TTestSource* source_ = nullptr;
};

// Precision is registered on this class alone, to show that properties pass down to derived
// classes but not up to base ones.
class TTestFloatField : public TTestField {
public:
  using TTestField::TTestField;
  uint8_t Precision() const { return precision_; }
  void SetPrecision(uint8_t value) { precision_ = value; }

private:
  uint8_t precision_ = 15;
};

// A persistent object rather than a component: it is reached through an object property such as
// Font.Name, and an object block cannot create it.
class TTestFont : public TPersistent {
public:
  const std::string& Name() const { return name_; }
  void SetName(const std::string& value) { name_ = value; }
  int Height() const { return height_; }
  void SetHeight(int value) { height_ = value; }

private:
  std::string name_;
  int height_ = 0;
};

// A collection item; width_ starts at 64, which an item with no Width line keeps.
class TTestColumn : public TCollectionItem {
public:
  using TCollectionItem::TCollectionItem;
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& value) { title_ = value; }
  int Width() const { return width_; }
  void SetWidth(int value) { width_ = value; }
  const std::set<TTestOption>& Flags() const { return flags_; }
  void SetFlags(const std::set<TTestOption>& value) { flags_ = value; }

private:
  std::string title_;
  int width_ = 64;
  std::set<TTestOption> flags_;
};

// Remembers Active while loading and applies it in Loaded(), as record sets do.
class TTestSource : public TComponent {
public:
  using TComponent::TComponent;

  TTestField* Field() const { return field_; }
  void SetField(TTestField* value) { field_ = value; }
  bool Active() const { return active_; }
  // While loading, the value is only stored; Loaded applies it once every reference is resolved.
  void SetActive(bool value) {
    if (IsLoading()) {
      gLog.push_back(Name() + ".SetActive remembered");
      streamedActive_ = value;
      return;
    }
    active_ = value;
  }
  TTestFont& Font() { return font_; }
  TCollectionOf<TTestColumn>& Columns() { return columns_; }

  void Loaded() override {
    TComponent::Loaded();
    gLog.push_back(Name() + ".Loaded field=" + (field_ != nullptr ? field_->Name() : "none"));
    // The test checks that Active() is true after reading, so loading has ended by this call and
    // SetActive now sets active_.
    if (streamedActive_) SetActive(true);
  }

private:
  TTestField* field_ = nullptr;
  bool active_ = false;
  bool streamedActive_ = false;
  TTestFont font_;
  TCollectionOf<TTestColumn> columns_;
};

// The parent is the enclosing component in the description; dynamic_cast gives null for any other
// parent, such as the root module.
void TTestField::SetParentComponent(TComponent* parent) {
  source_ = dynamic_cast<TTestSource*>(parent);
}

// The root class: its registered methods are the handlers that an event line may name.
class TTestDataModule : public TDataModule {
public:
  using TDataModule::TDataModule;

  void FieldChange(TTestField& sender) { gLog.push_back(Name() + ".FieldChange " + sender.Name()); }
  // Registered with parameters unlike OnChange's, to provoke the mismatch error.
  void Other(int) {}

  void Loaded() override {
    TDataModule::Loaded();
    gLog.push_back(Name() + ".Loaded");
  }
};

class TTestForm : public TTestDataModule {
public:
  using TTestDataModule::TTestDataModule;
};

// The static initializer runs the registrations once per process, because registering the same
// class again throws, as RegistryInheritsPropertiesAndRefusesDuplicates shows.
void RegisterTestClasses() {
  static const bool registered = [] {
    // Each class is registered with its base class, so lookups on a derived class also find the
    // base's properties.
    RegisterClass<TTestField, TComponent>(
        "TTestField",
        {
            Property("FieldName", &TTestField::FieldName, &TTestField::SetFieldName),
            Property("DisplayLabel", &TTestField::DisplayLabel, &TTestField::SetDisplayLabel),
            Property("Size", &TTestField::Size, &TTestField::SetSize),
            Property("Required", &TTestField::Required, &TTestField::SetRequired),
            Property("Alignment", &TTestField::Alignment, &TTestField::SetAlignment,
                     TestAlignmentIdents),
            Property("Factor", &TTestField::Factor, &TTestField::SetFactor),
            SetProperty("Options", &TTestField::Options, &TTestField::SetOptions, TestOptionIdents),
            Property("Items", &TTestField::Items, &TTestField::SetItems),
            Event("OnChange", &TTestField::OnChange),
        });
    RegisterClass<TTestFloatField, TTestField>(
        "TTestFloatField",
        {Property("Precision", &TTestFloatField::Precision, &TTestFloatField::SetPrecision)});
    RegisterClass<TTestFont, TPersistent>(
        "TTestFont", {Property("Name", &TTestFont::Name, &TTestFont::SetName),
                      Property("Height", &TTestFont::Height, &TTestFont::SetHeight)});
    RegisterClass<TTestColumn, TCollectionItem>(
        "TTestColumn",
        {Property("Title", &TTestColumn::Title, &TTestColumn::SetTitle),
         Property("Width", &TTestColumn::Width, &TTestColumn::SetWidth),
         SetProperty("Flags", &TTestColumn::Flags, &TTestColumn::SetFlags, TestOptionIdents)});
    RegisterClass<TTestSource, TComponent>(
        "TTestSource", {Property("Field", &TTestSource::Field, &TTestSource::SetField),
                        Property("Active", &TTestSource::Active, &TTestSource::SetActive),
                        ObjectProperty("Font", &TTestSource::Font),
                        ObjectProperty("Columns", &TTestSource::Columns)});
    // Methods are listed apart from the properties; they are what event values bind to.
    RegisterClass<TTestDataModule, TDataModule>(
        "TTestDataModule", {},
        {Method("FieldChange", &TTestDataModule::FieldChange),
         Method("Other", &TTestDataModule::Other)});
    // No properties or methods of its own: everything comes from TTestDataModule.
    RegisterClass<TTestForm, TTestDataModule>("TTestForm");
    return true;
  }();
  (void)registered;
}

class Reader : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterTestClasses();
    gLog.clear();
  }

  // Reads a description into a new module.
  static std::unique_ptr<TTestDataModule> Read(const std::string& text) {
    // Each call makes a new root; its name comes from the description.
    auto module = std::make_unique<TTestDataModule>();
    // "Test" is the name that begins every error message from this reader.
    TReader(text, "Test").ReadRootComponent(*module);
    return module;
  }

  // Throws rather than returning null, so a missing component fails the test at once.
  template <class T> static T& Child(TComponent& root, const std::string& name) {
    auto* child = dynamic_cast<T*>(root.FindComponent(name));
    if (child == nullptr) throw std::runtime_error("no " + name);
    return *child;
  }
};

// Covers every property kind, a dotted object property, a collection, an event, a reference to a
// sibling and a component nested inside another.
constexpr const char* kDataModule = R"(object dmMain: TTestDataModule
  object fiName: TTestField
    FieldName = 'Name'
    DisplayLabel = 'Наименование'
    Size = 30
    Required = True
    Alignment = taCenter
    Factor = 2.5
    Options = [toFirst, toThird]
    Items = ( 'a' 'b''c' )
    OnChange = FieldChange
  end
  object srcMain: TTestSource
    Field = fiName
    Font.Name = 'MS Sans Serif'
    Font.Height = -11
    Columns = <
      item
        Title = 'Name'
        Width = 97
        Flags = [toSecond, toThird]
      end
      item
        Title = 'Input'
      end>
    object fiValue: TTestFloatField
      FieldName = 'Value'
      Precision = 3
    end
  end
end
)";

TEST_F(Reader, DataModuleCreatesChildrenSetsPropertiesAndBindsEvents) {
  auto module = Read(kDataModule);
  EXPECT_EQ(module->Name(), "dmMain");
  // Three components: fiValue is written inside srcMain, but it is still owned by the root.
  ASSERT_EQ(module->ComponentCount(), 3);
  auto& name = Child<TTestField>(*module, "fiName");
  // Components keep the order in which they were read.
  EXPECT_EQ(module->Components(0), &name);
  EXPECT_EQ(name.Owner(), module.get());
  EXPECT_EQ(name.FieldName(), "Name");
  EXPECT_EQ(name.DisplayLabel(), "Наименование");
  EXPECT_EQ(name.Size(), 30);
  EXPECT_TRUE(name.Required());
  EXPECT_EQ(name.Alignment(), taCenter);
  EXPECT_EQ(name.Factor(), 2.5);
  // Options is a bit set: toFirst is 0 and toThird is 2, so the value is 1|4 = 5.
  EXPECT_EQ(name.Options(), (1 << toFirst) | (1 << toThird));
  // Inside the list, 'b''c' becomes b'c.
  EXPECT_EQ(name.Items(), (std::vector<std::string>{"a", "b'c"}));
  // fiName's parent is the root module, not a TTestSource, so Source stays null.
  EXPECT_EQ(name.Source(), nullptr);

  ASSERT_TRUE(name.OnChange);
  name.OnChange(name);
  EXPECT_EQ(gLog.back(), "dmMain.FieldChange fiName");

  auto& source = Child<TTestSource>(*module, "srcMain");
  EXPECT_EQ(source.Field(), &name);
  EXPECT_EQ(source.Font().Name(), "MS Sans Serif");
  EXPECT_EQ(source.Font().Height(), -11);
  ASSERT_EQ(source.Columns().Count(), 2);
  EXPECT_EQ(source.Columns().Items(0).Title(), "Name");
  EXPECT_EQ(source.Columns().Items(0).Width(), 97);
  EXPECT_EQ(source.Columns().Items(0).Flags(), (std::set<TTestOption>{toSecond, toThird}));
  // The second item has no Width line, so it keeps 64.
  EXPECT_EQ(source.Columns().Items(1).Width(), 64);

  // A nested block is owned by the root; the enclosing component is its parent.
  auto& value = Child<TTestFloatField>(*module, "fiValue");
  EXPECT_EQ(value.Owner(), module.get());
  EXPECT_EQ(value.Source(), &source);
  EXPECT_EQ(value.FieldName(), "Value");
  EXPECT_EQ(value.Precision(), 3);

  // The adapters read the values back by kind.
  const TClassInfo& fieldClass = *ClassOf(value);
  // Property lookup ignores case; fiValue never set Alignment, so the adapter returns the
  // default's identifier.
  EXPECT_EQ(fieldClass.FindProperty("alignment")->Get(value), TValue(TIdent{"taLeftJustify"}));
  EXPECT_EQ(ClassOf(name)->FindProperty("Options")->Get(name),
            TValue(TIdentSet{{"toFirst", "toThird"}}));
  // Integers come back as int64_t whatever the property's own type, here uint8_t.
  EXPECT_EQ(fieldClass.FindProperty("Precision")->Get(value), TValue(int64_t{3}));
  EXPECT_EQ(ClassOf(source)->FindProperty("Field")->Get(source),
            TValue(static_cast<TComponent*>(&name)));
}

TEST_F(Reader, RegistryInheritsPropertiesAndRefusesDuplicates) {
  // Class lookup ignores case.
  const TClassInfo* floatField = FindClass("ttestfloatfield");
  ASSERT_NE(floatField, nullptr);
  EXPECT_TRUE(floatField->InheritsFrom(*FindClass("TComponent")));
  EXPECT_NE(floatField->FindProperty("FieldName"), nullptr);
  // Precision belongs to the derived class only.
  EXPECT_EQ(FindClass("TTestField")->FindProperty("Precision"), nullptr);

  TComponent owner;
  TComponent& created = floatField->CreateComponent(owner);
  EXPECT_NE(dynamic_cast<TTestFloatField*>(&created), nullptr);
  EXPECT_EQ(created.Owner(), &owner);
  // A persistent class that is not a component cannot be created.
  EXPECT_FALSE(FindClass("TTestFont")->CanCreate());

  try {
    // The same C++ type under a new name is refused, and the message names the existing
    // registration.
    RegisterClass<TTestField, TComponent>("TTestField2");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Class TTestField2 is already registered as TTestField");
  }
  struct TOther : TComponent {
    using TComponent::TComponent;
  };
  // A new type under an existing name, differing only in case, is refused as well.
  EXPECT_THROW((RegisterClass<TOther, TComponent>("TTESTFIELD")), Exception);
}

TEST_F(Reader, ReferencesToOtherModulesResolveAfterLoading) {
  auto data = Read("object dmData: TTestDataModule\n"
                   "  object fiShared: TTestField\n"
                   "  end\n"
                   "end\n");
  // Reading a module registers it by its name, which is found regardless of case.
  EXPECT_EQ(FindModule("DMDATA"), data.get());
  auto view = Read("object fmView: TTestDataModule\n"
                   "  object srcView: TTestSource\n"
                   "    Field = dmData.fiShared\n"
                   "  end\n"
                   "end\n");
  // "dmData.fiShared" names a component of another, already loaded module.
  EXPECT_EQ(Child<TTestSource>(*view, "srcView").Field(), &Child<TTestField>(*data, "fiShared"));

  // Destroying a module unregisters it, so a later reference to it fails at the position of the
  // value: column 13 comes after four spaces, "Field" and " = ".
  data.reset();
  EXPECT_EQ(FindModule("dmData"), nullptr);
  try {
    Read("object fmView2: TTestDataModule\n"
         "  object srcView: TTestSource\n"
         "    Field = dmData.fiShared\n"
         "  end\n"
         "end\n");
    ADD_FAILURE();
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Test, line 3, column 13: Component dmData.fiShared not found");
  }
}

TEST_F(Reader, LoadedRunsInReadingOrderAfterReferencesAreSet) {
  auto module = Read("object dmMain: TTestDataModule\n"
                     "  object srcMain: TTestSource\n"
                     "    Active = True\n"
                     "    Field = fiLater\n"
                     "  end\n"
                     "  object fiLater: TTestField\n"
                     "    FieldName = 'X'\n"
                     "  end\n"
                     "end\n");
  // The setters run during loading. Loaded runs after the whole description is read and the
  // forward reference to fiLater is set, first for the root and then for each child in reading
  // order.
  EXPECT_EQ(gLog, (std::vector<std::string>{"srcMain.SetActive remembered",
                                            "fiLater.SetFieldName loading", "dmMain.Loaded",
                                            "srcMain.Loaded field=fiLater", "fiLater.Loaded"}));
  auto& source = Child<TTestSource>(*module, "srcMain");
  EXPECT_TRUE(source.Active());
  for (int i = 0; i < module->ComponentCount(); ++i)
    EXPECT_FALSE(module->Components(i)->IsLoading());
  EXPECT_FALSE(module->IsLoading());

  // After loading, setters act at once.
  gLog.clear();
  // After loading, the log entry no longer carries the " loading" suffix.
  Child<TTestField>(*module, "fiLater").SetFieldName("Y");
  EXPECT_EQ(gLog, std::vector<std::string>{"fiLater.SetFieldName"});
}

TEST_F(Reader, FailedReadLeavesNoComponentLoading) {
  auto module = std::make_unique<TTestDataModule>();
  EXPECT_THROW(TReader("object dmMain: TTestDataModule\n"
                       "  object srcMain: TTestSource\n"
                       "    Field = nowhere\n"
                       "  end\n"
                       "end\n")
                   .ReadRootComponent(*module),
               EReadError);
  // The failed reference leaves srcMain created. Neither srcMain nor the root is left loading, and
  // no Loaded call is logged.
  EXPECT_FALSE(module->IsLoading());
  EXPECT_FALSE(Child<TTestSource>(*module, "srcMain").IsLoading());
  EXPECT_TRUE(gLog.empty()); // no Loaded()
}

TEST_F(Reader, AsInheritedReaderUpdatesExistingComponentsInPlace) {
  auto module = Read(kDataModule);
  auto& name = Child<TTestField>(*module, "fiName");
  gLog.clear();
  // Object blocks here find existing components by name instead of creating them.
  TAsInheritedReader("object dmMain: TTestDataModule\n"
                     "  object fiName: TTestField\n"
                     "    DisplayLabel = 'Name'\n"
                     "  end\n"
                     "  object srcMain: TTestSource\n"
                     "    Columns = < item Title = 'Only' end >\n"
                     "  end\n"
                     "end\n")
      .ReadRootComponent(*module);
  EXPECT_EQ(module->ComponentCount(), 3);
  EXPECT_EQ(&Child<TTestField>(*module, "fiName"), &name);
  EXPECT_EQ(name.DisplayLabel(), "Name");
  EXPECT_EQ(name.FieldName(), "Name"); // not in the description: kept
  auto& source = Child<TTestSource>(*module, "srcMain");
  // A collection in the description replaces the items: there were two before and one after.
  ASSERT_EQ(source.Columns().Count(), 1);
  EXPECT_EQ(source.Columns().Items(0).Title(), "Only");
  // Loaded still runs for the root and for each component in order, even though none was created.
  EXPECT_EQ(gLog, (std::vector<std::string>{"dmMain.Loaded", "fiName.Loaded",
                                            "srcMain.Loaded field=fiName"}));

  try {
    TAsInheritedReader("object dmMain: TTestDataModule\n"
                       "  object fiName: TTestField\n"
                       "    DisplayLabel = 'Title'\n"
                       "  end\n"
                       "  object fiGhost: TTestField\n"
                       "  end\n"
                       "end\n")
        .ReadRootComponent(*module);
    ADD_FAILURE();
  } catch (const EReadError& e) {
    // A block naming no existing component fails, but the changes read before it stay.
    EXPECT_STREQ(e.what(), "Ancestor for 'fiGhost' not found");
  }
  EXPECT_EQ(name.DisplayLabel(), "Title"); // read before the failure: stays applied
  // The failed read creates no component and leaves none loading.
  EXPECT_EQ(module->ComponentCount(), 3);
  EXPECT_FALSE(name.IsLoading());
  EXPECT_FALSE(module->IsLoading());
}

TEST_F(Reader, BadDescriptionsFailWithClearMessages) {
  struct TCase {
    const char* body; // between the root's first line and its "end"
    const char* message;
  };
  const TCase cases[] = {
      {"  object x: TNoSuch\n  end\n", "line 2, column 3: Class TNoSuch not found"},
      {"  object x: TTestFont\n  end\n",
       "line 2, column 3: Class TTestFont is not a component class"},
      {"  object x: TTestField\n  end\n  object X: TTestField\n  end\n",
       "line 4, column 3: A component named X already exists"},
      {"  object x: TTestField\n    Colour = 1\n  end\n",
       "line 3, column 5: Property TTestField.Colour does not exist"},
      {"  object x: TTestField\n    OnChange = NoSuchHandler\n  end\n",
       "line 3, column 16: Method TTestDataModule.NoSuchHandler not found"},
      {"  object x: TTestField\n    OnChange = Other\n  end\n",
       "line 3, column 16: Method TTestDataModule.Other does not fit event TTestField.OnChange: "
       "the method's parameters differ from the event's"},
      {"  object x: TTestField\n    Alignment = taMiddle\n  end\n",
       "line 3, column 17: Invalid value for property TTestField.Alignment: 'taMiddle' is not one "
       "of taLeftJustify, taRightJustify, taCenter"},
      {"  object x: TTestField\n    Options = [toFirst, toFourth]\n  end\n",
       "Invalid value for property TTestField.Options: 'toFourth' is not one of toFirst, "
       "toSecond, toThird"},
      {"  object x: TTestField\n    Size = '30'\n  end\n",
       "line 3, column 12: Invalid value for property TTestField.Size: an integer is expected"},
      {"  object x: TTestField\n    Required = Yes\n  end\n",
       "Invalid value for property TTestField.Required: True or False is expected"},
      {"  object x: TTestField\n    Factor = 1E400\n  end\n",
       "Invalid value for property TTestField.Factor: 1E400 is out of range"},
      {"  object x: TTestFloatField\n    Precision = 300\n  end\n",
       "Invalid value for property TTestFloatField.Precision: 300 is out of range (0 to 255)"},
      {"  object x: TTestField\n    FieldName.Size = 1\n  end\n",
       "line 3, column 5: Property TTestField.FieldName has no properties of its own"},
      {"  object x: TTestSource\n    Font = 'Arial'\n  end\n",
       "line 3, column 12: Property TTestSource.Font is an object; set its properties as "
       "Font.Name"},
      {"  object x: TTestSource\n    Font.Colour = 1\n  end\n",
       "line 3, column 5: Property TTestFont.Colour does not exist"},
      {"  object x: TTestSource\n    Field = nowhere\n  end\n",
       "line 3, column 13: Component nowhere not found"},
      {"  object x: TTestSource\n    Field = dmMain\n  end\n",
       "line 3, column 13: Invalid value for property TTestSource.Field: component 'dmMain' of "
       "class TTestDataModule is not a TTestField"},
      {"  inherited x: TTestField\n  end\n", "Ancestor for 'x' not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    try {
      Read(std::string("object dmMain: TTestDataModule\n") + c.body + "end\n");
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      // Only a part of the message is matched, and some cases leave out the position.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST_F(Reader, RootMustBeOfTheDescribedClass) {
  TTestDataModule module;
  try {
    // The description's class, TTestSource, is neither the root's class nor an ancestor of it, so
    // reading fails at the first line.
    TReader("object srcMain: TTestSource\nend\n", "Test").ReadRootComponent(module);
    ADD_FAILURE();
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(),
                 "Test, line 1, column 1: A description of TTestSource cannot be read into a "
                 "TTestDataModule");
  }
  // An ancestor's description fits.
  TTestForm form;
  // TTestForm derives from TTestDataModule, so a TTestDataModule description reads into it, and
  // the name comes from the description.
  TReader("object fmForm: TTestDataModule\nend\n").ReadRootComponent(form);
  EXPECT_EQ(form.Name(), "fmForm");
}

// The stored descriptions of an in-memory resource module.
class TMapResources : public TResourceProvider {
public:
  // Looked up by exact class name; nullopt when there is none.
  std::optional<std::string> FindDescription(const std::string& className) const override {
    auto it = descriptions.find(className);
    if (it == descriptions.end()) return std::nullopt;
    return it->second;
  }
  std::map<std::string, std::string> descriptions;
};

TEST_F(Reader, FormsAreMadeAndReloadedFromResourcesByClassName) {
  TMapResources resources;
  // The previous provider is kept so it can be restored at the end.
  TResourceProvider* previous = SetResourceProvider(&resources);
  TTestForm form;
  try {
    // With no description for TTestForm, Init throws, while Reload returns false.
    InitComponentFromResources(form);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Resource TTestForm not found");
  }
  EXPECT_FALSE(ReloadComponentFromResources(form));

  // The ancestor's description first, then the form's, which names the inherited field.
  resources.descriptions["TTestDataModule"] = "object dmBase: TTestDataModule\n"
                                              "  object fiName: TTestField\n"
                                              "    FieldName = 'Name'\n"
                                              "  end\n"
                                              "end\n";
  // The form's description starts with "inherited", so the ancestor's description is read first
  // and fiName exists when the inherited block names it.
  resources.descriptions["TTestForm"] = "inherited fmForm: TTestForm\n"
                                        "  inherited fiName: TTestField\n"
                                        "    DisplayLabel = 'Наименование'\n"
                                        "  end\n"
                                        "  object srcMain: TTestSource\n"
                                        "    Field = fiName\n"
                                        "  end\n"
                                        "end\n";
  InitComponentFromResources(form);
  EXPECT_EQ(form.Name(), "fmForm");
  // fiName comes from the ancestor and srcMain from the form, giving 2.
  ASSERT_EQ(form.ComponentCount(), 2);
  auto& name = Child<TTestField>(form, "fiName");
  // FieldName comes from the ancestor's description and DisplayLabel from the form's.
  EXPECT_EQ(name.FieldName(), "Name");
  EXPECT_EQ(name.DisplayLabel(), "Наименование");
  EXPECT_EQ(Child<TTestSource>(form, "srcMain").Field(), &name);

  // A satellite's translated description, read into the existing components.
  TMapResources satellite;
  satellite.descriptions["TTestForm"] = "object fmForm: TTestForm\n"
                                        "  object fiName: TTestField\n"
                                        "    DisplayLabel = 'Name'\n"
                                        "  end\n"
                                        "end\n";
  SetResourceProvider(&satellite);
  // Reload reads the satellite's description into the existing components: the same fiName object,
  // the same count and a new label.
  EXPECT_TRUE(ReloadComponentFromResources(form));
  EXPECT_EQ(&Child<TTestField>(form, "fiName"), &name);
  EXPECT_EQ(name.DisplayLabel(), "Name");
  EXPECT_EQ(form.ComponentCount(), 2);
  // Puts back the provider saved at the start.
  SetResourceProvider(previous);
}

} // namespace
} // namespace vx
