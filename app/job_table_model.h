#pragma once
// The job list as the view shows it: a thin Qt model over JobList. Every change
// goes through here so the view hears of it; progress changes cells, not rows.

#include <QAbstractTableModel>

#include "job_list.h"

namespace vantoro::app {

class JobTableModel : public QAbstractTableModel {
 public:
  explicit JobTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  const JobList& jobs() const { return m_jobs; }
  int count() const { return m_jobs.size(); }
  // A copy; an empty row for an index out of range.
  JobRow row(int index) const { return m_jobs.contains(index) ? m_jobs.row(index) : JobRow{}; }

  int append(const JobRow& row);
  void setRow(int index, const JobRow& row);  // only the cells whose text changed are repainted
  void remove(int index, engine::MediaEngine& engine);
  void clear(engine::MediaEngine& engine);
  int move(int index, int step);
  RenameOutcome rename(int index, std::string_view typed, const Preset* shownPreset);
  // Columns 4 to 7 of the task's row from a progress report.
  void applyProgress(const TProgressInfo& info);
  // "100%" in column 4 of the task's row, and the name the file really got
  // when the engine gives one (full path; empty: the planned name stands).
  void markFinished(int taskIndex, const std::string& outputFile = {});

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  void cellsChanged(int row, const std::vector<int>& columns);

  JobList m_jobs;
};

}  // namespace vantoro::app
