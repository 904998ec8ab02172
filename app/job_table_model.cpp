/*
 * Keeps one row of texts per job, built by jobRow from the session, and answers the view from
 * those texts plus the session's current job for tooltips, the failure colour and mark, and what a
 * screen reader says. The window passes each session event to the matching method, which updates
 * m_rows and emits Qt's insert, remove, reset or dataChanged signals so the view stays in step.
 * Most methods check the index against both m_rows and the session, so an event for a job the
 * session does not hold leaves the rows as they are.
 */
#include "job_table_model.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QIcon>
#include <QStyle>
#include <utility>

#include "track_rows.h"

namespace vantoro::app {

namespace {

// Converts by pointer and length, so the view's text needs no terminating zero.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A failed row's text: a red that reads on the list's white as well as on grey.
const QColor kFailedText(0xC0, 0x1C, 0x28);

}  // namespace

// Builds a row for each job the session already holds, so the model matches the session before any
// event arrives.
JobTableModel::JobTableModel(const JobSession& session, QObject* parent)
    : QAbstractTableModel(parent), m_session(session) {
  for (const Job& job : session.jobs()) m_rows.push_back(jobRow(job));
}

// Returns a copy; an index outside 0..count()-1 gives a default-constructed JobRow.
JobRow JobTableModel::row(int index) const { return contains(index) ? m_rows[static_cast<size_t>(index)] : JobRow{}; }

// An index equal to count() is accepted and appends at the end, e.g. with 3 rows index 3 adds a
// fourth; the session must already hold the job there.
void JobTableModel::jobAdded(int index) {
  if (index < 0 || index > count() || !m_session.contains(index)) return;
  beginInsertRows({}, index, index);
  m_rows.insert(m_rows.begin() + index, jobRow(m_session.job(index)));
  endInsertRows();
}

void JobTableModel::jobChanged(int index) {
  if (!contains(index) || !m_session.contains(index)) return;
  const JobRow now = jobRow(m_session.job(index));
  JobRow& shown = m_rows[static_cast<size_t>(index)];
  // Finds the span of cells whose text differs; e.g. if only columns 2 and 4 changed, first is 2
  // and last is 4, and cells 2 to 4 are repainted, column 3 included.
  int first = -1, last = -1;
  for (int c = 0; c < kJobRowColumnCount; ++c) {
    if (shown[c] == now[c]) continue;
    if (first < 0) first = c;
    last = c;
  }
  shown = now;
  if (first >= 0) emit dataChanged(this->index(index, first), this->index(index, last), {Qt::DisplayRole});
  // The failure's reason and the words of the choice of tracks are tooltips.
  emit dataChanged(this->index(index, 0), this->index(index, kJobRowColumnCount - 1), {Qt::ToolTipRole});
  // A failed row's mark and colour, and what a screen reader says of its cells.
  emit dataChanged(this->index(index, 0), this->index(index, kJobRowColumnCount - 1),
                   {Qt::ForegroundRole, Qt::DecorationRole, Qt::AccessibleTextRole, Qt::AccessibleDescriptionRole});
}

// Checks only the model's own rows, not the session, before removing.
void JobTableModel::jobRemoved(int index) {
  if (!contains(index)) return;
  beginRemoveRows({}, index, index);
  m_rows.erase(m_rows.begin() + index);
  endRemoveRows();
}

// Swaps the two stored rows and repaints every row between them; e.g. from 5 to 2 repaints rows 2
// through 5, though only two rows changed.
void JobTableModel::jobMoved(int from, int to) {
  if (!contains(from) || !contains(to)) return;
  std::swap(m_rows[static_cast<size_t>(from)], m_rows[static_cast<size_t>(to)]);
  const int first = std::min(from, to), last = std::max(from, to);
  emit dataChanged(index(first, 0), index(last, kJobRowColumnCount - 1));
}

// A model reset, so the view drops every row at once instead of one removal per row.
void JobTableModel::listCleared() {
  beginResetModel();
  m_rows.clear();
  endResetModel();
}

// A flat table: a valid parent has no children, so only the top level has rows.
int JobTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

// Like rowCount, a valid parent has no columns.
int JobTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kJobRowColumnCount; }

QVariant JobTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !contains(index.row())) return {};
  const bool jobKnown = m_session.contains(index.row());
  // The progress cell's tooltip is the job's failure reason; no tooltip when the reason is empty
  // or the session lacks the job.
  if (role == Qt::ToolTipRole && index.column() == kColProgress) {
    if (!jobKnown || m_session.job(index.row()).failure.empty()) return {};
    return qs(m_session.job(index.row()).failure);
  }
  if (role == Qt::ToolTipRole && (index.column() == kColInput || index.column() == kColOutputName)) {
    if (!jobKnown) return {};
    // The summary is worked out from the stored row and the job's current tracks, on each tooltip
    // request.
    const std::string said = trackChoiceSummary(m_rows[static_cast<size_t>(index.row())], m_session.job(index.row()).tracks);
    // The cell shows the path cut in the middle: the whole of it here.
    if (index.column() == kColInput) {
      const QString path = qs(m_rows[static_cast<size_t>(index.row())][kColInput]);
      return said.empty() ? path : path + u'\n' + qs(said);
    }
    return said.empty() ? QVariant() : QVariant(qs(said));
  }
  if (role == Qt::AccessibleTextRole && index.column() == kColProgress) {
    // The bar is drawn; the value is said with what it is.
    const std::string& value = m_rows[static_cast<size_t>(index.row())][kColProgress];
    if (value.empty()) return {};
    // The progress column's caption, a space, then the stored value.
    return qs(jobColumns()[kColProgress].caption) + u' ' + qs(value);
  }
  // Colour, icon and descriptions apply only to a job whose status is Failed; any other job falls
  // through to the display text.
  const bool failed = jobKnown && m_session.job(index.row()).status == QueuedStatus::Failed;
  if (failed) {
    const QString reason = qs(m_session.job(index.row()).failure);
    if (role == Qt::ForegroundRole) return QBrush(kFailedText);
    if (role == Qt::DecorationRole && index.column() == kColInput)
      return QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical);
    if (role == Qt::AccessibleDescriptionRole && index.column() == kColProgress) return reason;
    if (role == Qt::AccessibleDescriptionRole && index.column() == kColInput)
      return QStringLiteral(u"转换失败：") + reason;
  }
  // Every role not handled above gives nothing; the display text comes from the stored row, not
  // the session.
  if (role != Qt::DisplayRole) return {};
  return qs(m_rows[static_cast<size_t>(index.row())][index.column()]);
}

QVariant JobTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical headers, other roles and sections out of range fall back to the base class.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kJobRowColumnCount)
    return QAbstractTableModel::headerData(section, orientation, role);
  return qs(jobColumns()[section].caption);
}

Qt::ItemFlags JobTableModel::flags(const QModelIndex& index) const {
  // Cells can be selected but not edited; an invalid index gets no flags.
  return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

}  // namespace vantoro::app
