// TDataSource: the connection between one record set and the data links of its clients
// (a grid, controls bound to single fields). It mirrors the record set's state and passes
// the record set's data events on to its links.
#pragma once

#include "dataset/DataSetTypes.h"
#include "framework/Component.h"

#include <functional>
#include <vector>

namespace vx {

class TDataLink;
class TDataSet;
class TField;

class TDataSource : public TComponent {
public:
  explicit TDataSource(TComponent* owner = nullptr);
  ~TDataSource() override;

  // Published properties.
  TDataSet* DataSet() const { return dataSet_; }
  // Fails with "Circular datalinks are not allowed" when the record set follows this data
  // source, directly or through others.
  void SetDataSet(TDataSet* value);
  bool AutoEdit() const { return autoEdit_; }
  void SetAutoEdit(bool value) { autoEdit_ = value; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);

  // Events.
  std::function<void(TDataSource& sender)> OnStateChange;
  std::function<void(TDataSource& sender, TField* field)> OnDataChange;
  std::function<void(TDataSource& sender)> OnUpdateData;

  // The record set's state; Inactive when disabled or without a record set.
  TDataSetState State() const { return state_; }
  // Puts the record set into Edit when AutoEdit is set and it is browsing.
  void Edit();
  // Whether the record set follows this data source, directly or through others.
  bool IsLinkedTo(const TDataSet* dataSet) const;
  const std::vector<TDataLink*>& DataLinks() const { return dataLinks_; }

private:
  friend class TDataSet;
  friend class TDataLink;

  void AddDataLink(TDataLink* link);
  void RemoveDataLink(TDataLink* link);
  void UpdateState();
  void SetState(TDataSetState value);
  void DataEvent(TDataEvent event, TDataEventInfo& info);
  // Links whose single-field flag equals `singleField`, last attached first.
  void NotifyLinks(TDataEvent event, TDataEventInfo& info, bool singleField);

  TDataSet* dataSet_ = nullptr;
  bool autoEdit_ = true;
  bool enabled_ = true;
  TDataSetState state_ = TDataSetState::Inactive;
  std::vector<TDataLink*> dataLinks_;
};

} // namespace vx
