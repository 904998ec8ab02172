#pragma once
// The job list as the view shows it: a thin Qt model over JobList. Every change
// goes through here so the view hears of it; progress changes cells, not rows.

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "job_list.h"
#include "queue_file.h"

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
  // The row that names the engine task of that id in column 8, wherever it
  // has moved; -1 when none does.
  int rowOfTask(int taskId) const;
  // Columns 4 to 7 of the task's row from a progress report.
  void applyProgress(const TProgressInfo& info);
  // "100%" in column 4 of the task's row, and the name the file really got
  // when the engine gives one (full path; empty: the planned name stands).
  void markFinished(int taskId, const std::string& outputFile = {});
  // "失败" in column 4 of the task's row (its time and size stay), with the
  // reason as the cell's tooltip.
  void markFailed(int taskId, const QString& reason);
  // How each row's last conversion went: Done, Failed, or Waiting (not yet,
  // stopped, or a new batch started).
  QueuedStatus status(int index) const;
  void setAllWaiting();  // a batch starts: the failure marks and reasons of the last one go
  // The row's estimated output size (column 31 shows it; "" when unknown).
  std::optional<int64_t> estimate(int index) const;
  void setEstimate(int index, std::optional<int64_t> bytes);
  // The row's file's tracks as last read, for the words of its choice of
  // tracks (the tooltip of its input and output cells).
  const std::vector<TTrackInfo>& tracks(int index) const;
  void setTracks(int index, std::vector<TTrackInfo> tracks);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  void cellsChanged(int row, const std::vector<int>& columns);
  void choiceTipChanged(int row);  // the tooltip of the input and output cells

  // What the view shows beside the row's columns; in the rows' order.
  struct RowState {
    QueuedStatus status = QueuedStatus::Waiting;
    QString reason;  // why it failed
    std::optional<int64_t> estimate;
    std::vector<TTrackInfo> tracks;
  };
  JobList m_jobs;
  std::vector<RowState> m_states;
};

}  // namespace vantoro::app
