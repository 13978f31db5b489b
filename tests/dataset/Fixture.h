// What the record-set tests share: a log of events and notifications, a data link that
// writes into it, and a record set shaped like the solver's variables table (Name, Value
// and a calculated Output) over the memory record set.
#pragma once

#include "dataset/DataLink.h"
#include "dataset/DataSource.h"
#include "dataset/FloatFields.h"
#include "dataset/StringFields.h"
#include "support/MemoryDataSet.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vx::test {

class TEventLog {
public:
  void Add(std::string entry) { entries_.push_back(std::move(entry)); }
  // The entries so far; the log starts again.
  std::vector<std::string> Take() { return std::exchange(entries_, {}); }

  // Logs every event of the record set under its own name.
  void Watch(TDataSet& dataSet);
  // Logs the data source's events as "ds:OnStateChange", "ds:OnDataChange", ...
  void Watch(TDataSource& dataSource);

private:
  std::vector<std::string> entries_;
};

// Logs each data event it receives ("link:DataSetScroll 0") and the state changes it
// derives ("link:ActiveChanged").
class TRecordingLink : public TDataLink {
public:
  TRecordingLink(TEventLog& log, std::string name = "link") : log_(log), name_(std::move(name)) {}
  ~TRecordingLink() override { SetDataSource(nullptr); }

  void DataEvent(TDataEvent event, TDataEventInfo& info) override;

  // What the scrolled handler received last.
  int LastScroll = 0;
  // Set to take the focus of FocusControl events.
  bool TakesFocus = false;
  // Called when the link must push its edit into the fields.
  std::function<void()> OnUpdateData;

protected:
  void ActiveChanged() override { log_.Add(name_ + ":ActiveChanged"); }
  void EditingChanged() override { log_.Add(name_ + ":EditingChanged"); }
  void DataSetScrolled(int distance) override { LastScroll = distance; }
  void FocusControl(TField*& field) override;
  void UpdateData() override {
    if (OnUpdateData) OnUpdateData();
  }

private:
  TEventLog& log_;
  std::string name_;
};

const char* EventName(TDataEvent event);

// A data module holding a memory record set "taVars" with persistent fields Name
// (String 30, required, labelled "Наименование"), Value (Float) and the calculated
// Output (Float, "0.000"), a data source and a recording link on it.
class TVars {
public:
  TVars();
  // Opens the record set and adds `count` records named "A", "B", ... with values 1, 2, ...
  void OpenWith(int count);
  // The Name of the active record.
  std::string Current() const { return name->AsString(); }

  TEventLog log; // outlives the module, whose closing is logged
  TComponent module{nullptr};
  TMemoryDataSet* table = nullptr;
  TStringField* name = nullptr;
  TFloatField* value = nullptr;
  TFloatField* output = nullptr;
  TDataSource* source = nullptr;
  std::unique_ptr<TRecordingLink> link;
};

} // namespace vx::test
