#include "job_table_model.h"

#include "naming.h"
#include "progress_text.h"

namespace vantoro::app {

namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

int JobTableModel::append(const JobRow& row) {
  const int index = m_jobs.size();
  beginInsertRows({}, index, index);
  m_jobs.append(row);
  endInsertRows();
  return index;
}

void JobTableModel::setRow(int index, const JobRow& row) { cellsChanged(index, m_jobs.setRow(index, row)); }

void JobTableModel::remove(int index, engine::MediaEngine& engine) {
  if (!m_jobs.contains(index)) return;
  beginRemoveRows({}, index, index);
  m_jobs.remove(index, engine);
  endRemoveRows();
  // Task numbers may have moved down, wherever their rows stand.
  if (!m_jobs.empty())
    emit dataChanged(this->index(0, kColTaskNumber), this->index(m_jobs.size() - 1, kColTaskNumber));
}

void JobTableModel::clear(engine::MediaEngine& engine) {
  beginResetModel();
  m_jobs.clear(engine);
  endResetModel();
}

int JobTableModel::move(int index, int step) {
  const int neighbour = m_jobs.move(index, step);
  if (neighbour < 0) return neighbour;
  const int first = std::min(index, neighbour), last = std::max(index, neighbour);
  emit dataChanged(this->index(first, 0), this->index(last, kJobRowColumnCount - 1));
  return neighbour;
}

RenameOutcome JobTableModel::rename(int index, std::string_view typed, const Preset* shownPreset) {
  const RenameOutcome outcome = m_jobs.rename(index, typed, shownPreset);
  if (outcome.result == RenameOutcome::Result::Renamed) cellsChanged(index, {kColOutputName});
  return outcome;
}

void JobTableModel::applyProgress(const TProgressInfo& info) {
  if (!m_jobs.contains(info.TaskIndex)) return;
  JobRow changed = m_jobs.row(info.TaskIndex);
  applyProgressToRow(changed, info);
  setRow(info.TaskIndex, changed);
}

void JobTableModel::markFinished(int taskIndex, const std::string& outputFile) {
  if (!m_jobs.contains(taskIndex)) return;
  JobRow changed = m_jobs.row(taskIndex);
  changed[kColProgress] = "100%";
  if (!outputFile.empty()) changed[kColOutputName] = fileNamePart(outputFile);
  setRow(taskIndex, changed);
}

void JobTableModel::cellsChanged(int row, const std::vector<int>& columns) {
  for (const int column : columns) emit dataChanged(index(row, column), index(row, column), {Qt::DisplayRole});
}

int JobTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_jobs.size(); }

int JobTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kJobRowColumnCount; }

QVariant JobTableModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || !m_jobs.contains(index.row())) return {};
  return qs(m_jobs.row(index.row())[index.column()]);
}

QVariant JobTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kJobRowColumnCount)
    return QAbstractTableModel::headerData(section, orientation, role);
  return qs(jobColumns()[section].caption);
}

Qt::ItemFlags JobTableModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

}  // namespace vantoro::app
