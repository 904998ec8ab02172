#include "job_table_model.h"

#include "naming.h"
#include "progress_text.h"
#include "text_formats.h"
#include "track_rows.h"

namespace vantoro::app {

namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

int JobTableModel::append(const JobRow& row) {
  const int index = m_jobs.size();
  beginInsertRows({}, index, index);
  m_jobs.append(row);
  m_states.emplace_back();
  endInsertRows();
  return index;
}

void JobTableModel::setRow(int index, const JobRow& row) {
  const std::vector<int> changed = m_jobs.setRow(index, row);
  cellsChanged(index, changed);
  for (const int column : changed) {
    if (column == kColAudioTracks || column == kColSubtitleTracks || column == kColBurnSubtitle) {
      choiceTipChanged(index);
      break;
    }
  }
}

void JobTableModel::remove(int index, engine::MediaEngine& engine) {
  if (!m_jobs.contains(index)) return;
  beginRemoveRows({}, index, index);
  m_jobs.remove(index, engine);
  m_states.erase(m_states.begin() + index);
  endRemoveRows();
}

void JobTableModel::clear(engine::MediaEngine& engine) {
  beginResetModel();
  m_jobs.clear(engine);
  m_states.clear();
  endResetModel();
}

int JobTableModel::move(int index, int step) {
  const int neighbour = m_jobs.move(index, step);
  if (neighbour < 0) return neighbour;
  std::swap(m_states[static_cast<size_t>(index)], m_states[static_cast<size_t>(neighbour)]);
  const int first = std::min(index, neighbour), last = std::max(index, neighbour);
  emit dataChanged(this->index(first, 0), this->index(last, kJobRowColumnCount - 1));
  return neighbour;
}

RenameOutcome JobTableModel::rename(int index, std::string_view typed, const Preset* shownPreset) {
  const RenameOutcome outcome = m_jobs.rename(index, typed, shownPreset);
  if (outcome.result == RenameOutcome::Result::Renamed) cellsChanged(index, {kColOutputName});
  return outcome;
}

int JobTableModel::rowOfTask(int taskId) const {
  for (int i = 0; i < m_jobs.size(); ++i)
    if (taskIdOf(m_jobs.row(i)) == taskId) return i;
  return -1;
}

void JobTableModel::applyProgress(const TProgressInfo& info) {
  const int index = rowOfTask(info.TaskIndex);
  if (index < 0) return;
  JobRow changed = m_jobs.row(index);
  applyProgressToRow(changed, info);
  setRow(index, changed);
}

void JobTableModel::markFinished(int taskId, const std::string& outputFile) {
  const int index = rowOfTask(taskId);
  if (index < 0) return;
  JobRow changed = m_jobs.row(index);
  changed[kColProgress] = "100%";
  if (!outputFile.empty()) changed[kColOutputName] = fileNamePart(outputFile);
  RowState& state = m_states[static_cast<size_t>(index)];
  state.status = QueuedStatus::Done;
  state.reason.clear();
  setRow(index, changed);
}

void JobTableModel::markFailed(int taskId, const QString& reason) {
  const int index = rowOfTask(taskId);
  if (index < 0) return;
  RowState& state = m_states[static_cast<size_t>(index)];
  state.status = QueuedStatus::Failed;
  state.reason = reason;
  JobRow changed = m_jobs.row(index);
  changed[kColProgress] = "失败";
  setRow(index, changed);
  emit dataChanged(this->index(index, kColProgress), this->index(index, kColProgress), {Qt::ToolTipRole});
}

QueuedStatus JobTableModel::status(int index) const {
  return m_jobs.contains(index) ? m_states[static_cast<size_t>(index)].status : QueuedStatus::Waiting;
}

void JobTableModel::setAllWaiting() {
  for (int i = 0; i < count(); ++i) {
    RowState& state = m_states[static_cast<size_t>(i)];
    // A row that failed last time waits again: its mark goes, its progress texts stay.
    if (state.status == QueuedStatus::Failed) {
      JobRow changed = m_jobs.row(i);
      changed[kColProgress].clear();
      setRow(i, changed);
    }
    state.status = QueuedStatus::Waiting;
    state.reason.clear();
  }
  if (!m_states.empty())
    emit dataChanged(index(0, kColProgress), index(count() - 1, kColProgress), {Qt::ToolTipRole});
}

std::optional<int64_t> JobTableModel::estimate(int index) const {
  return m_jobs.contains(index) ? m_states[static_cast<size_t>(index)].estimate : std::nullopt;
}

void JobTableModel::setEstimate(int index, std::optional<int64_t> bytes) {
  if (!m_jobs.contains(index)) return;
  m_states[static_cast<size_t>(index)].estimate = bytes;
  JobRow changed = m_jobs.row(index);
  changed[kColEstimatedSize] = bytes ? sizeText(*bytes) : std::string();
  setRow(index, changed);
}

const std::vector<TTrackInfo>& JobTableModel::tracks(int index) const {
  static const std::vector<TTrackInfo> kNone;
  return m_jobs.contains(index) ? m_states[static_cast<size_t>(index)].tracks : kNone;
}

void JobTableModel::setTracks(int index, std::vector<TTrackInfo> tracks) {
  if (!m_jobs.contains(index)) return;
  m_states[static_cast<size_t>(index)].tracks = std::move(tracks);
  choiceTipChanged(index);
}

void JobTableModel::choiceTipChanged(int row) {
  for (const int column : {kColInput, kColOutputName})
    emit dataChanged(index(row, column), index(row, column), {Qt::ToolTipRole});
}

void JobTableModel::cellsChanged(int row, const std::vector<int>& columns) {
  for (const int column : columns) emit dataChanged(index(row, column), index(row, column), {Qt::DisplayRole});
}

int JobTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_jobs.size(); }

int JobTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kJobRowColumnCount; }

QVariant JobTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !m_jobs.contains(index.row())) return {};
  if (role == Qt::ToolTipRole && index.column() == kColProgress) {
    const QString& reason = m_states[static_cast<size_t>(index.row())].reason;
    return reason.isEmpty() ? QVariant() : QVariant(reason);
  }
  if (role == Qt::ToolTipRole && (index.column() == kColInput || index.column() == kColOutputName)) {
    const std::string said =
        trackChoiceSummary(m_jobs.row(index.row()), m_states[static_cast<size_t>(index.row())].tracks);
    return said.empty() ? QVariant() : QVariant(qs(said));
  }
  if (role != Qt::DisplayRole) return {};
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
