#pragma once
// The job list as the view shows it: a thin Qt model over the job session.
// The window hands it the session's events; it keeps each job's row of texts
// and repaints only the cells whose text changed.

#include <QAbstractTableModel>
#include <QString>

#include <vector>

#include "job_session.h"

namespace vantoro::app {

class JobTableModel : public QAbstractTableModel {
 public:
  JobTableModel(const JobSession& session, QObject* parent = nullptr);

  int count() const { return static_cast<int>(m_rows.size()); }
  // The row the list shows of a job; an empty row for an index out of range.
  JobRow row(int index) const;

  // ---- the session's events, passed on by the window ----
  void jobAdded(int index);
  void jobChanged(int index);
  void jobRemoved(int index);
  void jobMoved(int from, int to);
  void listCleared();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  bool contains(int index) const { return index >= 0 && index < count(); }

  const JobSession& m_session;
  std::vector<JobRow> m_rows;  // jobRow of each job, as last told
};

}  // namespace vantoro::app
