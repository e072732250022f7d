/*
 * Shows batch jobs as table rows and carries row changes from any thread to the GUI thread.
 * ShowQueueItem and FileConverted build changes, Enqueue stores them under pendingLock_, and Flush
 * takes them out and gives them to the model's Apply. The reading methods see applied rows only,
 * so SaveResultList and ShowFailedOnly flush first. A row's image number is also its job status,
 * which the log lines and the failed-row filter rely on.
 */
#include "deckcvt/window/ztResultList.h"

#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/base/ztTextLines.h"
#include "deckcvt/batch/ztBatch.h"
#include "deckcvt/window/ztIcons.h"
#include "deckcvt/window/ztQtText.h"

#include <QAbstractTableModel>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <climits>

namespace {

// A row's Texts has no entry for the image, so a column's text sits at column - FileColumn.
enum { ImageColumn, FileColumn, ResultColumn, ColumnCount };

} // namespace

// The rows behind the view. Changed only on the GUI thread, through Apply.
class TztResultModel : public QAbstractTableModel {
public:
    struct TztRow {
        int Image = 0;
        std::vector<std::string> Texts;
        bool Shown = false; // false: made only to keep a later job at its index; its job comes next
    };

    explicit TztResultModel(QObject* parent) : QAbstractTableModel(parent) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // A valid parent is a row, and rows have no children; answering 0 keeps the tree view
        // flat.
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : ColumnCount;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        const TztRow& row = rows_[index.row()];
        if (role == Qt::DecorationRole && index.column() == ImageColumn)
            return TztIcons::Icon(row.Image);
        if ((role == Qt::DisplayRole || role == Qt::ToolTipRole) && index.column() != ImageColumn)
            return QtText(Shown(index.row(), index.column())); // the tip holds the whole text
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char* const captions[ColumnCount] = {"@", "File Name", "Result"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
            return QString::fromLatin1(captions[section]);
        return {};
    }

    const TztRow& Row(int index) const { return rows_.at(index); }

    std::string Text(int row, int column) const
    {
        const auto& texts = rows_.at(row).Texts;
        // The result, column 2, is Texts[1]. For the image column the subtraction wraps to a huge
        // number, which the column test below rejects before the item is used. A row with fewer
        // texts gives an empty string.
        const size_t item = static_cast<size_t>(column - FileColumn);
        return column != ImageColumn && item < texts.size() ? texts[item] : std::string();
    }

    // The text the window shows: a skipped job (success without a target) says so, although
    // its log line keeps the empty result.
    std::string Shown(int row, int column) const
    {
        std::string text = Text(row, column);
        if (column == ResultColumn && text.empty() && rows_.at(row).Image == TztIcons::Success)
            text = "Skipped: the target exists";
        return text;
    }

    // A waiting row becomes Image; a row that is not waiting keeps its image.
    void SetImageIfWaiting(int index, int image)
    {
        // An index without a row is ignored, so a caller need not check that the job is listed.
        if (index < 0 || static_cast<size_t>(index) >= rows_.size() || rows_[index].Image != TztIcons::Pending)
            return;
        rows_[index].Image = image;
        emit dataChanged(this->index(index, ImageColumn), this->index(index, ImageColumn));
    }

    void Clear()
    {
        beginResetModel();
        rows_.clear();
        endResetModel();
    }

    // Applies the changes in order: rows that exist change in place (one change signal for
    // their whole range), rows beyond the end are collected and inserted as one range. A change
    // without texts (a job reported as added) sets the image of a waiting row only: the report
    // may have read the job's status before a worker finished it, and a row never goes back.
    template <typename Change>
    void Apply(const std::vector<Change>& changes)
    {
        // rows_ does not grow until the end of this method, so throughout the loop a new row with
        // index i is found at added[i - existing].
        const size_t existing = rows_.size();
        std::vector<TztRow> added;
        int firstChanged = INT_MAX, lastChanged = -1;
        for (const Change& change : changes) {
            // The index must be 0 or more: the cast would turn -1 into a huge row number.
            const size_t index = static_cast<size_t>(change.Index);
            if (index >= existing + added.size()) {
                // With 3 rows and a change for index 5, added grows to 3 entries: placeholders for
                // rows 3 and 4, whose Shown stays false, and the new row at the back.
                added.resize(index - existing + 1);
                TztRow& row = added.back();
                row.Texts = change.Texts;
                row.Shown = true;
                row.Image = change.Status;
                continue;
            }
            TztRow& row = index < existing ? rows_[index] : added[index - existing];
            // Read before Shown is set below, so the first change to reach a placeholder sets its
            // image whatever that image was.
            const bool wasShown = row.Shown;
            if (change.SetsTexts || !row.Shown) {
                row.Texts = change.Texts;
                row.Shown = true;
            }
            // A late report without texts for a row that is shown and already finished fails all
            // three tests, and the finished image stays.
            if (change.SetsTexts || !wasShown || row.Image == TztIcons::Pending)
                row.Image = change.Status;
            if (index < existing) {
                // Changes to rows 2 and 9 give one signal for 2 to 9; repainting the rows between
                // costs less than many signals.
                firstChanged = std::min(firstChanged, static_cast<int>(index));
                lastChanged = std::max(lastChanged, static_cast<int>(index));
            }
        }
        if (lastChanged >= 0)
            emit dataChanged(index(firstChanged, 0), index(lastChanged, ColumnCount - 1));
        if (!added.empty()) {
            // Qt must be told before rows_ changes, and the last row is inclusive: 3 rows plus 3
            // added announces 3 to 5.
            beginInsertRows(QModelIndex(), static_cast<int>(existing), static_cast<int>(existing + added.size() - 1));
            std::move(added.begin(), added.end(), std::back_inserter(rows_));
            endInsertRows();
        }
    }

private:
    std::vector<TztRow> rows_;
};

// The model is a child of this widget, so Qt deletes it with the view.
TztResultList::TztResultList(QWidget* parent) : QTreeView(parent), model_(new TztResultModel(this))
{
    setObjectName(QStringLiteral("lViewer"));
    setModel(model_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Lets the view measure one row for all of them, which holds as long as every row has the same
    // height.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setIconSize(QSize(TztIcons::Size, TztIcons::Size));
    setToolTip(QStringLiteral("Drag & drop file(s) here and click \"Convert\" to convert them"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    setAcceptDrops(true);
    // Dropped files go to a signal and not to a place between rows, so there is no position to
    // mark.
    setDropIndicatorShown(false);

    QHeaderView* head = header();
    head->setStretchLastSection(true); // the result takes the remaining width
    head->setMinimumSectionSize(30);
    head->setSectionResizeMode(ImageColumn, QHeaderView::Fixed);
    head->resizeSection(ImageColumn, 30);
    head->resizeSection(FileColumn, 370);
    head->resizeSection(ResultColumn, 370);
}

TztResultList::~TztResultList() = default;

void TztResultList::BatchItemAdded(TztBatch& Batch, TztNode& Node)
{
    ShowQueueItem(Node.FileName, Batch, Node);
}

int TztResultList::ShowQueueItem(const std::string& File, TztBatch&, TztNode& Node)
{
    // The change holds copies of the job's values, so applying it later does not touch Node. With
    // SetsTexts false, the file name fills a new row or placeholder but does not replace texts
    // already shown.
    Enqueue({Node.Index, {File}, Node.Status, false});
    return Node.Index;
}

void TztResultList::FileConverted(TztBatch& Batch, TztNode& Node)
{
    ShowQueueItem(Node.FileName, Batch, Node);
    // A failure's text shows its first line, as a list row does; the file name and a converted
    // file's path (with its notes) are one text whatever bytes they hold.
    std::vector<std::string> texts = Node.Status == 2 ? SplitTextLines(Node.Message) : std::vector{Node.ResultText()};
    texts.insert(texts.begin(), Node.FileName);
    Enqueue({Node.Index, std::move(texts), Node.Status, true});
}

void TztResultList::Enqueue(TztRowChange Change)
{
    bool post = false;
    {
        std::lock_guard<std::mutex> hold(pendingLock_);
        pending_.push_back(std::move(Change));
        // The flag is tested and set under the same lock as the push, so a hundred changes made
        // before the GUI thread gets round to them share one posted flush.
        if (!flushPosted_) {
            flushPosted_ = true;
            post = true;
        }
    }
    // The lock has to be released by here, because Flush takes it again and std::mutex is not
    // recursive.
    if (QThread::currentThread() == thread())
        Flush();
    else if (post) // by name: the posted call is then made and freed inside Qt alone
        QMetaObject::invokeMethod(this, "Flush", Qt::QueuedConnection);
}

void TztResultList::Flush()
{
    std::vector<TztRowChange> changes;
    {
        std::lock_guard<std::mutex> hold(pendingLock_);
        // Swapping lets Apply run without the lock, so workers can go on adding. The flag is reset
        // in the same locked step: a change that comes after the swap posts a new flush, and none
        // is left behind.
        changes.swap(pending_);
        flushPosted_ = false;
    }
    if (!changes.empty())
        model_->Apply(changes);
}

void TztResultList::Clear()
{
    {
        std::lock_guard<std::mutex> hold(pendingLock_);
        // flushPosted_ stays as it is: a flush already posted still arrives, applies whatever was
        // added since, and resets it.
        pending_.clear();
    }
    model_->Clear();
}

void TztResultList::MarkConverting(int Index)
{
    // The job's row may still be in the queue; without this its index could have no row and the
    // mark would be lost.
    Flush();
    model_->SetImageIfWaiting(Index, TztIcons::Converting);
}

int TztResultList::RowCount() const
{
    return model_->rowCount();
}

std::string TztResultList::RowText(int Row, int Column) const
{
    return model_->Text(Row, Column);
}

int TztResultList::RowImage(int Row) const
{
    return model_->Row(Row).Image;
}

std::string TztResultList::SelectedSourceFile() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty())
        return {};
    const QModelIndex current = currentIndex();
    // The current row can be unselected, for example after a Ctrl+click that deselects it; the
    // first selected row is then used.
    const int row = current.isValid() && selectionModel()->isRowSelected(current.row()) ? current.row()
                                                                                         : rows.first().row();
    return model_->Text(row, FileColumn);
}

std::string TztResultList::RowLogLine(int Row) const
{
    return LogLine(model_->Row(Row).Image, model_->Text(Row, FileColumn), model_->Text(Row, ResultColumn));
}

void TztResultList::SaveResultList(const std::string& Path)
{
    Flush();
    // The whole text is built before the file is replaced; an empty list writes an empty text.
    std::string text;
    for (int row = 0; row < model_->rowCount(); ++row)
        text += RowLogLine(row) + "\r\n";
    TztFileUtils::ReplaceFileText(Path, text);
}

std::string TztResultList::SelectedLogLines() const
{
    QModelIndexList rows = selectionModel()->selectedRows();
    // Qt gives the selected rows in no promised order, so they are sorted to follow the list.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::string text;
    // Hiding a row does not deselect it, so hidden rows are passed over here.
    for (const QModelIndex& row : rows)
        if (!isRowHidden(row.row(), QModelIndex()))
            text += RowLogLine(row.row()) + "\n";
    return text;
}

std::vector<std::string> TztResultList::FailedFiles() const
{
    std::vector<std::string> files;
    for (int row = 0; row < model_->rowCount(); ++row)
        if (model_->Row(row).Image == TztIcons::Failure)
            files.push_back(model_->Text(row, FileColumn));
    return files;
}

void TztResultList::ShowFailedOnly(bool FailedOnly)
{
    Flush();
    // Hiding is set per row at the time of the call; a row that is added or changes its status
    // later is not filtered until the next call.
    for (int row = 0; row < model_->rowCount(); ++row)
        setRowHidden(row, QModelIndex(), FailedOnly && model_->Row(row).Image != TztIcons::Failure);
}

void TztResultList::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TztResultList::dragMoveEvent(QDragMoveEvent* event)
{
    // Replaces the view's own check, which would ask the model whether it takes the drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TztResultList::dropEvent(QDropEvent* event)
{
    // Addresses that are not local files are left out; when none remain, no signal is sent.
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    event->acceptProposedAction();
    if (!paths.isEmpty())
        emit filesDropped(paths);
}
